// The text output statements, byte for byte on the caller's line.
#include <cstdlib>
#include <string>

#include "door/door_context.h"
#include "door/video/local_video.h"
#include "engine/argument_reader.h"
#include "engine/engine_settings.h"
#include "platform/clock.h"
#include "platform/printer.h"
#include "platform/settings.h"
#include "statements/screen/text_output.h"
#include "tests/screen_output/screen_fixture.h"

namespace {

// Runs the text statements against a caller on the loopback line and compares the received bytes,
// mostly for exact equality, so an extra colour sequence or line end fails a case. Each table case
// restarts the engine and then sets up its caller, in that order. Script errors run in a child
// process, because they end the process with exit code 1. The remaining tests look past the line
// at the clock, the printer file and the local screen.
class TextOutputTest : public ScreenTest {};

// A count of 0 or less gives an empty string.
std::string Times(int n, const std::string& piece) {
    std::string s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
}

struct OutputCase {
    bool ansi;             // the caller's terminal takes ANSI (both take colour)
    std::string script;
    std::string bytes;     // what the caller receives
};

const std::string kCrLf = "\r\n";
// One character more than a screen line of 80, and long enough to bring the centred column down to
// 0.
const std::string kLong81(81, 'x');
const std::string kLong100(100, 'y');

TEST_F(TextOutputTest, StatementsSendExactlyTheseBytes) {
    // DISPLAYC starts at column 40 less half the length, rounded down: 3 characters give 40 - 1 =
    // 39, 4 give 38, 100 give -10. REPEAT sends nothing unless the count is 1 to 255 and the
    // character is above 25. Without ANSI, REPEAT is dropped while GOTORC still sends its
    // sequence, and CLEARLINES writes 79 blanks and as many backspaces, which stays one short of
    // the line's last column.
    const OutputCase cases[] = {
        {true, "TEXT Hello world", "Helloworld" + kCrLf},
        {true, "TEXT \"Hello world\"", "Hello world" + kCrLf},
        {true, "TEXT", kCrLf},
        {true, "INDENT 3\nTEXT \"a b\"", "   a b" + kCrLf},
        {true, "INDENT 3\nTEXT", "   " + kCrLf},
        {true, "INDENT 2\nINDENT 0\nTEXT x", "x" + kCrLf},
        {true, "INDENT -4\nTEXT x", "x" + kCrLf},                       // a negative indent puts no blanks
        {true, "INDENT 500\nTEXT x", std::string(80, ' ') + "x" + kCrLf},   // at most one screen line
        {true, "VAR N C 5 0 0 * Joe\nTEXT \"Hi \" N \"!\"", "Hi Joe!" + kCrLf},
        {true, "NEWLINE", kCrLf},
        {true, "NEWLINE 3", Times(3, kCrLf)},
        {true, "NEWLINE 0", ""},
        {true, "NEWLINE -2", ""},
        {true, "NEWLINE x", ""},                                        // a count without digits is 0
        {true, "DISPLAY 5 10 Hi", "\x1b[5;10HHi"},
        {true, "DISPLAY 5 10", "\x1b[5;10H"},
        {false, "INDENT 2\nDISPLAY 5 10 Hi", "  Hi" + kCrLf},
        {true, "DISPLAYC 3 abc", "\x1b[3;39Habc"},
        {true, "DISPLAYC 3 abcd", "\x1b[3;38Habcd"},
        {true, "DISPLAYC 1 \"\"", "\x1b[1;40H"},
        {true, "DISPLAYC 2 " + kLong81, "\x1b[2;0H" + kLong81},          // column 0 is sent as it is
        {true, "DISPLAYC 2 " + kLong100, "\x1b[2;-10H" + kLong100},
        {false, "DISPLAYC 2 abc", "abc" + kCrLf},
        {true, "REPEAT 2 3 - 5", "\x1b[2;3H-----"},
        {true, "VAR C C 3 0 0 * =x\nREPEAT 1 1 C 2", "\x1b[1;1H=="},     // the first character of the value
        {true, "REPEAT 1 1 \\xC4 3", "\x1b[1;1H\xC4\xC4\xC4"},           // above 127 counts as above 25
        {true, "REPEAT 1 1 \\x1A 1", "\x1b[1;1H\x1A"},
        {true, "REPEAT 1 1 \\x19 1", ""},
        {true, "REPEAT 1 1 - 255", "\x1b[1;1H" + std::string(255, '-')},
        {true, "REPEAT 1 1 - 256", ""},
        {true, "REPEAT 1 1 - 0", ""},
        {true, "REPEAT 1 1 \"\" 4", ""},
        {false, "REPEAT 2 3 - 5", ""},
        {true, "GOTORC 4 9", "\x1b[4;9H"},
        {false, "GOTORC 4 9", "\x1b[4;9H"},
        {true, "CLEARCRT", "\x1b[2J\x1b[H"},
        {false, "CLEARCRT", Times(25, kCrLf)},
        {true, "CLEARLINES 2 3", "\x1b[2;1H\x1b[K\x1b[3;1H\x1b[K"},
        {true, "CLEARLINES 4 4", "\x1b[4;1H\x1b[K"},
        {true, "CLEARLINES 5 3", ""},
        {false, "CLEARLINES 7 7", "\x1b[7;1H" + std::string(79, ' ') + std::string(79, '\b')},
    };
    for (const OutputCase& c : cases) {
        SCOPED_TRACE(c.script);
        Restart();
        // The caller always takes colour here; only ANSI varies. Caller also puts the current
        // colour at its start value, which is why no case expects a colour sequence.
        Caller(true, c.ansi);
        EXPECT_EQ(RunTaken(c.script + "\n"), c.bytes);
    }
}

// The attribute is the foreground, plus 8 for BRIGHT, plus 16 x background, plus 128 for BLINK.
// "bright white blink red" is 7 + 8 + 64 + 128 = 207, and YELLOW BLUE without BRIGHT is 6 + 16 =
// 0x16.
struct ColourCase {
    const char* words;
    int attribute;
};

TEST_F(TextOutputTest, ColourWordsMakeTheAttribute) {
    const ColourCase cases[] = {
        {"BRIGHT CYAN BLACK", 11},   {"BRIGHT YELLOW BLACK", 14}, {"BRIGHT RED BLACK", 12},
        {"BRIGHT BLUE BLACK", 9},    {"WHITE BLUE", 0x17},        {"BLACK WHITE", 0x70},
        {"bright white blink red", 207}, {"Magenta Blink Green", 0xA5}, {"GREEN BLINK BLACK", 0x82},
        {"BR FG BG", 0x1E}, {"FG BG", 0x16},   // value arguments: fields holding the words
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.words);
        Restart();
        Caller(true, true);
        // The three fields are defined in every case, since Restart removes them. Only the last
        // two cases name them.
        Run("VAR BR C 20 0 0 * BRIGHT\nVAR FG C 20 0 0 * YELLOW\nVAR BG C 20 0 0 * BLUE\nCOLOR " + std::string(c.words) + "\n");
        EXPECT_EQ(engineSettings.currentColour, c.attribute);
        EXPECT_EQ(GetAttribute(), c.attribute) << "sent at once";
    }
}

