// Emulated PC: the console terminal's capabilities, loaded from its
// terminfo description, or the plain ECMA-48 forms when it has none.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pc {

struct TtyCaps {
    std::string smcup, rmcup, civis, cnorm, sgr0, bold, blink, rev, clear, bel;
    std::string cup, setaf, setab;   // parameterised; empty: ECMA-48 forms
    int colours = 16;           // 0 = no colour
    bool skipLastCell = false;  // auto margins without the newline glitch: the corner would scroll
    std::vector<std::pair<std::string, uint16_t>> keys;   // key strings of the description, as BIOS key words
};

// The description of $TERM for the terminal on fd; false with a message in
// err when the terminal cannot place the cursor.
bool LoadTtyCaps(int fd, TtyCaps& caps, std::string& err);
// A parameterised capability with its two parameters filled in.
std::string TtyParam(const std::string& cap, int a, int b);
// Frees the loaded description (nothing when none is loaded).
void FreeTtyCaps();

}  // namespace pc
