// Idle cost: a door waiting for a key loops on IdleWait; that must cost no
// measurable CPU. Waits 5 s and prints the share of one core it used.
#include <sys/resource.h>
#include <chrono>
#include <cstdio>
#include "platform/cpu.h"
#include "platform/idle.h"

namespace {
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
}  // namespace

int main() {
    pc::ResetMachine();
    const double kSeconds = 5.0;
    auto start = std::chrono::steady_clock::now();
    double cpu0 = CpuSeconds();
    long waits = 0;
    double wall = 0;
    while (wall < kSeconds) {
        pc::IdleWait();
        ++waits;
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    double cpu = CpuSeconds() - cpu0;
    std::printf("idle_wait: %.2f s wall, %ld waits, %.4f s CPU, %.3f%% of a core\n", wall, waits, cpu,
                100.0 * cpu / wall);
    return 0;
}
