// Output throughput: bytes per second from the door's output path (PrintText
// and NewLine, as TEXT and DISPLAY use them) through the comm driver and the
// emulated port to a caller on a TCP socket, in the UART way (COM1) and the
// FOSSIL way (PORT1). The caller reads everything as fast as it can; the
// figure is compared with what a 115200 bit/s line carries (11520 bytes/s).
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "bench/remote_call.h"
#include "door/caller_output.h"
#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "door/video/local_video.h"
#include "platform/cpu.h"
#include "platform/idle.h"
#include "platform/line.h"
#include "platform/machine.h"

namespace {

constexpr double kLineBytesPerSecond = 115200.0 / 10.0;

// A caller listening on a loopback port; the door connects to it (tcp:).
struct Caller {
    int listener = -1;
    int port = 0;
    std::atomic<size_t> received{0};
    std::thread reader;

    bool Listen() {
        listener = bench::ListenOnLoopback(port);
        if (listener < 0) return false;
        reader = std::thread([this] {
            int s = accept(listener, nullptr, nullptr);
            if (s < 0) return;
            char buf[65536];
            for (;;) {
                ssize_t n = read(s, buf, sizeof buf);
                if (n <= 0) break;
                received += size_t(n);
            }
            close(s);
        });
        return true;
    }
    void End() {
        if (reader.joinable()) reader.join();
        if (listener >= 0) close(listener);
    }
};

// One run: a fresh machine, the door connected to the caller through the
// port the text names; returns bytes per second, or -1.
double Run(const char* portText, size_t totalBytes) {
    pc::ResetMachine();
    ResetCommDriver();
    ResetDoorContext();
    ResetLocalVideo();
    Caller caller;
    if (!caller.Listen()) return -1;
    door.outputEnabled = true;
    door.graphics = true;
    door.pagingOn = false;
    door.pageLength = 23;
    door.screenRows = 25;
    if (!bench::StartRemoteCall(portText, caller.port, 115200)) return -1;

    // A screen line of 79 characters with a colour change, as a script paints.
    std::string text(79, 'x');
    for (size_t i = 0; i < text.size(); ++i) text[i] = char('A' + i % 26);
    size_t settle = caller.received;   // telnet negotiation
    auto start = std::chrono::steady_clock::now();
    size_t sent = 0;
    int row = 0;
    // Output gathered as while the interpreter runs statements (one
    // statement painting the whole screen).
    pc::GatherLineOutput(true);
    while (sent < totalBytes) {
        SetColour(uint8_t(0x09 + (row++ & 3)));
        PrintText(text.c_str());
        NewLine();
        sent += text.size() + 2;
    }
    pc::GatherLineOutput(false);
    pc::FlushLinesNow();
    WaitOutputDrain(18 * 60);
    // The bytes still in the host's socket buffers are part of the run.
    while (caller.received - settle < sent &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
        pc::IdleWait(1);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    size_t got = caller.received - settle;
    CommClose(true);
    pc::ResetLines();
    caller.End();
    if (got < sent) {
        std::fprintf(stderr, "%s: caller received %zu of %zu bytes\n", portText, got, sent);
        return -1;
    }
    return double(got) / seconds;
}

}  // namespace

int main() {
    const size_t kBytes = size_t(std::getenv("TV_BENCH_BYTES") ? std::atol(std::getenv("TV_BENCH_BYTES")) : 8l << 20);
    for (const char* way : {"COM1", "PORT1"}) {
        double bps = Run(way, kBytes);
        if (bps < 0) {
            std::printf("comm_throughput %s: failed\n", way);
            return 1;
        }
        std::printf("comm_throughput %s: %.0f bytes/s to a socket caller, %.0f x a 115200 bit/s line\n",
                    way, bps, bps / kLineBytesPerSecond);
    }
    return 0;
}
