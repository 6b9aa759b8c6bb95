// Code page 437 tables and the UTF-8 helpers.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>
#include "platform/cp437.h"

namespace {

// Checks each pair three ways: byte as text, byte as screen glyph, and character back to byte. The
// two readings agree here because none of these bytes is a control code.
TEST(Cp437, KnownGlyphs) {
    const struct { uint8_t byte; uint32_t cp; } cases[] = {
        {0xC4, 0x2500}, {0xDB, 0x2588}, {0xB3, 0x2502}, {0xC9, 0x2554}, {0xBB, 0x2557},
        {0xC8, 0x255A}, {0xBC, 0x255D}, {0xCD, 0x2550}, {0xBA, 0x2551}, {0xDA, 0x250C},
        {0xBF, 0x2510}, {0xC0, 0x2514}, {0xD9, 0x2518}, {0xC5, 0x253C}, {0xB0, 0x2591},
        {0xB1, 0x2592}, {0xB2, 0x2593}, {0xDC, 0x2584}, {0xDF, 0x2580}, {0xFE, 0x25A0},
        {0x80, 0x00C7}, {0x81, 0x00FC}, {0x82, 0x00E9}, {0x9E, 0x20A7}, {0x9F, 0x0192},
        {0xE1, 0x00DF}, {0xE3, 0x03C0}, {0xE6, 0x00B5}, {0xF9, 0x2219}, {0xFA, 0x00B7},
        {0xFB, 0x221A}, {0xFD, 0x00B2}, {0xFF, 0x00A0}, {0x41, 0x0041}, {0x7E, 0x007E},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pc::Cp437ToUnicode(c.byte), c.cp) << std::hex << int(c.byte);
        EXPECT_EQ(pc::Cp437Glyph(c.byte), c.cp) << std::hex << int(c.byte);
        EXPECT_EQ(pc::UnicodeToCp437(c.cp), c.byte) << std::hex << c.cp;
    }
}

// Bytes such as 0Dh have two readings: a carriage return in text, a note symbol (U+266A) in screen
// memory.
TEST(Cp437, ControlBytesAreControlsAsTextAndGlyphsOnScreen) {
    const struct { uint8_t byte; uint32_t glyph; } cases[] = {
        {0x01, 0x263A}, {0x03, 0x2665}, {0x07, 0x2022}, {0x0D, 0x266A}, {0x10, 0x25BA},
        {0x1A, 0x2192}, {0x1B, 0x2190}, {0x1F, 0x25BC}, {0x7F, 0x2302},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pc::Cp437ToUnicode(c.byte), c.byte);
        EXPECT_EQ(pc::Cp437Glyph(c.byte), c.glyph);
        EXPECT_EQ(pc::UnicodeToCp437(c.glyph), c.byte);   // both readings map back
        EXPECT_EQ(pc::UnicodeToCp437(c.byte), c.byte);
    }
    // Byte 00h is drawn as a space. It is the one glyph that does not lead back to its byte, as a
    // space belongs to 20h.
    EXPECT_EQ(pc::Cp437Glyph(0x00), 0x20u);
}

TEST(Cp437, EveryByteRoundTrips) {
    std::set<uint32_t> text, glyphs;
    // An int, because a uint8_t would wrap from 255 to 0 and the loop would never end.
    for (int b = 0; b < 256; ++b) {
        uint32_t t = pc::Cp437ToUnicode(uint8_t(b));
        EXPECT_EQ(pc::UnicodeToCp437(t), b);
        text.insert(t);
        // Zero is left out of the glyph reading, where it shares the space with 20h; hence 255
        // glyphs below but 256 text characters.
        if (b != 0) {
            uint32_t g = pc::Cp437Glyph(uint8_t(b));
            EXPECT_EQ(pc::UnicodeToCp437(g), b) << b;
            glyphs.insert(g);
        }
    }
    EXPECT_EQ(text.size(), 256u);     // no two bytes share a character
    EXPECT_EQ(glyphs.size(), 255u);
}

TEST(Cp437, LookAlikesAndMissingCharacters) {
    // These characters are not what the bytes decode to: E1h gives U+00DF and E6h gives U+00B5.
    // They are accepted one way only, so text using them still finds a byte.
    EXPECT_EQ(pc::UnicodeToCp437(0x03B2), 0xE1);   // beta
    EXPECT_EQ(pc::UnicodeToCp437(0x03BC), 0xE6);   // mu
    EXPECT_EQ(pc::UnicodeToCp437(0x2126), 0xEA);   // Ohm
    // -1 lies outside the byte range, so it cannot be mistaken for a result. The last value is
    // beyond Unicode altogether.
    for (uint32_t cp : {0x4E2Du, 0x1F600u, 0x20ACu, 0x0100u, 0xFFFDu, 0x110000u})
        EXPECT_EQ(pc::UnicodeToCp437(cp), -1) << std::hex << cp;
}

