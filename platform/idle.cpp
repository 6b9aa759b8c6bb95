// Emulated PC: waiting without spinning.
#include "platform/idle.h"
#include "platform/console.h"
#include <poll.h>
#include <csignal>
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

IdleDeadlineHook deadlineHook = nullptr;

// Every opened line can sleep: nothing held to write, every change a wake.
bool LinesQuiet() {
    for (int n = 1; n <= 8; ++n) {
        LineBackend* l = OpenedLineForPort(n);
        if (l && !l->QuietUntilWoken()) return false;
    }
    return true;
}

// poll(), with the host's hang-up and terminal signals let through only
// while it sleeps: one that came just before the sleep still ends it (a
// long sleep must not start after the handler has run).
int GuardedPoll(std::vector<pollfd>& pfds, int hostMs) {
    sigset_t block, old;
    sigemptyset(&block);
    for (int sig : {SIGHUP, SIGTERM, SIGWINCH, SIGCONT}) sigaddset(&block, sig);
    sigprocmask(SIG_BLOCK, &block, &old);
    int rc = 0;
    if (!CarrierSignalled()) {
        timespec ts{hostMs / 1000, long(hostMs % 1000) * 1000000L};
        rc = ppoll(pfds.data(), nfds_t(pfds.size()), &ts, &old);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return rc;
}

void Wait(int maxEmulatedMs, bool guardSignals) {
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
    int rc = guardSignals && hostMs > 0 ? GuardedPoll(pfds, hostMs)
                                        : poll(pfds.data(), nfds_t(pfds.size()), hostMs);
    if (virtualTime) AdvanceClock(rc > 0 || maxEmulatedMs < 1 ? 1 : maxEmulatedMs);
    HostClockMoved();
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

void IdleWait(int maxEmulatedMs) { Wait(maxEmulatedMs, false); }

void SetIdleDeadlineHook(IdleDeadlineHook hook) { deadlineHook = hook; }

void IdleSlice() {
    int64_t ms = kOneTickMs;
    // After a hang-up signal the program is ending (or keeps going on
    // purpose): slices stay one tick, as the signal no longer wakes them.
    if (deadlineHook != nullptr && !CarrierSignalled() && !TimedPollers() && LinesQuiet()) {
        ms = deadlineHook();
        if (ms < 0 || ms > kLongestSliceMs) ms = kLongestSliceMs;
        if (ms == 0) ms = 1;
    }
    Wait(int(ms), ms > kOneTickMs);
}

void SpinStep() {
    FlushLinesNow();
    if (ClockIsVirtual()) {
        AdvanceClock(kSpinSliceNs / 1000000);
    } else {
        timespec ts{0, kSpinSliceNs};
        nanosleep(&ts, nullptr);
    }
    HostClockMoved();
    EnterPlatform();
}

}  // namespace pc
