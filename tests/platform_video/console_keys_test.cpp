// Host terminal bytes to BIOS key words.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "platform/console.h"
#include "platform/tty_key_decoder.h"

namespace {

// Feeds the decoder the bytes a host terminal sends and checks the 16-bit BIOS key words that come
// out, scan code in the high byte and character in the low byte. The tables go through a helper
// that uses a new decoder for each string and collects words until Next returns 0, which means no
// key is ready. The tests of split input and added sequences drive a decoder directly, because
// unfinished bytes stay in it between feeds. The last test checks how the console kind is chosen.
std::vector<uint16_t> Decode(const std::string& bytes, bool flush = true) {
    pc::TtyKeyDecoder d;
    d.Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    std::vector<uint16_t> out;
    while (uint16_t w = d.Next(flush)) out.push_back(w);
    return out;
}

using Words = std::vector<uint16_t>;

TEST(TtyKeys, CharactersAndControls) {
    // The scan code names the key and the low byte the character, so a and A share 1E and differ
    // in 61 and 41. Characters reached only through the code page have scan code 0. Carriage
    // return is Enter, while line feed is Ctrl-J. The literal before "b" is split because b would
    // otherwise be read as part of the hex escape.
    const struct { std::string in; Words out; } cases[] = {
        {"a", {0x1E61}}, {"A", {0x1E41}}, {"z", {0x2C7A}}, {"1", {0x0231}}, {"0", {0x0B30}},
        {" ", {0x3920}}, {"!", {0x0221}}, {"@", {0x0340}}, {"-", {0x0C2D}}, {"=", {0x0D3D}},
        {"[", {0x1A5B}}, {"\\", {0x2B5C}}, {";", {0x273B}}, {"'", {0x2827}}, {"`", {0x2960}},
        {",", {0x332C}}, {".", {0x342E}}, {"/", {0x352F}}, {"?", {0x353F}}, {"~", {0x297E}},
        {"\r", {0x1C0D}}, {"\t", {0x0F09}}, {"\x7F", {0x0E08}}, {"\x08", {0x0E08}},
        {"\x01", {0x1E01}}, {"\x03", {0x2E03}}, {"\x1A", {0x2C1A}}, {"\n", {0x240A}},
        {std::string(1, '\0'), {0x0300}}, {"\x1C", {0x2B1C}},
        {"\x1B", {0x011B}},
        {"\xC3\xA9", {0x0082}},          // é typed on a UTF-8 terminal: its CP437 byte
        {"\xE2\x96\x88", {0x00DB}},
        {"\xE4\xB8\xAD" "b", {0x3062}},  // a character the code page lacks is dropped
        {"ab\r", {0x1E61, 0x3062, 0x1C0D}},
    };
    // PrintToString escapes control bytes, so a failure message stays readable.
    for (const auto& c : cases) EXPECT_EQ(Decode(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(TtyKeys, AltIsEscapeFirst) {
    // Alt words carry the scan code with a zero character, and letter case makes no difference: x
    // and X both give 2D00. The digits have codes of their own, from 7800 for 1 to 8100 for 0, and
    // Alt-Space stays a plain space. The lone ESC [ becomes a key only because the helper flushes
    // by default.
    const struct { std::string in; Words out; } cases[] = {
        {"\x1bx", {0x2D00}}, {"\x1bh", {0x2300}}, {"\x1bX", {0x2D00}}, {"\x1b" "b", {0x3000}},
        {"\x1b" "1", {0x7800}}, {"\x1b" "0", {0x8100}}, {"\x1b-", {0x8200}}, {"\x1b=", {0x8300}},
        {"\x1b\r", {0x1C00}}, {"\x1b\x7f", {0x0E00}}, {"\x1b\t", {0xA500}}, {"\x1b ", {0x3920}},
        {"\x1b\x18", {0x2D00}},          // ESC Ctrl-X: Alt-X as well
        {"\x1b[", {0x1A00}},             // nothing more came: Alt-[
        {"\x1b\x1b", {0x011B, 0x011B}},  // Esc pressed twice
    };
    for (const auto& c : cases) EXPECT_EQ(Decode(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(TtyKeys, FunctionAndCursorKeys) {
    // The xterm modifier is 1 plus 1 for Shift, 2 for Alt and 4 for Ctrl, so 5 means Ctrl. F1 to
    // F10 have a run of ten codes for each modifier: Shift from 54, Ctrl from 5E, Alt from 68, so
    // Shift-F10 is 54h + 9 = 5D. F11 and F12 lie outside these runs. Grey keys lose their E0 when
    // Alt is held, as in 9800 for Alt-Up.
    const struct { std::string in; Words out; } cases[] = {
        // F1-F12 in xterm, VT220 and Linux console forms
        {"\x1bOP", {0x3B00}}, {"\x1bOQ", {0x3C00}}, {"\x1bOR", {0x3D00}}, {"\x1bOS", {0x3E00}},
        {"\x1b[11~", {0x3B00}}, {"\x1b[15~", {0x3F00}}, {"\x1b[17~", {0x4000}},
        {"\x1b[21~", {0x4400}}, {"\x1b[23~", {0x8500}}, {"\x1b[24~", {0x8600}},
        {"\x1b[[A", {0x3B00}}, {"\x1b[[E", {0x3F00}},
        // Shift, Ctrl and Alt F keys (xterm modifier parameter)
        {"\x1b[1;2P", {0x5400}}, {"\x1b[1;5P", {0x5E00}}, {"\x1b[1;3P", {0x6800}},
        {"\x1b[21;2~", {0x5D00}}, {"\x1b[21;5~", {0x6700}}, {"\x1b[21;3~", {0x7100}},
        {"\x1b[24;2~", {0x8800}}, {"\x1b[24;5~", {0x8A00}}, {"\x1b[23;3~", {0x8B00}},
        {"\x1bO2P", {0x5400}},           // old xterm
        {"\x1b[11^", {0x5E00}},          // rxvt Ctrl-F1
        // cursor and editing keys: grey keys carry E0h
        {"\x1b[A", {0x48E0}}, {"\x1b[B", {0x50E0}}, {"\x1b[D", {0x4BE0}}, {"\x1b[C", {0x4DE0}},
        {"\x1bOA", {0x48E0}}, {"\x1b[H", {0x47E0}}, {"\x1b[F", {0x4FE0}}, {"\x1bOH", {0x47E0}},
        {"\x1b[1~", {0x47E0}}, {"\x1b[4~", {0x4FE0}}, {"\x1b[7~", {0x47E0}}, {"\x1b[8~", {0x4FE0}},
        {"\x1b[5~", {0x49E0}}, {"\x1b[6~", {0x51E0}}, {"\x1b[2~", {0x52E0}}, {"\x1b[3~", {0x53E0}},
        {"\x1b[1;5A", {0x8DE0}}, {"\x1b[1;5D", {0x73E0}}, {"\x1b[1;5H", {0x77E0}},
        {"\x1b[1;5F", {0x75E0}}, {"\x1b[5;5~", {0x84E0}}, {"\x1b[6;5~", {0x76E0}},
        {"\x1b[1;3A", {0x9800}}, {"\x1b[3;3~", {0xA300}}, {"\x1b\x1b[A", {0x9800}},
        {"\x1b[1;2A", {0x48E0}},         // Shift-Up is Up
        {"\x1b[Z", {0x0F00}}, {"\x1b[E", {0x4C00}},
        {"\x1bOM", {0x1C0D}}, {"\x1bOp", {0x5230}}, {"\x1bOy", {0x4939}},
        {"\x1b[a", {0x48E0}}, {"\x1bOd", {0x73E0}},   // rxvt Shift-Up, Ctrl-Left
        {"\x1b[97;5u", {0x1E01}},        // CSI u: Ctrl-a
    };
    for (const auto& c : cases) EXPECT_EQ(Decode(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(TtyKeys, ReportsAndUnknownSequencesAreSwallowed) {
    // Each sequence is followed by an ordinary key, which shows that the decoder drops exactly the
    // sequence and picks up again at the next byte.
    const struct { std::string in; Words out; } cases[] = {
        {"\x1b[<0;10;5M" "a", {0x1E61}},   // SGR mouse report
        {"\x1b[200~" "b", {0x3062}},       // paste bracket
        {"\x1b[?62;c" "c", {0x2E63}},      // device attributes
        {"\x1b[99~" "d", {0x2064}},        // unknown tilde code
        {"\x1b[1\x01", {0x1E01}},           // broken sequence: the control still counts
    };
    for (const auto& c : cases) EXPECT_EQ(Decode(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(TtyKeys, WaitsForTheRestOfASequence) {
    pc::TtyKeyDecoder d;
    // Captures the decoder by reference so the pieces add up in one buffer. The length comes from
    // strlen, so a zero byte cannot be fed this way.
    auto feed = [&d](const char* s) { d.Feed(reinterpret_cast<const uint8_t*>(s), std::strlen(s)); };
    feed("\x1b");
    // Without a flush an unfinished sequence gives 0 and its bytes are kept, which Pending
    // reports.
    EXPECT_EQ(d.Next(false), 0);        // may be the start of a sequence
    EXPECT_TRUE(d.Pending());
    feed("[1;");
    EXPECT_EQ(d.Next(false), 0);
    feed("5A");
    // The three pieces join to ESC [1;5A, which is Ctrl-Up.
    EXPECT_EQ(d.Next(false), 0x8DE0);
    EXPECT_FALSE(d.Pending());

    feed("\xE2\x94");                   // half a UTF-8 character
    EXPECT_EQ(d.Next(false), 0);
    feed("\x80");
    // E2 94 80 is the horizontal box line, byte C4 in CP437.
    EXPECT_EQ(d.Next(false), 0x00C4);

    feed("\x1b");
    EXPECT_EQ(d.Next(false), 0);
    // No new bytes arrived since the call above. The flush alone settles that the ESC is a key of
    // its own.
    EXPECT_EQ(d.Next(true), 0x011B);    // the escape delay passed: Esc
    EXPECT_FALSE(d.Pending());
}

TEST(TtyKeys, SequencesFromTheTerminalDescriptionComeFirst) {
    pc::TtyKeyDecoder d;
    // Added before any input, so it is known when the bytes are decoded.
    d.AddSequence("\x1b[99z", 0x3B00);
    d.AddSequence("x", 0x1234);         // must start with ESC: ignored
    const std::string in = "\x1b[99zx";
    d.Feed(reinterpret_cast<const uint8_t*>(in.data()), in.size());
    EXPECT_EQ(d.Next(false), 0x3B00);
    // The x keeps its normal word, 2D78, which shows that the 1234 given for it was not stored.
    EXPECT_EQ(d.Next(false), 0x2D78);
}

TEST(ConsoleChoice, FollowsSettingCallerAndTerminal) {
    // A setting of tty or none decides alone, even against the other two values. With an empty
    // setting the console is tty only if there is a terminal and the caller is not using standard
    // input and output.
    const struct { const char* setting; bool callerOnStdio, terminal; const char* kind; } cases[] = {
        {"tty", false, true, "tty"},   {"tty", true, true, "tty"},    {"tty", false, false, "tty"},
        {"none", false, true, "none"}, {"", false, true, "tty"},      {"", true, true, "none"},
        {"", false, false, "none"},    {"", true, false, "none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pc::ChooseConsole(c.setting, c.callerOnStdio, c.terminal), c.kind)
            << c.setting << " " << c.callerOnStdio << " " << c.terminal;
}

}  // namespace
