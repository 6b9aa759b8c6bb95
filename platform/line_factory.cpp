// Emulated PC: building the line behind a serial port from its TV_COMn
// value, with the telnet and UTF-8 layers the settings ask for.
#include <cstdlib>
#include <string>

#include "platform/cpu.h"
#include "platform/line.h"
#include "platform/settings.h"

namespace pc {
namespace {

struct PortLines {
    std::unique_ptr<LineBackend> line[9];   // index 1..8; null until opened
    bool tried[9] = {};                     // opening was attempted (a failure is not retried)
};
PortLines& Lines() {
    static PortLines* lines = new PortLines;
    return *lines;
}

// openedLines follows the port's line after every change.
LineBackend* Keep(PortLines& p, int n) {
    openedLines[n] = p.line[n].get();
    return openedLines[n];
}

// The program's end closes every line as ResetLines does: held output is
// written, inherited descriptors get their old mode back and a terminal on
// standard input leaves raw mode. Registered with the C library, so a
// return from main or an exit() anywhere does it too.
void CloseLinesAtExit() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    std::atexit(ResetLines);
}

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

}  // namespace

std::unique_ptr<LineBackend> OpenLine(const std::string& lineSetting, std::string& err) {
    const Settings& s = GetSettings();
    std::unique_ptr<LineBackend> line;
    bool telnetByDefault = false;   // tcp: and listen: speak telnet unless told otherwise
    if (lineSetting == "stdio" || lineSetting.empty()) {
        line = OpenStdioLine(err);
    } else if (StartsWith(lineSetting, "fd:")) {
        char* end = nullptr;
        long fd = std::strtol(lineSetting.c_str() + 3, &end, 10);
        if (lineSetting.size() == 3 || *end != 0 || fd < 0 || fd > 65535) {
            err = "\"" + lineSetting + "\": fd: needs a descriptor number";
            return nullptr;
        }
        line = OpenFdLine(int(fd), err);
    } else if (StartsWith(lineSetting, "tcp:")) {
        line = OpenTcpLine(lineSetting.substr(4), err);
        telnetByDefault = true;
    } else if (StartsWith(lineSetting, "listen:")) {
        line = OpenListenLine(lineSetting.substr(7), err);
        telnetByDefault = true;
    } else if (StartsWith(lineSetting, "unix:")) {
        line = OpenUnixLine(lineSetting.substr(5), err);
    } else if (StartsWith(lineSetting, "serial:")) {
        line = OpenSerialLine(lineSetting.substr(7), err);
    } else if (lineSetting == "none") {
        return OpenNoneLine();
    } else {
        err = "\"" + lineSetting + "\" is not a line";
        return nullptr;
    }
    if (!line) return nullptr;
    // An explicit setting holds on every line: a host may carry telnet
    // through a PTY or a pipe (socat ... EXEC:door,pty).
    bool telnet = s.telnet == 1 || (s.telnet == -1 && telnetByDefault);
    if (telnet) line = WrapTelnet(std::move(line));
    if (s.utf8) line = WrapCharset(std::move(line));
    return line;
}

LineKind LineKindForPort(int n) {
    if (n < 1 || n > 8) return LineKind::None;
    const std::string& setting = GetSettings().com[n];
    if (setting == "stdio" || setting.empty()) return LineKind::StandardIo;
    if (StartsWith(setting, "fd:")) return LineKind::Descriptor;
    if (StartsWith(setting, "tcp:") || StartsWith(setting, "listen:") || StartsWith(setting, "unix:"))
        return LineKind::Socket;
    if (StartsWith(setting, "serial:")) return LineKind::Serial;
    return LineKind::None;
}

LineBackend* openedLines[9] = {};

LineBackend* LineForPort(int n) {
    if (n < 1 || n > 8) return nullptr;
    if (openedLines[n]) return openedLines[n];
    PortLines& p = Lines();
    if (!p.line[n] && !p.tried[n]) {
        p.tried[n] = true;
        CloseLinesAtExit();
        std::string lineSetting = GetSettings().com[n];
        if (lineSetting.empty()) lineSetting = "stdio";
        std::string err;
        p.line[n] = OpenLine(lineSetting, err);
        Keep(p, n);
        if (!p.line[n]) {
            // A host that signalled while the door waited for its caller
            // wants it gone: the call ends as a lost carrier does.
            if (CarrierSignalled()) {
                p.line[n] = OpenNoneLine();
                return Keep(p, n);
            }
            // Anything else is a configuration error, told apart from a call
            // that ended: the setting named, exit code 99, and the board's
            // files not touched (the door has written nothing yet).
            SayAtExit("tolvane: TV_COM" + std::to_string(n) + ": " + err + "\n");
            Exit(99);
        }
    }
    return p.line[n].get();
}

void SetLineForPort(int n, std::unique_ptr<LineBackend> line) {
    if (n < 1 || n > 8) return;
    CloseLinesAtExit();
    openedLines[n] = nullptr;   // while the old line closes
    Lines().line[n] = std::move(line);
    Lines().tried[n] = true;
    Keep(Lines(), n);
}

namespace {
bool gathering = false;
bool held = false;
uint32_t waitWakes = 0;
}  // namespace

void NoteLineWaitWoke() { ++waitWakes; }
uint32_t LineWaitWakes() { return waitWakes; }

void GatherLineOutput(bool on) { gathering = on; }
bool GatheringLineOutput() { return gathering; }
void NoteLineOutputHeld() { held = true; }

void FlushLinesNow() {
    if (!held) return;
    held = false;
    PortLines& p = Lines();
    for (int n = 1; n <= 8; ++n)
        if (p.line[n]) p.line[n]->Flush();
}

void ResetLines() {
    PortLines& p = Lines();
    for (int n = 1; n <= 8; ++n) {
        openedLines[n] = nullptr;   // a closing line's last flush sees no port line
        p.line[n].reset();
        p.tried[n] = false;
    }
    // A run that ended inside a statement left gathering on: the next line
    // writes at the end of each burst again.
    gathering = false;
    held = false;
}

}  // namespace pc
