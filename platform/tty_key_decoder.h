// Emulated PC: the console's key decoder, terminal bytes to BIOS key words.
// Used by the tty console backend; it knows nothing of the terminal itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pc {

// Turns what a terminal sends into BIOS key words of a US PC keyboard:
// characters with their scan codes, Ctrl-letters (01h-1Ah with the letter's
// scan code), ESC followed by a character = Alt (Alt-X 2D00h), the xterm,
// VT220, rxvt and Linux console sequences for F1-F12, the cursor and editing
// keys with Shift/Ctrl/Alt modifiers, and UTF-8 characters as their CP437
// byte with scan code 0. Grey cursor keys get E0h as low byte (the classic
// INT 16h functions turn it into 00h). Sequences it does not know (mouse
// reports, paste brackets) are swallowed.
class TtyKeyDecoder {
public:
    void Feed(const uint8_t* data, size_t n);
    // The next key word, 0 when no complete key is buffered. With `flush`
    // (nothing more came within the escape delay) an unfinished sequence is
    // settled: a lone ESC is the Esc key, ESC + one character is Alt.
    uint16_t Next(bool flush);
    bool Pending() const { return !buf_.empty(); }
    // A sequence (starting with ESC) from the terminal's description; tried
    // before the built-in ones.
    void AddSequence(const std::string& seq, uint16_t word);
    void Clear() { buf_.clear(); }

private:
    std::string buf_;
    std::vector<std::pair<std::string, uint16_t>> extra_;
};

}  // namespace pc
