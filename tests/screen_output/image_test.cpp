// IMAGE blocks: lines painted below one another, then the cursor goes back.
#include <string>

#include "door/video/local_video.h"
#include "tests/screen_output/screen_fixture.h"

namespace {

class ImageTest : public ScreenTest {};

const char kBlock[] =
    "VAR N C 5 0 0 * Joe\n"
    "GOTORC 20 1\n"
    "IMAGE 3 10\n"
    "\"  /\\  \"\n"
    ":SKIPPED\n"
    "ab cd\n"
    "\"\"\n"
    "\"Name: \" N\n"
    "image\n"
    "TEXT after\n";

TEST_F(ImageTest, WithAnsiTheLinesArePaintedAndTheCursorComesBack) {
    Caller(true, true);
    EXPECT_EQ(RunTaken(kBlock), std::string("\x1b[20;1H") +
                                    "\x1b[3;10H  /\\  " +       // quoted: its blanks are kept
                                    "\x1b[4;10Habcd" +          // the label line is passed over
                                    "\x1b[5;10H" +              // an empty line only moves
                                    "\x1b[6;10HName: Joe" +
                                    "\x1b[20;1H" + "after\r\n");
    EXPECT_EQ(Row(2), "           /\\");
    EXPECT_EQ(Row(5), "         Name: Joe");
}

TEST_F(ImageTest, WithoutAnsiTheBlockIsPassedOver) {
    Caller(true, false);
    EXPECT_EQ(RunTaken(kBlock), "\x1b[20;1Hafter\r\n");
}

TEST_F(ImageTest, TheScriptEndingInsideTheBlockEndsTheRun) {
    for (bool ansi : {true, false}) {
        SCOPED_TRACE(ansi);
        Restart();
        Caller(true, ansi);
        EXPECT_EQ(RunTaken("IMAGE 1 1\nabc\n"), ansi ? "\x1b[1;1Habc" : "");
    }
}

}  // namespace