TEST_F(TextOutputTest, ColorSendsTheColourAtOnceAndTextUsesIt) {
    Caller(true, true);
    // The colour is sent by COLOR itself, so TEXT finds it in force and adds nothing.
    EXPECT_EQ(RunTaken("COLOR BRIGHT YELLOW BLUE\nTEXT Hi\n"), "\x1b[0;44;1;33mHi\r\n");
    Restart();
    Caller(true, true);
    // Puts the writer's attribute out of step with the script's colour, so the next visible
    // character has to send the colour first.
    SetAttribute(0x07);
    // An empty DISPLAY moves the cursor and sends no colour.
    EXPECT_EQ(RunTaken("DISPLAY 1 1\nDISPLAY 1 2 x\n"), "\x1b[1;1H\x1b[1;2H\x1b[1;36mx");
}

TEST_F(TextOutputTest, ColourOffSendsNoColoursAndReadsNoWords) {
    Caller(false, true);
    // PINK would be a script error with colour on. Here the words are not even checked, and the
    // valid COLOR at the end changes nothing either.
    EXPECT_EQ(RunTaken("COLOR PINK NOTHING\nTEXT Hi\nCOLOR BRIGHT RED BLACK\n"), "Hi\r\n");
    EXPECT_EQ(engineSettings.currentColour, 0);
}

