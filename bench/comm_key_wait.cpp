// Idle cost on a socket line: a door in a remote call waits for the caller's
// key (the door kit's GetKey loop, as PROMPT and WAIT use it) while a
// connected caller types nothing for 5 seconds, in the UART way (COM1) and
// the FOSSIL way (PORT1). Prints the share of one core the wait used.
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "bench/remote_call.h"
#include "door/caller_input.h"
#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "door/video/local_video.h"
#include "platform/cpu.h"
#include "platform/line.h"
#include "platform/machine.h"

namespace {

constexpr double kSeconds = 5.0;

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Returns the share of a core in percent, or -1.
double Run(const char* portText) {
    pc::ResetMachine();
    ResetCommDriver();
    ResetDoorContext();
    ResetLocalVideo();
    int port = 0;
    int listener = bench::ListenOnLoopback(port);
    if (listener < 0) return -1;
    // The caller: connected, silent for the wait, then one key. It sleeps in
    // the kernel meanwhile, so its thread adds nothing to the figure.
    std::thread caller([listener] {
        int s = accept(listener, nullptr, nullptr);
        if (s < 0) return;
        std::this_thread::sleep_for(std::chrono::duration<double>(kSeconds));
        (void)!write(s, "y", 1);
        char buf[4096];
        while (read(s, buf, sizeof buf) > 0) {}
        close(s);
    });
    if (!bench::StartRemoteCall(portText, port, 38400)) {
        caller.join();
        return -1;
    }

    auto start = std::chrono::steady_clock::now();
    double cpu0 = CpuSeconds();
    int key = 0;
    while ((key = GetKey()) == 0) {}
    double cpu = CpuSeconds() - cpu0;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    CommClose(true);
    pc::ResetLines();
    caller.join();
    close(listener);
    if (key != 'y') {
        std::fprintf(stderr, "%s: key %d instead of 'y'\n", portText, key);
        return -1;
    }
    std::printf("comm_key_wait %s: %.2f s wall, %.4f s CPU, %.3f%% of a core\n", portText, wall, cpu,
                100.0 * cpu / wall);
    return 100.0 * cpu / wall;
}

}  // namespace

int main() {
    for (const char* way : {"COM1", "PORT1"}) {
        if (Run(way) < 0) {
            std::printf("comm_key_wait %s: failed\n", way);
            return 1;
        }
    }
    return 0;
}
