// GETMSG: the text window over a record layout's fields, driven by the
// caller's keys; checked on the fields and on the local screen.
#include <string>
#include <vector>

#include "door/video/local_video.h"
#include "tests/screen_input/input_fixture.h"

namespace {

const std::string kBox(1, char(196));
std::string Boxes(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += kBox;
    return s;
}
std::string Blanks(int n) { return std::string(size_t(n), ' '); }

class TextWindowTest : public InputTest {
protected:
    // Fields L1..Ln of length len with the given values, a layout MSG of
    // them, and GETMSG over it at row 3, column 5.
    static std::string Script(const std::vector<std::string>& values, int len, int lines, int width) {
        std::string s;
        for (size_t i = 0; i < values.size(); ++i)
            s += "VAR L" + std::to_string(i + 1) + " C " + std::to_string(len) + " 0 0 * " + "\"" + values[i] + "\"\n";
        s += "FORMAT MSG\n";
        for (size_t i = 0; i < values.size(); ++i) s += "L" + std::to_string(i + 1) + "\n";
        s += "FORMAT\nGETMSG MSG 3 5 " + std::to_string(lines) + " " + std::to_string(width) + "\n";
        return s;
    }
    std::string Line(int i) const { return Value(("L" + std::to_string(i)).c_str()); }
    // A field's value less its trailing blanks.
    std::string Text(int i) const {
        std::string s = Line(i);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
};

TEST_F(TextWindowTest, DrawsFrameNumbersAndLinesAndStoresThemBackOnEscape) {
    Caller(false, true);
    CursorPos before = LocalCursor();
    std::string script = "VAR A C 15 0 0 * abcdefghijklmno\nVAR B C 5 0 0 * xy\nVAR C C 10 0 0 *\n"
                         "FORMAT MSG\nA\nB\nC\nFORMAT\nGETMSG MSG 3 5 2 10\n";
    Keys("\x1b", script);
    // The frame starts three columns left of the text; the tag sits at
    // column right - 12; only two of the three lines show.
    EXPECT_EQ(Row(1), " " + Boxes(13));
    EXPECT_EQ(Row(2), "  1:abcdefghij");
    EXPECT_EQ(Row(3), "  2:xy");
    EXPECT_EQ(Row(4), " [Ins=OFF]" + Boxes(4));
    EXPECT_EQ(Row(5), "");
    // Each field gets min(its length, width) characters, blanks included.
    EXPECT_EQ(Value("A"), "abcdefghij");
    EXPECT_EQ(Value("B"), "xy   ");
    EXPECT_EQ(Value("C"), Blanks(10));
    CursorPos after = LocalCursor();
    EXPECT_EQ(after.row, before.row);
    EXPECT_EQ(after.col, before.col);
}

TEST_F(TextWindowTest, SendsTheFrameWithWriteAtAndTheLinesRaw) {
    Caller(false, false);   // cursor positions go out whatever the ANSI indication
    std::string out = Keys("\x1b", "VAR A C 4 0 0 * hi\nFORMAT M\nA\nFORMAT\nGETMSG M 2 4 1 4\n");
    std::string expect = At(1, 1) + Boxes(7) + At(3, 1) + Boxes(7) + At(3, -5) + "[Ins=OFF]" + At(2, 1) + " 1:" +
                         At(2, 4) + "    " + At(2, 4) + "hi  " + At(2, 4) + At(1, 1);
    EXPECT_EQ(out, expect);
}

struct EditCase {
    const char* name;
    std::vector<std::string> values;   // L1..L3 before, length 10 each
    std::string keys;                  // before the closing Escape
    std::vector<std::string> after;    // L1..L3 after, trailing blanks dropped
};

const std::vector<EditCase> kEditCases = {
    {"typing overwrites", {"abcd", "", ""}, "XY", {"XYcd", "", ""}},
    {"right then type", {"ab", "", ""}, std::string("\x04X"), {"aX", "", ""}},
    {"the caller's extended Right key", {"ab", "", ""}, std::string("\0MX", 3), {"aX", "", ""}},
    {"the caller's ANSI Down key", {"ab", "cd", ""}, "\x1b[BX", {"ab", "Xd", ""}},
    {"left stops at the left column", {"ab", "", ""}, "\x13X", {"Xb", "", ""}},
    {"end of line", {"ab", "", ""}, "\x10X", {"ab       X", "", ""}},
    {"right stops at the right column", {"ab", "", ""}, std::string(12, '\x04') + "X", {"ab       X", "", ""}},
    {"home after end", {"ab", "", ""}, "\x10\x17X", {"Xb", "", ""}},
    {"Ctrl+G deletes under the cursor", {"abcd", "", ""}, "\x04\x07", {"acd", "", ""}},
    {"Backspace deletes left", {"abcd", "", ""}, "\x04\x04\x08", {"acd", "", ""}},
    {"Backspace at the top left does nothing", {"abcd", "", ""}, "\x08", {"abcd", "", ""}},
    {"Backspace at the left column goes to the line above's end", {"ab", "cd", ""}, "\x18\x08X", {"ab       X", "cd", ""}},
    {"Enter goes down to the left column", {"ab", "cd", "ef"}, "\x04\rX", {"ab", "Xd", "ef"}},
    {"Enter on the last line does nothing", {"ab", "cd", "ef"}, "\r\r\r\rX", {"ab", "cd", "Xf"}},
    {"up from the top row stays", {"ab", "cd", ""}, "\x05X", {"Xb", "cd", ""}},
    {"Ctrl+N opens a line below", {"ab", "cd", "ef"}, "\x0e", {"ab", "", "cd"}},
    {"Ctrl+N on the bottom row does nothing", {"ab", "cd", "ef"}, "\x18\x18\x0e", {"ab", "cd", "ef"}},
    {"Ctrl+Y deletes the line", {"ab", "cd", "ef"}, "\x19", {"cd", "ef", ""}},
    {"Ctrl+Y on the last line only blanks it", {"ab", "cd", "ef"}, "\x18\x18\x19", {"ab", "cd", ""}},
    {"other control keys do nothing", {"ab", "", ""}, "\x01\x09\x0b\x7f", {"ab", "", ""}},
    {"insert moves the rest of the line", {"abc def", "", ""}, "\x16X", {"Xabc def", "", ""}},
    {"insert switched off again", {"abc", "", ""}, "\x16\x16X", {"Xbc", "", ""}},
    {"the caller's extended Ins key", {"abc", "", ""}, std::string("\0RX", 3), {"Xabc", "", ""}},
};

TEST_F(TextWindowTest, EditingKeys) {
    for (const EditCase& c : kEditCases) {
        SCOPED_TRACE(c.name);
        Again();
        Caller(false, true);
        Keys(c.keys + "\x1b", Script(c.values, 10, 3, 10));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Text(i + 1), c.after[size_t(i)]) << "line " << i + 1;
    }
}

const std::vector<EditCase> kWrapCases = {
    // The word that reaches the overflow column moves to the next line.
    {"a word wraps", {"", "", ""}, "hello world!", {"hello", "world!", ""}},
    {"a line with no blank breaks at the edge", {"", "", ""}, "abcdefghijkl", {"abcdefghij", "kl", ""}},
    // A word moved in front of text keeps a blank before it.
    {"wrapping in front of text", {"", "next", ""}, "hello world", {"hello", "world next", ""}},
    // Insert into a full line pushes its last word down.
    {"insert into a full line", {"aaaa bbbbb", "", ""}, "\x16X", {"Xaaaa", "bbbbb", ""}},
    {"insert runs through the paragraph", {"aaaa bbbbb", "cc dd", ""}, "\x16X", {"Xaaaa", "bbbbb cc", "dd"}},
    // Ctrl+B: runs of blanks become one and the words fill the width again.
    {"Ctrl+B collapses and rewraps", {"aa  bb", "cc   dd", ""}, "\x02", {"aa bb cc", "dd", ""}},
    {"Ctrl+B joins lines ending in blanks", {"one", "two", "three"}, "\x02", {"one two", "three", ""}},
    {"Ctrl+B from a blank inside the line", {"ab   cd", "ef", ""}, "\x04\x04\x04\x02", {"ab cd ef", "", ""}},
    {"Ctrl+B from inside a word", {"abcd   ef", "gh", ""}, "\x04\x04\x02", {"abcd ef gh", "", ""}},
};

TEST_F(TextWindowTest, WordWrapInsertAndReformat) {
    for (const EditCase& c : kWrapCases) {
        SCOPED_TRACE(c.name);
        Again();
        Caller(false, true);
        Keys(c.keys + "\x1b", Script(c.values, 10, 3, 10));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Text(i + 1), c.after[size_t(i)]) << "line " << i + 1;
    }
}