TEST_F(TextOutputTest, ScriptErrors) {
    struct ErrorCase { const char* line; const char* message; };
    // BRIGHT may only come before the foreground and BLINK only after it, so "RED BLINK" still
    // lacks its background and "BLINK RED" fails at the foreground. A semicolon starts a comment,
    // which leaves DISPLAY_FILE without a name.
    const ErrorCase cases[] = {
        {"COLOR PINK BLACK", "Invalid foreground COLOR."},
        {"COLOR BRIGHT", "Invalid foreground COLOR."},
        {"COLOR", "Invalid foreground COLOR."},
        {"COLOR RED PINK", "Invalid background COLOR."},
        {"COLOR RED BLINK", "Invalid background COLOR."},
        {"COLOR BLINK RED BLACK", "Invalid foreground COLOR."},
        {"INDENT", "A value must be specified with INDENT"},
        {"BEEPS", "ON or OFF must be used with BEEPS."},
        {"BEEPS YES", "Invalid parameter used with BEEPS."},
        {"DISPLAY_FILE", "You must specify a DISPLAY file name."},
        {"DISPLAY_FILE ; no name", "You must specify a DISPLAY file name."},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.line);
        Child r = RunInChild(c.line + std::string("\n"), true, "", [] { engineSettings.colourSwitch = true; });
        EXPECT_EQ(r.exitCode, 1);
        // The message quotes the script line as written, including a comment at its end.
        EXPECT_EQ(r.err, ConsoleError(c.message, c.line));
    }
}

