// ACCEPT: the placed entry on an ANSI screen, driven by the caller's keys.
#include <string>

#include "engine/engine_settings.h"
#include "tests/screen_input/input_fixture.h"

namespace {

const std::string kBell = "\a";

class AcceptTest : public InputTest {};

TEST_F(AcceptTest, DrawsTheValueAndFillsAndPlacesTheCursorBeforeEachKey) {
    Caller(true, true);
    std::string out = Keys("\rXYZ\r", "VAR N C 6 0 3 *\nSET N \"ab\"\nACCEPT 5 10 \"Name: \" N\n");
    // The entry starts where the prompt left the cursor (column 16). The
    // value is shorter than the minimum: its blank third position gets the
    // required fill. Enter on "ab" is refused without a bell.
    std::string draw = At(5, 10) + "Name: " + Sgr(11, 14) + "ab" + Sgr(14, 9) + "...." + At(5, 18) + Sgr(9, 12) + "_";
    std::string keys = At(5, 16) + At(5, 16) + Sgr(12, 14) + "X" + At(5, 17) + "Y" + At(5, 18) + "Z" + At(5, 19);
    EXPECT_EQ(out, draw + keys);   // no new line after a placed entry
    EXPECT_EQ(Value("N"), "XYZ   ");
    EXPECT_EQ(engineSettings.lastEntryLength, 3);
}

TEST_F(AcceptTest, SendsTheCurrentColourBeforeMovingToThePrompt) {
    Caller(true, true);
    std::string out = Keys("\r", "VAR F C 1 0 0 *\nCOLOR GREEN BLACK\nTEXT\nACCEPT 2 3 \"?\" F\n");
    // TEXT leaves the colour as it was; the entry's answer colour changes it.
    std::string afterText = out.substr(out.find("\r\n") + 2);
    EXPECT_EQ(afterText, At(2, 3) + "?" + Sgr(2, 9) + "." + At(2, 4));
}

TEST_F(AcceptTest, EscapeWithTheSwitchOnGivesTheOldValueBack) {
    Caller(false, true);
    std::string script =
        "VAR F C 5 0 0 *\nVAR T C 6 0 0 *\nSET F \"abc\"\nESC_CHK on\nESC_TO out\n"
        "ACCEPT 1 1 \"\" F\nSET T \"stayed\"\nEXIT\n:out\nSET T \"jumped\"\n";
    Keys("xy\x1b", script);
    EXPECT_EQ(Value("F"), "abc");
    EXPECT_EQ(Value("T"), "jumped");
    EXPECT_TRUE(engineSettings.escPressed);
    EXPECT_EQ(engineSettings.lastEntryLength, 0);
}

TEST_F(AcceptTest, EscapeWithTheSwitchOffIsIgnoredWithoutABell) {
    Caller(false, true);
    std::string out = Keys("x\x1b\r", "VAR F C 5 0 0 *\nSET F \"abc\"\nACCEPT 1 1 \"\" F\n");
    EXPECT_EQ(out, At(1, 1) + "abc.." + At(1, 1) + "x" + At(1, 2) + At(1, 2));
    EXPECT_EQ(Value("F"), "xbc  ");
    EXPECT_FALSE(engineSettings.escPressed);
}

TEST_F(AcceptTest, AutoEnterOnTheLastCellAcceptsOnlyWhenLongEnough) {
    Caller(false, true);
    // A blank typed into the last cell leaves the entry too short: the
    // cursor stays there, no bell; the next key replaces it and accepts.
    std::string out = Keys("12 3", "VAR F C 3 0 3 *\nAUTOENTER ON\nACCEPT 1 1 \"\" F\n");
    std::string draw = At(1, 1) + "..." + At(1, 1) + "_" + At(1, 2) + "_" + At(1, 3) + "_";
    EXPECT_EQ(out, draw + At(1, 1) + "1" + At(1, 2) + "2" + At(1, 3) + " " + At(1, 3) + "3");
    EXPECT_EQ(Value("F"), "123");
    EXPECT_EQ(engineSettings.lastEntryLength, 3);
}

TEST_F(AcceptTest, AMaskEndingInFixedCellsRingsAfterTheLastEntryCell) {
    Caller(false, true);
    std::string out = Keys("123\r", "VAR F C 4 0 0 99)]\nACCEPT 1 1 \"\" F\n");
    EXPECT_EQ(out, At(1, 1) + "  )]" + At(1, 1) + "1" + At(1, 2) + "2" + kBell + At(1, 2) + "3" + kBell + At(1, 2));
    EXPECT_EQ(Value("F"), "13)]");
}

TEST_F(AcceptTest, BackspaceClearsInPlaceOnTheLastCellThenMovesLeft) {
    Caller(false, true);
    std::string out = Keys("\bxy\b\b\b\bz\r", "VAR F C 3 0 0 *\nSET F \"abc\"\nACCEPT 1 1 \"\" F\n");
    std::string expect = At(1, 1) + "abc" +
                         At(1, 1) + kBell +                       // on cell 0
                         At(1, 1) + "x" + At(1, 2) + "y" +
                         At(1, 3) + At(1, 3) + "." +              // last cell, not blank: cleared where it stands
                         At(1, 3) + At(1, 2) + "." +              // after a Backspace: moves left
                         At(1, 2) + At(1, 1) + "." +
                         At(1, 1) + kBell +
                         At(1, 1) + "z" + At(1, 2);
    EXPECT_EQ(out, expect);
    EXPECT_EQ(Value("F"), "z  ");
    EXPECT_EQ(engineSettings.lastEntryLength, 1);
}

TEST_F(AcceptTest, BackspaceWithOnlyFixedCellsToTheLeftRingsAndClears) {
    Caller(false, true);
    std::string out = Keys("\b\b\r", "VAR F C 2 0 0 (9\nSET F \"x5\"\nACCEPT 1 1 \"\" F\n");
    // The first Backspace clears the last cell where it stands; the second
    // finds only the fixed "(" to its left.
    std::string expect = At(1, 1) + "(5" + At(1, 2) + At(1, 2) + "." + At(1, 2) + kBell + At(1, 2) + "." + At(1, 2);
    EXPECT_EQ(out, expect);
    EXPECT_EQ(Value("F"), "( ");
}

TEST_F(AcceptTest, ClearedCellsShowTheRequiredFillWithinTheMinimum) {
    Caller(false, true);
    std::string out = Keys("ab\bc\r", "VAR F C 2 0 2 *\nACCEPT 1 1 \"\" F\n");
    EXPECT_EQ(out, At(1, 1) + ".." + At(1, 1) + "_" + At(1, 2) + "_" + At(1, 1) + "a" + At(1, 2) + "b" + At(1, 2) +
                       At(1, 2) + "_" + At(1, 2) + "c" + At(1, 2));
    EXPECT_EQ(Value("F"), "ac");
}

TEST_F(AcceptTest, PasswordCellsNeverShowTheValue) {
    Caller(false, true);
    std::string out = Keys("k\r", "VAR F C 3 0 0 P\nSET F \"pw\"\nACCEPT 1 1 \"\" F\n");
    EXPECT_EQ(out, At(1, 1) + "..." + At(1, 1) + "." + At(1, 2));
    EXPECT_EQ(Value("F"), "kw ");
}

TEST_F(AcceptTest, WithoutAnsiItIsThePromptWithItsNewLine) {
    std::string script = "VAR F C 5 0 2 (99)\nSET F \"7\"\n";
    Caller(true, false);
    std::string prompt = Keys("12\b3\r", script + "PROMPT \"Q: \" F\n");
    std::string promptValue = Value("F");
    Again();
    Caller(true, false);
    std::string accept = Keys("12\b3\r", script + "ACCEPT 3 4 \"Q: \" F\n");
    EXPECT_EQ(accept, prompt);
    EXPECT_EQ(Value("F"), promptValue);
    EXPECT_EQ(accept.substr(accept.size() - 2), "\r\n");
}

TEST_F(AcceptTest, AllFixedCellsEndTheRun) {
    Caller(false, true);
    Child c = RunInChild("VAR F C 3 0 0 ---\nACCEPT 1 1 \"\" F\n");
    EXPECT_EQ(c.exitCode, 1);
    EXPECT_EQ(c.err, ConsoleError("No displayable characters in field", "ACCEPT 1 1 \"\" F"));
    c = RunInChild("ACCEPT 1 1 \"\" NOPE\n");
    EXPECT_EQ(c.err, ConsoleError("'NOPE' Field not defined..", "ACCEPT 1 1 \"\" NOPE"));
}

}  // namespace