TEST_F(TextWindowTest, TheCursorFollowsAWrappedWord) {
    Caller(false, true);
    // After the wrap the cursor stands after "world" on the second line.
    Keys("hello world!\x1b", Script({"", "", ""}, 10, 3, 10));
    EXPECT_EQ(Row(2), "  1:hello");
    EXPECT_EQ(Row(3), "  2:world!");
    EXPECT_EQ(Text(2), "world!");
}

TEST_F(TextWindowTest, TheTagShowsTheInsertSwitch) {
    Caller(false, true);
    Keys("\x16\x1b", Script({"", ""}, 10, 2, 16));
    EXPECT_EQ(Row(4), " " + Boxes(6) + "[Ins=ON]" + Boxes(5));
    Again();
    Caller(false, true);
    Keys("\x16\x16\x1b", Script({"", ""}, 10, 2, 16));
    EXPECT_EQ(Row(4), " " + Boxes(6) + "[Ins=OFF]" + Boxes(4));
}

TEST_F(TextWindowTest, MoreLinesThanTheWindowScrollWithTheirNumbers) {
    Caller(false, true);
    std::vector<std::string> five = {"one", "two", "three", "four", "five"};
    // With two rows, moving down from the top row already scrolls.
    Keys("\x18X\x1b", Script(five, 10, 2, 10));
    EXPECT_EQ(Row(2), "  2:Xwo");
    EXPECT_EQ(Row(3), "  3:three");
    EXPECT_EQ(Text(2), "Xwo");

    // Page down shows the last two lines; page up goes back by two.
    Again();
    Caller(false, true);
    Keys("\x03X\x1b", Script(five, 10, 2, 10));
    EXPECT_EQ(Row(2), "  3:Xhree");
    EXPECT_EQ(Row(3), "  4:four");
    Again();
    Caller(false, true);
    Keys("\x03\x03X\x1b", Script(five, 10, 2, 10));
    EXPECT_EQ(Row(2), "  4:Xour");
    EXPECT_EQ(Row(3), "  5:five");
    Again();
    Caller(false, true);
    Keys("\x03\x03\x12\x12X\x1b", Script(five, 10, 2, 10));
    EXPECT_EQ(Row(2), "  1:Xne");
    Again();
    Caller(false, true);
    // Typing on the bottom row into a wrap scrolls the view with the cursor.
    Keys("\x18\x18\x18" "abcde fghijk\x1b", Script({"", "", "", "", "", ""}, 10, 3, 10));
    EXPECT_EQ(Text(4), "abcde");
    EXPECT_EQ(Text(5), "fghijk");
    EXPECT_EQ(Row(2), "  4:abcde");
    EXPECT_EQ(Row(3), "  5:fghijk");
    EXPECT_EQ(Row(4), "  6:");
}

TEST_F(TextWindowTest, ALayoutThatDoesNotExistEndsTheRun) {
    Caller(false, true);
    Child c = RunInChild("VAR A C 5 0 0 *\nFORMAT Msg\nA\nFORMAT\nGETMSG MSG 1 5 1 10\n");
    EXPECT_EQ(c.exitCode, 1);
    EXPECT_EQ(c.err, ConsoleError("'MSG' Format not defined.", "GETMSG MSG 1 5 1 10"));
}

}  // namespace
