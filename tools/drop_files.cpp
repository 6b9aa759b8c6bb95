// The drop files of modern BBS hosts, line by line.
#include "tools/drop_files.h"

#include <cerrno>
#include <cstdlib>

#include "tools/board_text.h"

namespace {

// Blanks around a drop file's fields: spaces and tabs.
constexpr char kBlanks[] = " \t";

// The leading decimal number of text (blanks before it allowed); false when
// there is none.
bool LeadingNumber(const std::string& text, long& out) {
    std::string t = Trimmed(text, kBlanks);
    if (t.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(t.c_str(), &end, 10);
    // An overflowing number sets errno and is refused, as is text that starts with no digits. Text
    // after the digits is ignored, so "38400 bps" gives 38400. On failure out keeps its old value,
    // which lets callers leave a field at its default.
    if (errno || end == t.c_str()) return false;
    out = v;
    return true;
}

// Pulls a value to the nearer bound instead of refusing it: with bounds 0 and 255, 300 becomes 255
// and -5 becomes 0.
long Clamp(long v, long low, long high) { return v < low ? low : v > high ? high : v; }

// "COM0:", "COM1", "com2:" -> 0, 1, 2; -1 when not a port.
int ComPort(const std::string& text) {
    std::string t = Upper(Trimmed(text, kBlanks));
    if (t.size() < 4 || t.compare(0, 3, "COM") != 0) return -1;
    long n = 0;
    // The digits start at index 3 and the colon after them is ignored, so "COM2:" gives 2.
    // "COM256" is out of range and gives -1, which cannot be confused with port 0, the local one.
    if (!LeadingNumber(t.substr(3), n) || n < 0 || n > 255) return -1;
    return int(n);
}

// The caller's name as the users file keeps it: upper case, at most 25.
std::string UserName(const std::string& text) {
    std::string n = Upper(Trimmed(text, kBlanks));
    // The second trim matters when the cut at 25 falls just after a blank between two words, which
    // would otherwise stay at the end of the name.
    return n.size() > 25 ? Trimmed(n.substr(0, 25), kBlanks) : n;
}

// Cuts the text at LF and drops one CR before it, so both DOS and host line ends are read. A last
// line without LF still counts, while an LF at the very end adds no empty line: "A\r\nB" and
// "A\r\nB\r\n" both give two lines.
void SplitLines(const std::string& text, DropCaller& out) {
    out.lines.clear();
    size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        size_t end = nl == std::string::npos ? text.size() : nl;
        std::string line = text.substr(at, end - at);
        bool cr = !line.empty() && line.back() == '\r';
        if (cr) line.pop_back();
        // Only the first line decides, and only if it really ended in LF. A text without any LF
        // keeps the default CR LF of DropCaller.
        if (first && nl != std::string::npos) out.lineEnd = cr ? "\r\n" : "\n";
        first = false;
        // A DOS end-of-file mark ends the text.
        if (size_t eof = line.find('\x1a'); eof != std::string::npos) {
            line.erase(eof);
            // What stands before the mark is kept as a line, but a mark alone adds none, so it
            // does not count towards the minimum number of lines the parser asks for.
            if (!line.empty()) out.lines.push_back(line);
            break;
        }
        out.lines.push_back(line);
        at = nl == std::string::npos ? text.size() : nl + 1;
    }
}

}  // namespace

// Compares the part after the last slash in upper case. For DORINFO the eighth character may be
// anything, so "dorinfo1.def" and "DORINFOA.DEF" both match. When false is returned, kind is left
// as it was.
bool DropKindFromName(const std::string& path, DropKind& kind) {
    size_t slash = path.rfind('/');
    std::string base = Upper(slash == std::string::npos ? path : path.substr(slash + 1));
    if (base == "DOOR32.SYS") kind = DropKind::Door32;
    else if (base == "DOOR.SYS") kind = DropKind::DoorSys;
    else if (base.size() == 12 && base.compare(0, 7, "DORINFO") == 0 && base.compare(8, 4, ".DEF") == 0)
        kind = DropKind::DorInfo;
    else return false;
    return true;
}

