// Whole runs of tolvane: what a remote ANSI caller receives from the screen
// statements, from the colours the run starts with to the end of the script.
#include <string>

#include "tests/engine_runs/door_run.h"

namespace {

class ScreenRunTest : public DoorRunTest {};

// The run's start: the caller's first colour, then BRIGHT CYAN BLACK.
const std::string kStart = "\x1b[1;33m\x1b[36m";

std::string Padded(const std::string& text, int col) {
    std::string row(80, ' ');
    row.replace(size_t(col), text.size(), text);
    return row;
}

TEST_F(ScreenRunTest, FramedScreenSavedAndRestored) {
    DoorRun r = RunScript(
        "COLOR BRIGHT WHITE BLUE\n"
        "CLEARCRT\n"
        "IMAGE 2 5\n"
        "\"+----+\"\n"
        "\"|    |\"\n"
        "\"+----+\"\n"
        "IMAGE\n"
        "DISPLAYC 10 \"Welcome\"\n"
        "SAVECRT\n"
        "CLEARCRT\n"
        "TEXT other\n"
        "RESTCRT\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string painted;
    for (int row = 0; row < 10; ++row) {
        if (row == 1 || row == 3) painted += Padded("+----+", 4);
        else if (row == 2) painted += Padded("|    |", 4);
        else if (row == 9) painted += Padded("Welcome", 36);
        else painted += std::string(80, ' ');   // blanks on blue are kept: every row is full
    }
    EXPECT_EQ(r.caller, kStart + "\x1b[0;44;1;37m" + "\x1b[2J\x1b[H" +
                            "\x1b[2;5H+----+\x1b[3;5H|    |\x1b[4;5H+----+" + "\x1b[1;1H" +
                            "\x1b[10;37HWelcome" + "\x1b[2J\x1b[H" + "other\r\n" +
                            "\x1b[2J\x1b[H" + painted + "\x1b[10;44H");
}

TEST_F(ScreenRunTest, TextIndentNewlineAndRepeat) {
    DoorRun r = RunScript(
        "VAR NAME C 10 0 0 * Ann\n"
        "INDENT 2\n"
        "TEXT \"Hello, \" NAME\n"
        "NEWLINE 2\n"
        "REPEAT 3 1 = 4\n"
        "COLOR RED BLACK\n"
        "GOTORC 5 1\n"
        "TEXT done\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.caller, kStart + "  Hello, Ann\r\n\r\n\r\n\x1b[3;1H====" + "\x1b[0;31m" + "\x1b[5;1H  done\r\n");
}

}  // namespace
