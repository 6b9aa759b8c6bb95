// The birthday list: the coming week's birthdays from BIRTHDAY.TXT, and the
// caller's own birthday added to it.
#include "tests/examples/example_run.h"
#include "tests/support/host_files.h"

namespace {

// Each test sets up BIRTHDAY.TXT itself, runs birthdays.scr on it, then checks the screen text
// and, where a list exists, the file's bytes.
class BirthdaysTest : public ExampleTest {
protected:
    static void WriteList(const std::string& bytes) { tvtest::WriteBytes(Path("BIRTHDAY.TXT"), bytes); }
};

// Entries are deliberately out of date order, below a comment line that must not be shown as a
// birthday. Seen from 07/01, 07/09 is eight days off and 06/20 has passed, so neither belongs to
// the week.
const char kList[] =
    "; MM/DD NAME - the board's birthday list\r\n"
    "07/01 ANN SMITH\r\n"
    "07/05 BOB JONES\r\n"
    "12/25 CAROL KING\r\n"
    "06/20 DAN BROWN\r\n"
    "07/09 EVE ADAMS\r\n"
    "01/02 FRAN LEE\r\n";

TEST_F(BirthdaysTest, ShowsTheWeekAndAddsTheCaller) {
    WriteList(kList);
    // The fixed clock makes the weekday and day counts predictable: 07/05 minus 07/01 gives "in 4
    // days".
    const std::map<std::string, std::string> july = {{"TV_CLOCK", "1993-07-01T12:00:00"}};
    ExampleRun r = Run("birthdays.scr", {
        {"Your birthday (MM/DD), Enter to skip: ", "0230\r"},
        {"02/30 is no date; once more, please.", ""},
        {"Your birthday (MM/DD), Enter to skip: ", "0704\r"},
    }, july);
    EXPECT_EQ(r.exitCode, 0) << r.plain;
    EXPECT_EQ(r.stepsDone, 3u) << r.plain;
    EXPECT_NE(r.plain.find("Today is Thursday  July 1, 1993."), std::string::npos) << r.plain;
    // The blank line closing the expected text proves that nothing follows BOB JONES in the list.
    EXPECT_NE(r.plain.find("Birthdays in the coming week:\r\n"
                           "  07/01  ANN SMITH - today, happy birthday!\r\n"
                           "  07/05  BOB JONES - in 4 days\r\n"
                           "\r\n"),
              std::string::npos) << r.plain;
    EXPECT_NE(r.plain.find("Thank you, John; the board will remember 07/04."), std::string::npos) << r.plain;
    // Comparing the whole file shows that the refused 02/30 left no trace and that 0704 was stored
    // with its slash.
    EXPECT_EQ(ReadFile("BIRTHDAY.TXT"), std::string(kList) + "07/04 JOHN DOE\r\n");

    // The next call: the caller is on the list, and among the week's birthdays.
    r = Run("birthdays.scr", {}, july);
    // This run depends on the file the first one left; calling WriteList in between would remove
    // JOHN DOE.
    EXPECT_EQ(r.exitCode, 0) << r.plain;
    EXPECT_NE(r.plain.find("  07/04  JOHN DOE - in 3 days\r\n"), std::string::npos) << r.plain;
    EXPECT_NE(r.plain.find("You are on the list, John."), std::string::npos) << r.plain;
    EXPECT_EQ(r.plain.find("Your birthday"), std::string::npos) << r.plain;
}

// From 12/30, 01/02 is three days ahead across the year's end, while 12/25 is already past.
TEST_F(BirthdaysTest, TheWeekRunsIntoTheNextYear) {
    WriteList(kList);
    ExampleRun r = Run("birthdays.scr", {{"Your birthday (MM/DD), Enter to skip: ", "\r"}},
                       {{"TV_CLOCK", "1993-12-30T09:00:00"}});
    EXPECT_EQ(r.exitCode, 0) << r.plain;
    EXPECT_NE(r.plain.find("Birthdays in the coming week:\r\n"
                           "  01/02  FRAN LEE - in 3 days\r\n"
                           "\r\n"),
              std::string::npos) << r.plain;
    EXPECT_NE(r.plain.find("Maybe next time."), std::string::npos) << r.plain;
    // Skipping with Enter must leave the list byte for byte as it was.
    EXPECT_EQ(ReadFile("BIRTHDAY.TXT"), kList);
}

TEST_F(BirthdaysTest, WithoutAListTheScriptSaysSo) {
    // A list left in place would hide the missing-file case.
    RemoveFile("BIRTHDAY.TXT");
    ExampleRun r = Run("birthdays.scr", {});
    EXPECT_EQ(r.exitCode, 0) << r.plain;
    EXPECT_NE(r.plain.find("The sysop has not started the birthday list yet."), std::string::npos) << r.plain;
}

}  // namespace
