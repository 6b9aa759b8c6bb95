// Output throughput: bytes per second from the door's output path (PrintText
// and NewLine, as TEXT and DISPLAY use them) through the comm driver and the
// emulated port to a caller on a TCP socket, in the UART way (COM1) and the
// FOSSIL way (PORT1). The caller reads everything as fast as it can; the
// figure is compared with what a 115200 bit/s line carries (11520 bytes/s).
// Beside it: the system calls the line made, per 16 MB sent, and the door's
// own CPU time (its thread), user and system.
#include <sys/resource.h>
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

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// What one run measured.
struct Figures {
    double bytesPerSecond = -1;   // -1: the run failed
    pc::LineIoCounts io;          // the line's system calls during the run
    double userSeconds = 0, systemSeconds = 0;   // the door's thread
};

// One run: a fresh machine, the door connected to the caller through the
// port the text names.
Figures Run(const char* portText, size_t totalBytes) {
    Figures f;
    pc::ResetMachine();
    ResetCommDriver();
    ResetDoorContext();
    ResetLocalVideo();
    Caller caller;
    if (!caller.Listen()) return f;
    door.outputEnabled = true;
    door.graphics = true;
    door.pagingOn = false;
    door.pageLength = 23;
    door.screenRows = 25;
    if (!bench::StartRemoteCall(portText, caller.port, 115200)) return f;

    // A screen line of 79 characters with a colour change, as a script paints.
    std::string text(79, 'x');
    for (size_t i = 0; i < text.size(); ++i) text[i] = char('A' + i % 26);
    size_t settle = caller.received;   // telnet negotiation
    pc::LineIoCounts ioBefore = pc::LineIoCountsSoFar();
    rusage cpuBefore{};
    getrusage(RUSAGE_THREAD, &cpuBefore);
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
    // The bytes still in the host's socket buffers are part of the run: all
    // the line has written (the text, its colours and line ends).
    size_t written = size_t(pc::LineIoCountsSoFar().bytesWritten - ioBefore.bytesWritten);
    while (caller.received - settle < written &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
        pc::IdleWait(1);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage cpuAfter{};
    getrusage(RUSAGE_THREAD, &cpuAfter);
    const pc::LineIoCounts& ioAfter = pc::LineIoCountsSoFar();
    f.io.reads = ioAfter.reads - ioBefore.reads;
    f.io.emptyReads = ioAfter.emptyReads - ioBefore.emptyReads;
    f.io.writes = ioAfter.writes - ioBefore.writes;
    f.io.looks = ioAfter.looks - ioBefore.looks;
    f.io.bytesWritten = ioAfter.bytesWritten - ioBefore.bytesWritten;
    f.userSeconds = Seconds(cpuAfter.ru_utime) - Seconds(cpuBefore.ru_utime);
    f.systemSeconds = Seconds(cpuAfter.ru_stime) - Seconds(cpuBefore.ru_stime);
    size_t got = caller.received - settle;
    CommClose(true);
    pc::ResetLines();
    caller.End();
    if (got < written || written < sent) {
        std::fprintf(stderr, "%s: caller received %zu of %zu bytes written (%zu of text)\n", portText, got,
                     written, sent);
        return f;
    }
    f.bytesPerSecond = double(got) / seconds;
    return f;
}

}  // namespace

int main() {
    const size_t kBytes = size_t(std::getenv("TV_BENCH_BYTES") ? std::atol(std::getenv("TV_BENCH_BYTES")) : 16l << 20);
    const char* only = std::getenv("TV_BENCH_WAY");   // COM1 or PORT1: that way alone
    for (const char* way : {"COM1", "PORT1"}) {
        if (only && std::strcmp(only, way) != 0) continue;
        Figures f = Run(way, kBytes);
        if (f.bytesPerSecond < 0) {
            std::printf("comm_throughput %s: failed\n", way);
            return 1;
        }
        // Counts scaled to 16 MB reaching the caller.
        double per16 = double(16l << 20) / double(f.io.bytesWritten);
        double cpu = f.userSeconds + f.systemSeconds;
        std::printf("comm_throughput %s: %.1f MB/s to a socket caller (%.0f x a 115200 bit/s line)\n",
                    way, f.bytesPerSecond / 1e6, f.bytesPerSecond / kLineBytesPerSecond);
        std::printf("comm_throughput %s: per 16 MB %.0f writes, %.0f reads with data, %.0f empty reads, "
                    "%.0f looks at the read side\n",
                    way, double(f.io.writes) * per16, double(f.io.reads) * per16,
                    double(f.io.emptyReads) * per16, double(f.io.looks) * per16);
        std::printf("comm_throughput %s: door CPU %.2f s user, %.2f s system (system %.0f %% of the CPU)\n",
                    way, f.userSeconds, f.systemSeconds, cpu > 0 ? 100.0 * f.systemSeconds / cpu : 0.0);
    }
    return 0;
}