TEST_F(TextOutputTest, BeepsSetsTheBellSwitch) {
    // OFF followed by On shows that the switch can be turned back within one script, in any case
    // of letters.
    const struct { const char* script; bool on; } cases[] = {
        {"BEEPS OFF", false}, {"BEEPS off", false}, {"BEEPS OFF\nBEEPS On", true}, {"BEEPS ON", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Restart();
        Caller(true, true);
        Run(c.script + std::string("\n"));
        EXPECT_EQ(engineSettings.bellSwitch, c.on);
        // Checks the effect as well as the setting: with the switch off, not one byte may reach
        // the caller.
        RingBell();   // the entry editors' bell for a refused key
        EXPECT_EQ(Taken(), c.on ? "\a" : "");
    }
}

TEST_F(TextOutputTest, DelayPausesForTheSeconds) {
    pc::SetVirtualClockForTest(1995, 3, 1, 10, 0, 0);   // the pause in emulated time only
    Caller(true, true);
    uint32_t start = pc::Ticks();
    Run("DELAY 2\n");
    uint32_t two = pc::Ticks() - start;
    // Two seconds are 36.4 ticks, so at least 36 whole ticks must pass; the upper limit leaves
    // room for rounding to ticks.
    EXPECT_GE(two, 36u);   // 2 x 18.2 ticks
    EXPECT_LE(two, 38u);
    start = pc::Ticks();
    // An empty, zero or negative count must not wait. One tick is allowed because the clock may
    // step between the two readings.
    Run("DELAY \"\"\nDELAY 0\nDELAY -3\n");
    EXPECT_LE(pc::Ticks() - start, 1u);
}

TEST_F(TextOutputTest, DisplayFileShowsTheFileItselfAndNoVariant) {
    Caller(true, true);
    WriteFile("NEWS", "line one\r\nline two\r\n");
    // The caller has graphics on, so a search for a variant of NEWS would pick this file, and its
    // text would show up in the output.
    WriteFile("NEWSG", "graphics\r\n");
    std::string got = RunTaken("DISPLAY_FILE " + Path("NEWS") + "\nTEXT after\n");
    EXPECT_NE(got.find("line one\r\nline two\r\n"), std::string::npos) << got;
    EXPECT_EQ(got.find("graphics"), std::string::npos);
    // The last 7 bytes are "after" and its line end, which proves that the script went on after
    // the file.
    EXPECT_EQ(got.substr(got.size() - 7), "after\r\n");
    // A missing file shows nothing and the script goes on.
    EXPECT_EQ(RunTaken("DISPLAY_FILE " + Path("NONE.TXT") + "\nTEXT on\n").find("on\r\n") != std::string::npos, true);
}

// Line ends are decided per file: LF ends the lines of a file without CR;
// in a CR LF file a lone LF is data (ANSI art moves down with it) and is
// sent as it is, without a new line of its own.
TEST_F(TextOutputTest, DisplayFileLineEndsAreDecidedPerFile) {
    Caller(true, true);
    // The file's text and the bytes expected for it. In the first case each LF becomes CR LF; in
    // the second the lone LFs stay as they are, because the file has CRs.
    struct Case { const char* what; std::string file, sent; };
    const Case cases[] = {
        {"LF lines", "ONE\nTWO\n", "ONE\r\nTWO\r\n"},
        {"CR LF lines with a lone LF", "ONE\r\n\nTWO\r\nA\nB\r\n", "ONE\r\n\nTWO\r\nA\nB\r\n"},
    };
    for (const Case& c : cases) {
        WriteFile("ART", c.file);
        std::string got = RunTaken("DISPLAY_FILE " + Path("ART") + "\nTEXT after\n");
        // The colour sequence must follow the file's last byte directly. This shows that no
        // further line end is sent and that TEXT returns to the script's colour.
        EXPECT_NE(got.find(c.sent + "\x1b[1;36mafter"), std::string::npos) << c.what << ": " << got;
    }
}

TEST_F(TextOutputTest, PrintGoesToThePrinter) {
    // The order matters: the variable must be set before LoadSettings reads it, and the printers
    // are reset after that so that they use the new setting.
    setenv("TV_LPT1", Path("lpt1.out").c_str(), 1);
    pc::LoadSettings();
    pc::ResetPrinters();
    Caller(true, true);
    // _FF in either case sends a bare form feed without a line end. Printers 0 and 2 take their
    // text without an error, and it does not reach the file of printer 1.
    std::string got = RunTaken("VAR N C 5 0 0 * Joe\nPRINT 1 \"Name: \" N\nPRINT 1 _ff\nPRINT 0 lost\nPRINT 1 _FF\nPRINT 2 nowhere\n");
    pc::ResetPrinters();   // the job ends, the file is complete
    // The same steps again without the variable, so that later tests do not print into this test's
    // file.
    unsetenv("TV_LPT1");
    pc::LoadSettings();
    pc::ResetPrinters();
    EXPECT_EQ(got, "") << "nothing shows on the screen";
    EXPECT_EQ(ReadFile("lpt1.out"), "Name: Joe\r\n\f\f");
    EXPECT_EQ(std::string(args.statusWord), "") << "the status word is not touched";
}

TEST_F(TextOutputTest, LocalScreenMirrorsTheCaller) {
    Caller(true, true);
    // Script positions count from 1 and the local screen from 0: DISPLAY 3 5 lands on row 2 after
    // four blanks, and GOTORC 10 1 leaves the cursor at row 9, column 0.
    Run("COLOR BRIGHT YELLOW BLUE\nDISPLAY 3 5 Hello\nREPEAT 4 5 = 3\nGOTORC 10 1\n");
    EXPECT_EQ(Row(2), "    Hello");
    // Bright yellow is 14 and blue background adds 16, which makes 0x1E.
    EXPECT_EQ(Attr(2, 4), 0x1E);
    EXPECT_EQ(Row(3), "    ===");
    EXPECT_EQ(LocalCursor().row, 9);
    EXPECT_EQ(LocalCursor().col, 0);
}

}  // namespace