// Starts from a fresh DropCaller, then takes the fields by line number. Required numbers go
// through the number lambda and end the parse with an error; optional ones use LeadingNumber
// directly and keep their defaults when missing or malformed. After a false return, out may be
// partly filled.
bool ParseDropFile(DropKind kind, const std::string& text, DropCaller& out, std::string& error) {
    out = DropCaller{};
    out.kind = kind;
    SplitLines(text, out);
    const std::vector<std::string>& l = out.lines;
    // Counts from 1, as the format descriptions do. A line past the end reads as empty, so
    // optional lines beyond the checked minimum need no size test of their own.
    auto line = [&](size_t n) -> std::string { return n <= l.size() ? l[n - 1] : std::string(); };
    auto number = [&](size_t n, const char* what, long& v) {
        if (LeadingNumber(line(n), v)) return true;
        error = "line " + std::to_string(n) + " (" + what + "): \"" + line(n) + "\" is not a number";
        return false;
    };
    long v = 0;
    switch (kind) {
    case DropKind::Door32: {
        if (l.size() < 10) {
            error = "DOOR32.SYS has " + std::to_string(l.size()) + " lines, at least 10 are needed";
            return false;
        }
        if (!number(1, "comm type", v)) return false;
        if (v < 0 || v > 2) {
            error = "line 1 (comm type): " + line(1) + " is not 0, 1 or 2";
            return false;
        }
        out.commType = int(v);
        out.local = v == 0;
        // The handle line must hold a number even for a local call, but its value is then ignored
        // and handle stays -1.
        if (!number(2, "comm handle", v)) return false;
        if (!out.local) {
            if (v < 0 || v > 65535) {
                error = "line 2 (comm handle): " + line(2) + " is no descriptor";
                return false;
            }
            out.handle = int(v);
        }
        if (LeadingNumber(line(3), v)) out.speed = int32_t(Clamp(v, 0, 115200));
        // A record number outside 1 to 65535 is ignored, not clamped, because a clamped one would
        // point to another caller's record. The field then stays 0, meaning none.
        if (LeadingNumber(line(5), v) && v > 0 && v < 65536) out.userRecord = int(v);
        out.name = UserName(line(6));
        out.alias = Trimmed(line(7), kBlanks);
        if (!number(8, "security level", v)) return false;
        out.security = int(Clamp(v, 0, 255));
        if (!number(9, "minutes left", v)) return false;
        out.minutesLeft = int(Clamp(v, 0, 32767));
        if (!number(10, "emulation", v)) return false;
        out.graphics = v >= 1 ? 'Y' : 'N';
        if (LeadingNumber(line(11), v) && v >= 1 && v <= 65535) out.node = int(v);
        break;
    }
    case DropKind::DoorSys: {
        if (l.size() < 20) {
            error = "DOOR.SYS has " + std::to_string(l.size()) + " lines, at least 20 are needed";
            return false;
        }
        int port = ComPort(line(1));
        if (port < 0) {
            error = "line 1 (comm port): \"" + line(1) + "\" is not COM0: to COMn:";
            return false;
        }
        out.comPort = port;
        out.local = port == 0;
        if (LeadingNumber(line(2), v)) out.speed = int32_t(Clamp(v, 0, 115200));
        if (LeadingNumber(line(4), v) && v >= 1 && v <= 65535) out.node = int(v);
        out.name = UserName(line(10));
        out.city = Trimmed(line(11), kBlanks);
        out.password = Trimmed(line(14), kBlanks);
        if (!number(15, "security level", v)) return false;
        out.security = int(Clamp(v, 0, 255));
        if (!number(19, "minutes left", v)) return false;
        out.minutesLeft = int(Clamp(v, 0, 32767));
        std::string g = Upper(Trimmed(line(20), kBlanks));
        out.graphics = g == "NG" ? 'N' : g == "7E" ? '7' : 'Y';     // GR, RIP: graphics
        if (LeadingNumber(line(26), v) && v > 0 && v < 65536) out.userRecord = int(v);
        out.alias = Trimmed(line(36), kBlanks);
        break;
    }
    case DropKind::DorInfo: {
        if (l.size() < 12) {
            error = "DORINFO has " + std::to_string(l.size()) + " lines, at least 12 are needed";
            return false;
        }
        int port = ComPort(line(4));
        if (port < 0) {
            error = "line 4 (comm port): \"" + line(4) + "\" is not COM0 to COMn";
            return false;
        }
        out.comPort = port;
        out.local = port == 0;
        if (LeadingNumber(line(5), v)) out.speed = int32_t(Clamp(v, 0, 115200));     // "2400 BAUD,N,8,1"
        // UserName trims the joined text again, so a missing first or last name leaves no stray
        // blank, and two empty lines give an empty name.
        out.name = UserName(Trimmed(line(7), kBlanks) + " " + Trimmed(line(8), kBlanks));
        out.city = Trimmed(line(9), kBlanks);
        if (!number(10, "graphics", v)) return false;
        out.graphics = v >= 1 ? 'Y' : 'N';
        if (!number(11, "security level", v)) return false;
        out.security = int(Clamp(v, 0, 255));
        if (!number(12, "minutes left", v)) return false;
        out.minutesLeft = int(Clamp(v, 0, 32767));
        break;
    }
    }
    // The alias stands in for a missing real name, under the same upper case and length rules.
    // DORINFO sets no alias, so there an empty name is an error.
    if (out.name.empty()) out.name = UserName(out.alias);
    if (out.name.empty()) {
        error = "the drop file names no caller";
        return false;
    }
    return true;
}

// Works on a copy of the lines kept by the parser, so the caller's record stays unchanged and can
// be written back again with other values.
std::string WriteBackDropFile(const DropCaller& in, int minutesLeft, int security) {
    std::vector<std::string> l = in.lines;
    auto set = [&](size_t n, const std::string& value) {
        // Missing lines are added empty so that the value lands on its own line number. After a
        // successful parse the lines set here already exist.
        if (l.size() < n) l.resize(n);
        l[n - 1] = value;
    };
    if (minutesLeft < 0) minutesLeft = 0;
    switch (in.kind) {
    case DropKind::Door32:
        set(8, std::to_string(security));
        set(9, std::to_string(minutesLeft));
        break;
    case DropKind::DoorSys:
        set(15, std::to_string(security));
        set(18, std::to_string(minutesLeft * 60));
        set(19, std::to_string(minutesLeft));
        break;
    case DropKind::DorInfo:
        set(11, std::to_string(security));
        set(12, std::to_string(minutesLeft));
        break;
    }
    std::string out;
    // The last line gets a line end too, even if it was read without one. The end-of-file mark and
    // anything after it were never stored, so they are not written.
    for (const std::string& line : l) out += line + in.lineEnd;
    return out;
}
