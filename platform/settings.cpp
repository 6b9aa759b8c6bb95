// Emulated PC: the outside contract (TV_* environment settings).
#include "platform/settings.h"
#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "platform/cpu.h"

// Turns the process environment into one checked Settings value that the rest of the platform
// reads through GetSettings(). The first such call runs LoadSettings(), which has CheckSettings()
// go through the variables group by group and stop at the first bad one. An error travels as text,
// and an empty string means accepted; LoadSettings() prints the text and exits with code 99. The
// checking functions touch neither the shared settings nor the loaded flag, so they can be called
// on their own.
extern char** environ;

namespace pc {
namespace {

Settings current;
bool loaded = false;

// Tested by hand because strtol alone would take leading spaces, a sign or trailing text. An empty
// string is no number.
bool AllDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// A decimal number in [lo, hi]; false for anything else (signs, spaces, overflow).
bool NumberIn(const std::string& s, long lo, long hi, long& out) {
    // Nine digits at most (999999999) fit even a 32-bit long, so strtol cannot overflow. Leading
    // zeros pass and stay decimal: "08" gives 8. A number out of range is still stored in out, so
    // callers must look at the result first.
    if (!AllDigits(s) || s.size() > 9) return false;
    out = std::strtol(s.c_str(), nullptr, 10);
    return out >= lo && out <= hi;
}

std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return s;
}

std::string Quoted(const std::string& v) { return "\"" + v + "\""; }

bool StartsWith(const std::string& s, const char* prefix) {
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// HOST:PORT with a non-empty host (an IPv6 address in brackets) and a port 1..65535.
bool HostPort(const std::string& rest) {
    size_t colon = rest.rfind(':');
    // The last colon splits off the port, so "[::1]:80" gives host "[::1]" and port 80. A bare
    // "[::1]" splits inside the brackets, leaving host "[:", and fails the bracket test below.
    if (colon == std::string::npos || colon == 0) return false;
    std::string host = rest.substr(0, colon);
    if (host.front() == '[' && host.back() != ']') return false;
    long port;
    return NumberIn(rest.substr(colon + 1), 1, 65535, port);
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Reads a variable; false when it is unset. An empty value is kept as "".
bool Get(const char* name, std::string& out) {
    const char* v = std::getenv(name);
    if (!v) return false;
    out = v;
    return true;
}

}  // namespace

std::string CheckLineSetting(const std::string& v) {
    constexpr const char* kForms =
        " is not a line: use stdio, fd:N, tcp:HOST:PORT, listen:HOST:PORT, unix:PATH, "
        "serial:DEVICE or none";
    // Only the form is checked here; no descriptor, host or device is opened. An empty value
    // matches none of the forms and ends in the general message.
    if (v == "stdio" || v == "none") return "";
    long n;
    if (StartsWith(v, "fd:")) {
        if (NumberIn(v.substr(3), 0, 65535, n)) return "";
        return Quoted(v) + ": fd: needs a descriptor number";
    }
    if (StartsWith(v, "tcp:") || StartsWith(v, "listen:")) {
        size_t colon = v.find(':');
        if (HostPort(v.substr(colon + 1))) return "";
        return Quoted(v) + ": " + v.substr(0, colon + 1) + " needs HOST:PORT with a port from 1 to 65535";
    }
    if (StartsWith(v, "unix:")) {
        if (v.size() > 5) return "";
        return Quoted(v) + ": unix: needs a socket path";
    }
    if (StartsWith(v, "serial:")) {
        if (v.size() > 7) return "";
        return Quoted(v) + ": serial: needs a device path";
    }
    return Quoted(v) + kForms;
}

bool ParseClockSetting(const std::string& t, int& year, int& month, int& day, int& hour,
                       int& minute, int& second) {
    // YYYY-MM-DDTHH:MM:SS
    if (t.size() != 19 || t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != 't') ||
        t[13] != ':' || t[16] != ':') {
        return false;
    }
    long y, mo, d, h, mi, s;
    if (!NumberIn(t.substr(0, 4), 1980, 2099, y) || !NumberIn(t.substr(5, 2), 1, 12, mo) ||
        !NumberIn(t.substr(8, 2), 1, 31, d) || !NumberIn(t.substr(11, 2), 0, 23, h) ||
        !NumberIn(t.substr(14, 2), 0, 59, mi) || !NumberIn(t.substr(17, 2), 0, 59, s)) {
        return false;
    }
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February gets its extra day in leap years: 2024-02-29 passes, 2023-02-29 has last = 28 and
    // is refused. The outputs are written only after this test, so a failed parse leaves the
    // caller's variables alone.
    int last = kDays[mo - 1] + (mo == 2 && IsLeap(int(y)) ? 1 : 0);
    if (d > last) return false;
    year = int(y); month = int(mo); day = int(d); hour = int(h); minute = int(mi); second = int(s);
    return true;
}

// On an error, out holds the defaults plus whatever was accepted before it, so use it only when
// the result is empty.
std::string CheckSettings(Settings& out) {
    out = Settings{};
    std::string v;
    char name[32];
    for (int n = 1; n <= 8; ++n) {
        std::snprintf(name, sizeof name, "TV_COM%d", n);
        // Set before the lookup, so an unset port falls back to standard input and output.
        out.com[n] = "stdio";
        if (!Get(name, v)) continue;
        std::string err = CheckLineSetting(v);
        if (!err.empty()) return std::string(name) + ": " + err;
        out.com[n] = v;
    }
    if (Get("TV_CHARSET", v)) {
        std::string l = Lower(v);
        if (l == "utf8" || l == "utf-8") out.utf8 = true;
        else if (l != "cp437") return "TV_CHARSET: " + Quoted(v) + " is not cp437 or utf8";
    }
    if (Get("TV_TELNET", v)) {
        std::string l = Lower(v);
        if (l == "on") out.telnet = 1;
        else if (l == "off") out.telnet = 0;
        else return "TV_TELNET: " + Quoted(v) + " is not on or off";
    }
    if (Get("TV_CONSOLE", v)) {
        std::string l = Lower(v);
        if (l != "tty" && l != "none") return "TV_CONSOLE: " + Quoted(v) + " is not tty or none";
        out.console = l;
    }
    for (int n = 1; n <= 3; ++n) {
        std::snprintf(name, sizeof name, "TV_LPT%d", n);
        if (!Get(name, v)) continue;
        if (v.empty()) return std::string(name) + ": empty; unset it for no printer";
        // A pipe sign followed by nothing but blanks would leave the shell no command to run.
        if (v[0] == '|' && v.find_first_not_of(" \t", 1) == std::string::npos) {
            return std::string(name) + ": " + Quoted(v) + ": no spool command after |";
        }
        out.lpt[n] = v;
    }
    for (int d = 0; d < 26; ++d) {
        std::snprintf(name, sizeof name, "TV_DRIVE_%c", 'A' + d);
        // The upper-case name wins when both are set, and the lower-case one is then not looked
        // at. name is rewritten for the second try, so an error names the variable really used.
        if (!Get(name, v)) {
            std::snprintf(name, sizeof name, "TV_DRIVE_%c", 'a' + d);
            if (!Get(name, v)) continue;
        }
        struct stat st;
        // stat follows symbolic links, so a link to a directory is accepted.
        if (v.empty() || stat(v.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return std::string(name) + ": " + Quoted(v) + " is not an existing directory";
        }
        out.drive[d] = v;
    }
    if (Get("TV_CLOCK", v)) {
        int y, mo, d, h, mi, s;
        if (!ParseClockSetting(v, y, mo, d, h, mi, s)) {
            return "TV_CLOCK: " + Quoted(v) +
                   " is not a date and time YYYY-MM-DDTHH:MM:SS (years 1980 to 2099)";
        }
        out.clock = v;
    }
    if (Get("TV_CLOCK_RATE", v)) {
        long r;
        if (!NumberIn(v, 1, 1000, r)) return "TV_CLOCK_RATE: " + Quoted(v) + " is not a number from 1 to 1000";
        out.clockRate = int(r);
    }
    // Numbered names outside their range are mistakes, not something to ignore.
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        std::string key = entry.substr(0, entry.find('='));
        bool bad = false;
        if (StartsWith(key, "TV_COM")) {
            long n;
            // The length test refuses spellings such as TV_COM01, which NumberIn would read as 1
            // but the loop above never looks up.
            bad = !NumberIn(key.substr(6), 1, 8, n) || key.size() != 7;
        } else if (StartsWith(key, "TV_LPT")) {
            long n;
            bad = !NumberIn(key.substr(6), 1, 3, n) || key.size() != 7;
        } else if (StartsWith(key, "TV_DRIVE_")) {
            // A key of any other length becomes 0, which is no letter and so is refused.
            char c = key.size() == 10 ? key[9] : 0;
            bad = !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
        }
        if (bad) return key + ": no such setting (TV_COM1..8, TV_LPT1..3, TV_DRIVE_A..Z)";
    }
    return "";
}

void LoadSettings() {
    Settings s;
    std::string err = CheckSettings(s);
    if (!err.empty()) {
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, err.c_str());
        Exit(99);
    }
    current = s;
    loaded = true;
}

// The reference is to the one shared object: a later LoadSettings() changes what its holders see.
const Settings& GetSettings() {
    if (!loaded) LoadSettings();
    return current;
}

}  // namespace pc
