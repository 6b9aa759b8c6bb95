// PROMPT: the line prompt, driven by the caller's keys on the loopback line.
#include <string>

#include "engine/engine_settings.h"
#include "tests/screen_input/input_fixture.h"

namespace {

const std::string kBell = "\a";
std::string Left(int n) { return "\x1b[" + std::to_string(n) + "D"; }
const std::string kErase = Left(1) + " " + Left(1);

class PromptTest : public InputTest {};

TEST_F(PromptTest, DrawsTheCellsInTheirColoursAndStepsOverFixedCells) {
    Caller(true, true);
    std::string out = Keys("5551234567\r", "VAR PH C 13 0 4 (999)999-9999\nPROMPT \"Phone: \" PH\n");
    // Current colour 11, answer 14, required 12 (positions 1 to 4), optional 9;
    // a colour goes out only where it changes.
    std::string cells = Sgr(11, 14) + "(" + Sgr(14, 12) + "___" + Sgr(12, 14) + ")" + Sgr(14, 9) + "..." +
                        Sgr(9, 14) + "-" + Sgr(14, 9) + "....";
    std::string typed = "555)123-4567";   // fixed cells written again to step over them
    EXPECT_EQ(out, "Phone: " + cells + Left(13) + Sgr(9, 14) + "(" + typed + "\r\n");
    EXPECT_EQ(Value("PH"), "(555)123-4567");
    EXPECT_EQ(engineSettings.lastEntryLength, 13);
}

struct ValueCase {
    const char* var;          // the VAR line of field F
    const char* keys;         // the caller's keys
    const char* value;        // F after the entry
    int lastLength;           // the last entry length
};

const ValueCase kValueCases[] = {
    // Fixed cells are part of the stored value, also in a short entry.
    {"VAR F C 13 0 0 (999)999-9999", "5551234567\r", "(555)123-4567", 13},
    {"VAR F C 13 0 0 (999)999-9999", "555\r", "(555)   -    ", 9},
    {"VAR F C 8 0 0 99/99/99", "123199\r", "12/31/99", 8},
    {"VAR F C 8 0 0 99/99/99", "1x2a3\r", "12/3 /  ", 6},   // refused keys are not stored
    {"VAR F C 5 0 0 A", "ab c\r", "AB C ", 4},
    {"VAR F C 5 0 0 a", "XY\r", "xy   ", 2},
    {"VAR F C 4 0 0 H", "0fgA\r", "0FA ", 3},
    {"VAR F C 1 0 1 Y", "xy\r", "Y", 1},
    {"VAR F C 1 0 0 <YN>", "yN\r", "N", 1},               // a set cell: letter case counts
    {"VAR F C 4 0 0 P", "ab\r", "ab  ", 2},
    {"VAR F C 4 0 3 *", "ab\rc\r", "abc ", 3},            // too short: Enter is refused
    {"VAR F C 4 0 0 *", "abc\b\bx\r", "ax  ", 2},
    {"VAR F C 4 0 0 *", "\r", "    ", 0},
    // A numeric field starts with its value "   0.00" in the cells; the
    // entry is stored by the store rule (the number ends at the blank).
    {"VAR F N 5 2 0 9", "12\r", "  12.00", 7},
};

TEST_F(PromptTest, StoresTheCellsAsTheFieldsValue) {
    for (const ValueCase& c : kValueCases) {
        SCOPED_TRACE(std::string(c.var) + " keys " + c.keys);
        Again();
        Caller(false, true);
        Keys(c.keys, std::string(c.var) + "\nPROMPT \"? \" F\n");
        EXPECT_EQ(Value("F"), c.value);
        EXPECT_EQ(engineSettings.lastEntryLength, c.lastLength);
        EXPECT_FALSE(engineSettings.escPressed);
    }
}

TEST_F(PromptTest, TheCellsStartWithTheFieldsValue) {
    Caller(false, true);
    std::string out = Keys("\bX\r", "VAR F C 5 0 0 A\nSET F \"ab\"\nPROMPT \"\" F\n");
    // Backspace on the first entry cell rings; typing replaces.
    EXPECT_EQ(out, "ab..." + Left(5) + kBell + "X\r\n");
    EXPECT_EQ(Value("F"), "Xb   ");
    EXPECT_EQ(engineSettings.lastEntryLength, 2);
}

TEST_F(PromptTest, ShowsPasswordCellsAsDots) {
    Caller(false, true);
    std::string out = Keys("ab\r", "VAR F C 3 0 0 P\nSET F \"xy\"\nPROMPT \"\" F\n");
    // The old value is hidden too.
    EXPECT_EQ(out, ".." + std::string(".") + Left(3) + ".." + "\r\n");
    EXPECT_EQ(Value("F"), "ab ");
}

TEST_F(PromptTest, RefusedKeysAndExtendedKeysRingTheBellUnlessBeepsAreOff) {
    Caller(false, true);
    // NUL H is the caller's extended Up key (1072): no cell takes it.
    std::string out = Keys(std::string("x\0H1\r", 5), "VAR F C 2 0 0 9\nPROMPT \"\" F\n");
    EXPECT_EQ(out, ".." + Left(2) + kBell + kBell + "1\r\n");
    EXPECT_EQ(Value("F"), "1 ");
    Again();
    Caller(false, true);
    engineSettings.bellSwitch = false;
    out = Keys("x1\r", "VAR F C 2 0 0 9\nPROMPT \"\" F\n");
    EXPECT_EQ(out, ".." + Left(2) + "1\r\n");
}

TEST_F(PromptTest, AutoEnterAcceptsAtTheMinimumLengthAndRingsBefore) {
    Caller(false, true);
    // The fourth key is left for the next statement.
    std::string out = Keys("abcd\r", "VAR F C 5 0 3 *\nVAR G C 2 0 0 *\nAUTOENTER on\nPROMPT \"\" F\nAUTOENTER off\nPROMPT \"\" G\n");
    EXPECT_EQ(out.substr(0, out.find("\r\n") + 2), "___.." + Left(5) + "a" + kBell + "b" + kBell + "c\r\n");
    EXPECT_EQ(Value("F"), "abc  ");
    EXPECT_EQ(Value("G"), "d ");
    EXPECT_EQ(engineSettings.lastEntryLength, 1);
}

TEST_F(PromptTest, AutoEnterChecksAfterBackspaceAndAcceptsAtOnceWithoutAMinimum) {
    Caller(false, true);
    std::string out = Keys("a\bbc", "VAR F C 3 0 2 *\nAUTOENTER ON\nPROMPT \"\" F\n");
    EXPECT_EQ(out, "__." + Left(3) + "a" + kBell + kErase + kBell + "b" + kBell + "c\r\n");
    EXPECT_EQ(Value("F"), "bc ");
    Again();
    Caller(false, true);
    Keys("ab\r", "VAR F C 3 0 0 *\nVAR G C 3 0 0 *\nAUTOENTER ON\nPROMPT \"\" F\nAUTOENTER OFF\nPROMPT \"\" G\n");
    EXPECT_EQ(Value("F"), "a  ");
    EXPECT_EQ(Value("G"), "b  ");
}

TEST_F(PromptTest, BackspaceErasesFixedCellsOnTheWayButKeepsThem) {
    Caller(false, true);
    std::string out = Keys("123\b\b9\r", "VAR F C 5 0 0 99-99\nPROMPT \"\" F\n");
    // After "12-3": back over 3, then over "-" and 2 (the fixed cell stays
    // in the value but is erased on the screen).
    EXPECT_EQ(out, "..-.." + Left(5) + "12-3" + kErase + kErase + kErase + "9-" + "\r\n");
    EXPECT_EQ(Value("F"), "19-  ");
    // On the first entry cell the bell rings.
    Again();
    Caller(false, true);
    out = Keys("\b1\r", "VAR F C 3 0 0 (99\nPROMPT \"\" F\n");
    EXPECT_EQ(out, "(.." + Left(3) + "(" + kBell + "1\r\n");
}

TEST_F(PromptTest, AMaskEndingInFixedCellsReplacesTheLastEntryCell) {
    Caller(false, true);
    std::string out = Keys("123\r", "VAR F C 4 0 0 99)]\nPROMPT \"\" F\n");
    // The fixed cells stay as first drawn; the cursor waits after the last
    // entry cell and a further key replaces it.
    EXPECT_EQ(out, "..)]" + Left(4) + "12" + kErase + "3" + "\r\n");
    EXPECT_EQ(Value("F"), "13)]");
    EXPECT_EQ(engineSettings.lastEntryLength, 4);
}

TEST_F(PromptTest, EscapeWithTheSwitchOffRingsAndEditingGoesOn) {
    Caller(false, true);
    std::string out = Keys("a\x1b" "b\r", "VAR F C 3 0 0 *\nPROMPT \"\" F\n");
    EXPECT_EQ(out, "..." + Left(3) + "a" + kBell + "b\r\n");
    EXPECT_EQ(Value("F"), "ab ");
    EXPECT_FALSE(engineSettings.escPressed);
}

TEST_F(PromptTest, EscapeWithTheSwitchOnEndsTheEntryAndFollowsTheLabel) {
    Caller(false, true);
    std::string script =
        "VAR F C 6 0 0 99-999\nVAR T C 10 0 0 *\nSET F \"12\"\nESC_CHK ON\nESC_TO gone\n"
        "PROMPT \"\" F\nSET T \"stayed\"\nEXIT\n:gone\nSET T \"jumped\"\n";
    std::string out = Keys("9\x1b", script);
    // The value is as the entry made it: the field's length, fixed cells in.
    EXPECT_EQ(Value("F"), "12-   ");
    EXPECT_EQ(Value("T"), "jumped");
    EXPECT_TRUE(engineSettings.escPressed);
    EXPECT_EQ(engineSettings.lastEntryLength, 0);
    EXPECT_EQ(out, "12-..." + Left(6) + "9\r\n");   // the new line is still written
    // Without a label the script goes on, and @ESC_PRESSED@ tells it.
    Again();
    Caller(false, true);
    Keys("\x1b", "VAR F C 2 0 0 *\nVAR E C 1 0 0 *\nESC_CHK ON\nPROMPT \"\" F\nSET E @ESC_PRESSED@\n");
    EXPECT_EQ(Value("E"), "1");
}

TEST_F(PromptTest, NullEntryJumpsAfterAnEmptyEntry) {
    Caller(false, true);
    std::string script = "VAR F C 4 0 0 *\nVAR T C 5 0 0 *\nPROMPT \"\" F\nNULL_ENTRY empty\nSET T \"typed\"\nEXIT\n:empty\nSET T \"empty\"\n";
    Keys("\r", script);
    EXPECT_EQ(Value("T"), "empty");
    Again();
    Caller(false, true);
    Keys("x\r", script);
    EXPECT_EQ(Value("T"), "typed");
}

TEST_F(PromptTest, PromptTextIsAValueArgument) {
    Caller(false, true);
    std::string out = Keys("\r", "VAR Q C 10 0 0 * Your:\nVAR F C 1 0 0 *\nPROMPT Q F\n");
    EXPECT_EQ(out, "Your:." + Left(1) + "\r\n");
}

TEST_F(PromptTest, AFieldThatDoesNotExistEndsTheRun) {
    Child c = RunInChild("PROMPT \"Name\" NOSUCH\n");
    EXPECT_EQ(c.exitCode, 1);
    EXPECT_EQ(c.err, ConsoleError("'NOSUCH' Field not defined..", "PROMPT \"Name\" NOSUCH"));
}

}  // namespace
