// Idle cost in process: for 5 s each, a loop on IdleWait (one tick a wait,
// as the comm driver's short waits) and a loop on IdleSlice with a deadline
// hook as the door kit's (a deadline every 2.5 s, as an inactivity beep);
// prints the waits made and the share of one core used.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>

#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/idle.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int64_t startMs = 0;
constexpr int64_t kEveryMs = 2500;

// The next multiple of 2.5 s of emulated time since the start.
int64_t NextDeadline() {
    int64_t since = pc::EmulatedMillis() - startMs;
    return kEveryMs - since % kEveryMs;
}

void Measure(const char* what, void (*wait)()) {
    const double kSeconds = 5.0;
    auto start = Clock::now();
    double cpu0 = CpuSeconds();
    long waits = 0;
    double wall = 0;
    while (wall < kSeconds) {
        wait();
        ++waits;
        wall = std::chrono::duration<double>(Clock::now() - start).count();
    }
    double cpu = CpuSeconds() - cpu0;
    std::printf("idle_wait: %-34s %.2f s wall, %ld waits, %.4f s CPU, %.3f%% of a core\n", what, wall, waits, cpu,
                100.0 * cpu / wall);
}

}  // namespace

int main() {
    pc::ResetMachine();
    Measure("IdleWait (a tick each)", [] { pc::IdleWait(); });
    pc::SetIdleDeadlineHook(NextDeadline);
    startMs = pc::EmulatedMillis();
    Measure("IdleSlice (a deadline every 2.5 s)", [] { pc::IdleSlice(); });
    return 0;
}