TEST(Utf8, Encode) {
    // Includes the last code point of the two, three and four byte forms. E9h shows the split: its
    // top two bits go into C3h, the low six into A9h.
    const struct { uint32_t cp; const char* utf8; } cases[] = {
        {0x41, "A"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x2500, "\xE2\x94\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, "\xEF\xBF\xBD"},     // surrogate: replacement
        {0x110000, "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        // Four bytes is the longest form. No terminator is counted on, so the string below is
        // built from the returned length.
        char buf[4];
        size_t n = pc::Utf8Encode(c.cp, buf);
        EXPECT_EQ(std::string(buf, n), c.utf8) << std::hex << c.cp;
    }
}

TEST(Utf8, Decode) {
    // The size is the number of bytes consumed. 0 means more input is needed; an error consumes at
    // least 1, so a caller always moves forward. For E2 94 41 it is 2, which leaves the 'A' to be
    // decoded next.
    const struct { const char* in; size_t used; uint32_t cp; } cases[] = {
        {"A", 1, 0x41},
        {"\xC3\xA9", 2, 0xE9},
        {"\xE2\x94\x80", 3, 0x2500},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\xC3", 0, 0},                  // incomplete: wait
        {"\xE2\x94", 0, 0},
        {"\xF0\x9F\x98", 0, 0},
        {"\xC3\x28", 1, 0xFFFD},         // bad continuation
        {"\xE2\x94\x41", 2, 0xFFFD},     // the well-formed start is one bad character
        {"\xE0\x80\x80", 1, 0xFFFD},     // overlong
        {"\xC0\xAF", 1, 0xFFFD},
        {"\xED\xA0\x80", 1, 0xFFFD},     // surrogate
        {"\xF4\x90\x80\x80", 1, 0xFFFD}, // past U+10FFFF
        {"\x80", 1, 0xFFFD},             // stray continuation
        {"\xFF", 1, 0xFFFD},
    };
    for (const auto& c : cases) {
        uint32_t cp = 0;
        std::string in = c.in;
        size_t used = pc::Utf8Decode(reinterpret_cast<const uint8_t*>(in.data()), in.size(), cp);
        EXPECT_EQ(used, c.used) << testing::PrintToString(in);
        // With nothing consumed there is no character to compare.
        if (c.used) {
            EXPECT_EQ(cp, c.cp) << testing::PrintToString(in);
        }
    }
}

// Feeds single bytes and expects the same characters and replacements however a sequence is cut.
TEST(Utf8, StreamDecoderAcrossSplitsAndErrors) {
    const struct { std::string in; std::vector<uint32_t> out; } cases[] = {
        {"\xC3\xA9\xE2\x94\x80\xF0\x9F\x98\x80z", {0xE9, 0x2500, 0x1F600, 'z'}},
        {"\xE2\x94" "A", {0xFFFD, 'A'}},
        {"\xE2\xC3\xA9", {0xFFFD, 0xE9}},
        {"\x80\x80" "b", {0xFFFD, 0xFFFD, 'b'}},
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
    };
    for (const auto& c : cases) {
        pc::Utf8Decoder d;
        std::vector<uint32_t> got;
        for (char ch : c.in) {   // one byte at a time: the worst split
            // One byte can yield two characters: after E2 94, an 'A' gives U+FFFD for the broken
            // start and then itself. In E2 C3 A9 the C3 yields only the replacement, as it begins
            // a new sequence that A9 completes.
            uint32_t out[2];
            int n = d.Feed(uint8_t(ch), out);
            // Checked before the copy, which would otherwise read past the array.
            ASSERT_LE(n, 2);
            got.insert(got.end(), out, out + n);
        }
        EXPECT_EQ(got, c.out) << testing::PrintToString(c.in);
    }
}

TEST(Utf8, WholeStrings) {
    // Holds every byte value including 00h, so both conversions must go by length and not stop at
    // a zero.
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(char(b));
    std::string utf8 = pc::Cp437ToUtf8(all);
    EXPECT_EQ(pc::Utf8ToCp437(utf8), all);
    // Line ends pass through unchanged, because strings use the text reading of control bytes and
    // not the glyphs.
    EXPECT_EQ(pc::Cp437ToUtf8("\xC9\xCD\xBB\r\n"), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\r\n");
    // The three bytes of the Chinese character become a single '?', one for each character lost
    // and not for each byte.
    EXPECT_EQ(pc::Utf8ToCp437("caf\xC3\xA9 \xE4\xB8\xAD"), "caf\x82 ?");
    // A sequence cut off by the end of the string still leaves a mark, here the caller's '#'.
    EXPECT_EQ(pc::Utf8ToCp437("x\xE2\x94", '#'), "x#");
}

}  // namespace
