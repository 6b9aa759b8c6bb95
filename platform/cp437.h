// Emulated PC: code page 437 and UTF-8.
// Text inside is CP437 bytes; these helpers translate at the edges (the
// local screen on a UTF-8 terminal, the caller's line with TV_CHARSET=utf8).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

constexpr uint32_t kReplacementChar = 0xFFFD;

// Unicode of a CP437 byte as text: 00h-1Fh and 7Fh stay control characters
// (CR, LF, ESC and BEL must keep working on a line).
uint32_t Cp437ToUnicode(uint8_t b);
// Unicode of a CP437 byte as a screen cell: 01h-1Fh and 7Fh are the PC's
// glyphs (smileys, arrows, house), 00h shows as a space.
uint32_t Cp437Glyph(uint8_t b);
// The CP437 byte of a code point, or -1 when the code page has none. Accepts
// both readings of 00h-1Fh/7Fh and a few look-alikes (Greek beta for ss,
// Greek mu for micro, the Ohm sign ...).
int UnicodeToCp437(uint32_t cp);

// UTF-8 of one code point into out (room for 4); returns the byte count.
// Surrogates and values past U+10FFFF are written as U+FFFD.
size_t Utf8Encode(uint32_t cp, char* out);
// Decodes one code point from s[0..n). Returns the bytes it used (>= 1; a
// malformed, overlong or surrogate sequence gives U+FFFD and uses 1 byte),
// or 0 when s holds only the start of a valid sequence (wait for more).
size_t Utf8Decode(const uint8_t* s, size_t n, uint32_t& cp);

// Byte-at-a-time decoder for a stream (the caller's line): bytes may arrive
// in any split. Feed() gives 0, 1 or 2 code points (2 when a broken sequence
// ends in a byte that starts a new character).
struct Utf8Decoder {
    uint8_t pending[4] = {};    // bytes of the sequence being collected
    uint8_t have = 0;           // how many are in `pending` (0 = none open)

    int Feed(uint8_t b, uint32_t out[2]);
    void Reset() { have = 0; }
};

// Whole strings: CP437 text to UTF-8 (controls kept), and UTF-8 to CP437
// with `missing` for characters the code page lacks.
std::string Cp437ToUtf8(std::string_view cp437);
std::string Utf8ToCp437(std::string_view utf8, char missing = '?');

}  // namespace pc
