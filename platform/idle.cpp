// Emulated PC: waiting without spinning.
#include "platform/idle.h"
#include "platform/console.h"
#include <poll.h>
#include <ctime>
#include <vector>
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/line.h"

namespace pc {
namespace {

// A descriptor to wake up for. One that reports hang-up or error is left out
// of later waits until it is added again, so a dead line cannot turn every
// wait into a spin.
struct WaitFd {
    int fd;
    bool quiet;
};
std::vector<WaitFd>& Fds() {
    static std::vector<WaitFd>* fds = new std::vector<WaitFd>;
    return *fds;
}

constexpr long kSpinSliceNs = kSpinStepHostUs * 1000L;   // one step of a calibrated delay

}  // namespace

void AddWaitFd(int fd) {
    if (fd < 0) return;
    for (WaitFd& w : Fds()) {
        if (w.fd == fd) { w.quiet = false; return; }
    }
    Fds().push_back(WaitFd{fd, false});
}

void RemoveWaitFd(int fd) {
    auto& v = Fds();
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (it->fd == fd) { v.erase(it); return; }
    }
}

void IdleWait(int maxEmulatedMs) {
    ConsoleRefresh();   // the sysop sees the screen as it is before we sleep
    FlushLinesNow();    // and the caller sees everything sent so far
    std::vector<pollfd> pfds;
    for (const WaitFd& w : Fds()) {
        if (!w.quiet) pfds.push_back(pollfd{w.fd, POLLIN | POLLRDHUP, 0});
    }
    // On virtual time nothing sleeps: the clock moves on by the slice, or by
    // a millisecond when input is there (so a wait that leaves the input
    // alone still sees its time pass).
    bool virtualTime = ClockIsVirtual();
    int hostMs = virtualTime ? 0 : HostMillisFor(maxEmulatedMs);
    int rc = poll(pfds.data(), nfds_t(pfds.size()), hostMs);
    if (virtualTime) AdvanceClock(rc > 0 || maxEmulatedMs < 1 ? 1 : maxEmulatedMs);
    if (rc > 0) {
        NoteLineWaitWoke();   // the lines look at their descriptors again
        for (const pollfd& p : pfds) {
            if (!(p.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP))) continue;
            for (WaitFd& w : Fds()) {
                if (w.fd == p.fd) w.quiet = true;
            }
        }
    }
    EnterPlatform();
}

void SpinStep() {
    FlushLinesNow();
    if (ClockIsVirtual()) {
        AdvanceClock(kSpinSliceNs / 1000000);
    } else {
        timespec ts{0, kSpinSliceNs};
        nanosleep(&ts, nullptr);
    }
    EnterPlatform();
}

}  // namespace pc
