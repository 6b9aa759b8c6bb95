// Emulated PC: the outside contract (TV_* environment settings).
// Read once at start-up; a bad value is a message on standard error and
// exit code 99, never a silent default.
#pragma once
#include <string>

namespace pc {

struct Settings {
    std::string com[9];        // TV_COM1..8 as given ("stdio" when unset); index 0 unused
    bool utf8 = false;         // TV_CHARSET=utf8
    int telnet = -1;           // TV_TELNET: 1 on, 0 off, -1 unset (per-line default)
    std::string console;       // TV_CONSOLE: "tty" or "none" ("" = decide at start)
    std::string lpt[4];        // TV_LPT1..3 ("" = no printer); index 0 unused
    std::string drive[26];     // TV_DRIVE_A..Z host directories ("" = unset)
    std::string clock;         // TV_CLOCK as given ("" = host clock)
    int clockRate = 1;         // TV_CLOCK_RATE
};

// Parses the environment; on a bad value prints "PROGRAM: TV_xxx: ..." to
// standard error and exits with 99. Tests call it again after setenv().
// GetSettings() loads them on first use. An empty value is an error, not a
// default, and so are numbered names out of range (TV_COM9, TV_LPT4).
void LoadSettings();
const Settings& GetSettings();
// The same checks without exiting: "" when fine, else the message.
std::string CheckSettings(Settings& out);
// TV_CLOCK's form YYYY-MM-DDTHH:MM:SS (years 1980-2099, a real date); false when not.
bool ParseClockSetting(const std::string& text, int& year, int& month, int& day, int& hour,
                       int& minute, int& second);
// The syntax of a TV_COMn value; "" when fine, else what is wrong.
std::string CheckLineSetting(const std::string& value);

}  // namespace pc
