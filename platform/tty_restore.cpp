// Emulated PC: putting the console's terminal back from a signal handler.
// Only async-signal-safe calls, on data prepared beforehand (ArmTtyRestore).
#include "platform/tty_restore.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pc {
namespace {

volatile sig_atomic_t gActive = 0;         // raw mode and alternate screen are on
volatile sig_atomic_t gResized = 0;        // SIGWINCH seen
volatile sig_atomic_t gContinued = 0;      // SIGCONT seen (modes may have been changed)
int gFd = -1;
termios gOrig;
char gRestore[512];
size_t gRestoreLen = 0;
struct sigaction gPrev[NSIG];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT,
                            SIGBUS, SIGFPE, SIGILL, SIGWINCH, SIGCONT};

void RestoreFromSignal() {
    if (!gActive) return;
    gActive = 0;
    size_t off = 0;
    while (off < gRestoreLen) {
        ssize_t n = write(gFd, gRestore + off, gRestoreLen - off);
        if (n <= 0) break;
        off += size_t(n);
    }
    tcsetattr(gFd, TCSANOW, &gOrig);
}

// Fatal signals, and ending ones nobody else handles, put the terminal back
// before the process goes. A handler installed before ours is called as
// well; where it handles SIGINT/SIGTERM/SIGHUP the program carries on (a
// lost caller ends the call normally) and restores on its way out.
void OnSignal(int sig, siginfo_t* info, void* ctx) {
    int savedErrno = errno;
    const struct sigaction& prev = gPrev[sig];
    bool prevIsInfo = (prev.sa_flags & SA_SIGINFO) != 0;
    bool prevIsFunction = prevIsInfo ? prev.sa_sigaction != nullptr
                                     : (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN);
    if (sig == SIGWINCH) {
        gResized = 1;
    } else if (sig == SIGCONT) {
        gContinued = 1;
    } else {
        bool fatal = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL ||
                     sig == SIGABRT || sig == SIGQUIT;
        bool ignored = !prevIsInfo && prev.sa_handler == SIG_IGN;
        if (fatal || (!prevIsFunction && !ignored)) RestoreFromSignal();
        if (!prevIsFunction && !ignored) {
            // Default action: end as if we had not been here.
            struct sigaction dfl;
            std::memset(&dfl, 0, sizeof dfl);
            dfl.sa_handler = SIG_DFL;
            sigemptyset(&dfl.sa_mask);
            sigaction(sig, &dfl, nullptr);
            raise(sig);   // blocked until this handler returns, then fatal
            errno = savedErrno;
            return;
        }
    }
    if (prevIsFunction) {
        if (prevIsInfo)
            prev.sa_sigaction(sig, info, ctx);
        else
            prev.sa_handler(sig);
    }
    errno = savedErrno;
}

}  // namespace

void InstallTtySignals() {
    for (int sig : kSignals) {
        struct sigaction now;
        if (sigaction(sig, nullptr, &now) != 0) continue;
        if ((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == OnSignal)
            continue;   // already ours: keep the handler we chain to
        gPrev[sig] = now;
        // Keep the chained handler's way of running: no restart where it
        // wants blocking calls woken, its alternate stack where it has one.
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_sigaction = OnSignal;
        sa.sa_flags = SA_SIGINFO | (now.sa_flags & (SA_RESTART | SA_ONSTACK));
        if (sig == SIGWINCH || sig == SIGCONT) sa.sa_flags |= SA_RESTART;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

void UninstallTtySignals() {
    for (int sig : kSignals) {
        struct sigaction now;
        if (sigaction(sig, nullptr, &now) != 0) continue;
        // Leave a handler that someone installed after ours in place.
        if ((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == OnSignal) sigaction(sig, &gPrev[sig], nullptr);
    }
}

void ArmTtyRestore(int fd, const termios& orig, const std::string& restore) {
    gRestoreLen = std::min(restore.size(), sizeof gRestore);
    std::memcpy(gRestore, restore.data(), gRestoreLen);
    gOrig = orig;
    gFd = fd;
    gActive = 1;
    gContinued = 0;
}

void DisarmTtyRestore() { gActive = 0; }

std::string TtyRestoreBytes() { return std::string(gRestore, gRestoreLen); }

bool TakeTtyContinued() {
    if (!gContinued) return false;
    gContinued = 0;
    return true;
}

bool TakeTtyResized() {
    if (!gResized) return false;
    gResized = 0;
    return true;
}

}  // namespace pc
