// Emulated PC: the sysop console, where the local screen and keyboard are.
// A backend draws the text memory and turns host keys into BIOS key words;
// TV_CONSOLE picks it at start: tty (the controlling terminal) or none.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace pc {

class ConsoleBackend {
public:
    virtual ~ConsoleBackend() = default;
    // Draws the cells that changed since the last draw (everything: all of
    // them) and puts the terminal cursor where the BIOS cursor is.
    virtual void Draw(bool everything) = 0;
    // Takes the host keys that have arrived, without blocking, into the BIOS
    // ring (pc::PushKey).
    virtual void ReadKeys() = 0;
    virtual int PollFd() = 0;          // descriptor that wakes pc::IdleWait, -1 none
    virtual void Bell() = 0;
    virtual void Suspend() = 0;        // terminal as found, so a child program can have it
    virtual void Resume() = 0;         // take it back and draw everything
    virtual void Restore() = 0;        // terminal as found for good; safe to call twice
};

std::unique_ptr<ConsoleBackend> MakeNoneConsole();
// The tty backend on a terminal descriptor, which it then owns. Null with a
// message in err when the terminal cannot be used (not a terminal, no
// cursor addressing).
std::unique_ptr<ConsoleBackend> MakeTtyConsole(int fd, std::string& err);

struct ConsoleState {
    std::unique_ptr<ConsoleBackend> backend;   // null while no console is started
    std::string kind;           // "tty", "none", or "" when not started
    int pollerId = -1;          // pc::AddPoller id, -1 none
    int waitFd = -1;            // descriptor given to pc::AddWaitFd, -1 none
    int64_t lastDrawMs = 0;     // host monotonic time of the last draw
    bool suspended = false;     // handed to a child program (SuspendConsole)
};
const ConsoleState& Console();
// The console's kind for the layers above: not started yet, a terminal the
// sysop types on (tty), or one without keys (none, or a test's backend).
enum class ConsoleKind : uint8_t { NotStarted, Terminal, Headless };
ConsoleKind CurrentConsoleKind();

constexpr int kConsoleDrawIntervalMs = 20;   // the poller draws at most this often

// Which backend a start takes: the TV_CONSOLE value ("tty", "none", or ""
// for the default), whether the caller's line is standard I/O (TV_COM1
// unset or stdio) and whether a terminal is there. "" means none when the
// caller is on standard I/O (the terminal is the caller's), else tty when
// there is a terminal. Returns "tty" or "none".
std::string ChooseConsole(const std::string& setting, bool callerOnStdio, bool terminalPresent);

// Starts the console chosen from the settings: the tty backend draws on
// /dev/tty (or standard input when that is a terminal). A tty asked for
// explicitly that cannot be used ends the program with a message and exit
// code 99, as a bad setting does; a default choice falls back to none.
// Registers a poller (keys, and a draw at most every kConsoleDrawIntervalMs)
// and the terminal descriptor with pc::AddWaitFd; restores the terminal at
// pc::Exit, on return from main and on fatal signals.
void StartConsole(bool callerOnStdio);
// Tests and tools: start with this backend.
void StartConsoleWith(std::unique_ptr<ConsoleBackend> backend, const std::string& kind);
void ConsoleRefresh();          // draw changed cells now (before a wait)
void StopConsole();             // terminal back as found; no console afterwards
// One key from standard input before (or without) the console: on a
// terminal a single key, unechoed; the end of the input counts as a key, so
// a program without a terminal never hangs here.
void ReadKeyWithoutConsole();
// Around a child program that uses the terminal: give it up, take it back.
void SuspendConsole();
void ResumeConsole();
void ConsoleBell();             // the speaker's tone, as a terminal bell

}  // namespace pc
