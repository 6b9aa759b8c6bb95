// Emulated PC: the sysop console, where the local screen and keyboard are.
#include "platform/console.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/idle.h"
#include "platform/settings.h"
#include "platform/speaker.h"

namespace pc {
namespace {

ConsoleState state;

// Runs before every interrupt delivery: keys in, and a draw at a bounded
// rate so a stream of output does not turn into a stream of redraws.
void Poll() {
    if (!state.backend || state.suspended) return;
    state.backend->ReadKeys();
    int64_t now = HostMonotonicMs();
    if (now - state.lastDrawMs >= kConsoleDrawIntervalMs) {
        state.backend->Draw(false);
        state.lastDrawMs = now;
    }
}

// The sysop's terminal: the controlling terminal, else standard input when
// it is one. -1 when there is none.
int OpenTerminal() {
    int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (isatty(0)) return fcntl(0, F_DUPFD_CLOEXEC, 3);
    return -1;
}

void StopAtProcessExit() { StopConsole(); }

void SpeakerTone(uint32_t) { ConsoleBell(); }

}  // namespace

const ConsoleState& Console() { return state; }

std::string ChooseConsole(const std::string& setting, bool callerOnStdio, bool terminalPresent) {
    if (setting == "tty") return "tty";
    if (setting == "none") return "none";
    return (!callerOnStdio && terminalPresent) ? "tty" : "none";
}

void StartConsole(bool callerOnStdio) {
    StopConsole();
    const std::string& setting = GetSettings().console;   // "", "tty" or "none": checked on loading
    int fd = -1;
    bool wantsTerminal = setting == "tty" || (setting.empty() && !callerOnStdio);
    if (wantsTerminal) fd = OpenTerminal();
    std::string kind = ChooseConsole(setting, callerOnStdio, fd >= 0);
    std::unique_ptr<ConsoleBackend> backend;
    if (kind == "tty") {
        std::string err = fd < 0 ? "no terminal to draw on" : "";
        if (fd >= 0) {
            backend = MakeTtyConsole(fd, err);
            fd = -1;   // owned (and closed on failure) by the backend
        }
        if (!backend) {
            if (setting == "tty") {
                std::fprintf(stderr, "tolvane: TV_CONSOLE=tty: %s\n", err.c_str());
                Exit(99);
            }
            kind = "none";
        }
    }
    if (fd >= 0) close(fd);
    if (!backend) backend = MakeNoneConsole();
    StartConsoleWith(std::move(backend), kind);
}

void StartConsoleWith(std::unique_ptr<ConsoleBackend> backend, const std::string& kind) {
    static bool atExitRegistered = false;
    StopConsole();
    if (!backend) return;
    state.backend = std::move(backend);
    state.kind = kind;
    state.suspended = false;
    state.waitFd = state.backend->PollFd();
    if (state.waitFd >= 0) AddWaitFd(state.waitFd);
    state.pollerId = AddPoller(Poll, true);   // keys from its descriptor; drawn before every sleep
    SetSpeakerBell(SpeakerTone);
    state.backend->Draw(true);
    state.lastDrawMs = HostMonotonicMs();
    AtExit(StopConsole);
    if (!atExitRegistered) {
        std::atexit(StopAtProcessExit);   // a return from main, or exit() elsewhere
        atExitRegistered = true;
    }
}

ConsoleKind CurrentConsoleKind() {
    if (state.kind.empty()) return ConsoleKind::NotStarted;
    return state.kind == "tty" ? ConsoleKind::Terminal : ConsoleKind::Headless;
}

void ConsoleRefresh() {
    if (!state.backend || state.suspended) return;
    state.backend->Draw(false);
    state.lastDrawMs = HostMonotonicMs();
}

void StopConsole() {
    if (!state.backend) return;
    if (state.pollerId >= 0) RemovePoller(state.pollerId);
    SetSpeakerBell(nullptr);
    if (state.waitFd >= 0 && !state.suspended) RemoveWaitFd(state.waitFd);
    state.backend->Restore();
    state.backend.reset();
    state.kind.clear();
    state.pollerId = -1;
    state.waitFd = -1;
    state.suspended = false;
}

void SuspendConsole() {
    if (!state.backend || state.suspended) return;
    state.backend->Draw(false);
    if (state.waitFd >= 0) RemoveWaitFd(state.waitFd);
    state.backend->Suspend();
    state.suspended = true;
}

void ResumeConsole() {
    if (!state.backend || !state.suspended) return;
    state.backend->Resume();
    if (state.waitFd >= 0) AddWaitFd(state.waitFd);
    state.suspended = false;
    state.lastDrawMs = HostMonotonicMs();
}

void ConsoleBell() {
    if (state.backend && !state.suspended) state.backend->Bell();
}

void ReadKeyWithoutConsole() {
    termios saved{};
    bool raw = isatty(0) && tcgetattr(0, &saved) == 0;
    if (raw) {
        termios t = saved;
        t.c_lflag &= tcflag_t(~(ICANON | ECHO));
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(0, TCSANOW, &t);
    }
    char c;
    while (read(0, &c, 1) < 0) {
        // interrupted: try again; end of input returns 0
    }
    if (raw) tcsetattr(0, TCSANOW, &saved);
}

}  // namespace pc
