// Emulated PC: the console terminal's capabilities from its terminfo
// description (through the ncurses terminfo layer), or the plain ECMA-48
// forms when the terminal has none.
#include "platform/tty_terminfo.h"

#include <cstdlib>

// The terminfo header defines a macro for every capability name, so it comes
// after every other header and only here.
#include <term.h>

namespace pc {
namespace {

std::string Str(const char* name) {
    char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return "";
    return s;
}

}  // namespace

bool LoadTtyCaps(int fd, TtyCaps& caps, std::string& err) {
    int status = 0;
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0' || setupterm(term, fd, &status) != 0) {
        // No description: the ECMA-48 forms every current terminal knows.
        caps = TtyCaps{};
        caps.smcup = "\x1b[?1049h";
        caps.rmcup = "\x1b[?1049l";
        caps.civis = "\x1b[?25l";
        caps.cnorm = "\x1b[?25h";
        caps.sgr0 = "\x1b[0m";
        caps.bold = "\x1b[1m";
        caps.blink = "\x1b[5m";
        caps.rev = "\x1b[7m";
        caps.clear = "\x1b[H\x1b[2J";
        caps.bel = "\a";
        caps.colours = 16;
        return true;
    }
    caps.cup = Str("cup");
    if (caps.cup.empty()) {
        err = "terminal \"";   // built by appending: GCC 12 warns wrongly on + here
        err += term;
        err += "\" cannot place the cursor";
        FreeTtyCaps();
        return false;
    }
    caps.smcup = Str("smcup");
    caps.rmcup = Str("rmcup");
    caps.civis = Str("civis");
    caps.cnorm = Str("cnorm");
    caps.sgr0 = Str("sgr0");
    caps.bold = Str("bold");
    caps.blink = Str("blink");
    caps.rev = Str("rev");
    caps.clear = Str("clear");
    caps.bel = Str("bel");
    caps.setaf = Str("setaf");
    caps.setab = Str("setab");
    int colours = tigetnum("colors");
    caps.colours = (caps.setaf.empty() || caps.setab.empty() || colours < 8) ? 0 : colours;
    caps.skipLastCell = tigetflag("am") > 0 && tigetflag("xenl") <= 0;

    static const struct { const char* name; uint16_t word; } kKeys[] = {
        {"kf1", 0x3B00}, {"kf2", 0x3C00}, {"kf3", 0x3D00}, {"kf4", 0x3E00}, {"kf5", 0x3F00},
        {"kf6", 0x4000}, {"kf7", 0x4100}, {"kf8", 0x4200}, {"kf9", 0x4300}, {"kf10", 0x4400},
        {"kf11", 0x8500}, {"kf12", 0x8600},
        {"khome", 0x47E0}, {"kcuu1", 0x48E0}, {"kpp", 0x49E0}, {"kcub1", 0x4BE0},
        {"kcuf1", 0x4DE0}, {"kend", 0x4FE0}, {"kcud1", 0x50E0}, {"knp", 0x51E0},
        {"kich1", 0x52E0}, {"kdch1", 0x53E0}, {"kcbt", 0x0F00},
    };
    for (const auto& k : kKeys) {
        std::string seq = Str(k.name);
        if (!seq.empty()) caps.keys.emplace_back(seq, k.word);
    }
    return true;
}

std::string TtyParam(const std::string& cap, int a, int b) {
    const char* s = tiparm(cap.c_str(), a, b);
    return s ? s : "";
}

void FreeTtyCaps() {
    if (cur_term != nullptr) del_curterm(cur_term);
}

}  // namespace pc
