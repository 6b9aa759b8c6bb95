// Whole runs of the date and time statements: CURDATE, CURTIME, DATEADD,
// DATESUB, DATEADDM, DATESUBM, DATEDIF and ADJTIME.
#include <regex>
#include <string>

#include "tests/engine_runs/data_runs.h"
#include "tests/support/door_process.h"
#include "tests/support/host_files.h"

namespace {

// Runs the date and time statements against a door clock fixed by At, or against dates written
// into the statements. ExpectShown compares exact field text, and Shown hands back the lines where
// a value can only be matched by pattern or within a tolerance.
class DateRunTest : public DataRunTest {
protected:
    // Sets only the environment. ExpectShown fills in args and keys itself, so the clock is all a
    // case group has to bring. The clock runs on from this start, so it settles the date and the
    // first minutes of a run, not the exact second.
    static DoorRunOptions At(const std::string& clock) {
        DoorRunOptions o;
        o.env = {{"TV_CLOCK", clock}};
        return o;
    }
};

TEST_F(DateRunTest, CurdateLayouts) {
    const std::string setup = "VAR D C 40\n";
    auto layout = [](const std::string& args) { return "CURDATE " + args + " D\n"; };
    // Tuesday, 5 January 1993.
    ExpectShown(setup, {
        {layout("0 /"), "D", "Tuesday  January 5, 1993"},
        {layout("1 /"), "D", "Tue  January 5, 1993"},
        {layout("2 /"), "D", "January 5, 1993"},
        {layout("3 /"), "D", "5 Jan 93"},
        {layout("4 /"), "D", "1/5/93"},
        {layout("5 /"), "D", "01/05/93"},
        {layout("6 /"), "D", "5/1/93"},
        {layout("7 /"), "D", "05/01/93"},
        {layout("8 /"), "D", "93/1/5"},
        {layout("9 /"), "D", "93/01/05"},
        {layout("10 /"), "D", "1/5/1993"},
        {layout("11 /"), "D", "01/05/1993"},
        {layout("12 /"), "D", "010593"},
        {layout("13 /"), "D", "930105"},
        {layout("5 -"), "D", "01-05-93"},
        {layout("5 .x"), "D", "01.05.93"},           // the first character of the value
        {layout("5 \"\""), "D", "01/05/93"},         // an empty separator gives "/"
        {layout("-3 /"), "D", "Tuesday  January 5, 1993"},   // below 0: layout 0
        {layout("99 /"), "D", "930105"},             // above 13: layout 13
        {"CURDATE 5 / @EXPDATE@\n", "@EXPDATE@", "01/05/93"},   // a settable system field
    }, At("1993-01-05T10:00:00"));
}

// The short year is the year's last two digits, with its leading zero.
TEST_F(DateRunTest, CurdateShortYearsAfter1999) {
    // 2026 must give 26, so the year is taken modulo 100 and not as years since 1900, which would
    // be 126. Layouts 0 and 11 keep all four digits.
    const std::string setup = "VAR D C 40\n";
    ExpectShown(setup, {
        {"CURDATE 5 / D\n", "D", "12/25/26"},
        {"CURDATE 13 / D\n", "D", "261225"},
        {"CURDATE 3 / D\n", "D", "25 Dec 26"},
        {"CURDATE 0 / D\n", "D", "Friday  December 25, 2026"},
        {"CURDATE 11 / D\n", "D", "12/25/2026"},
    }, At("2026-12-25T10:00:00"));
    // Layouts 4 and 8 leave month and day unpadded, yet the year keeps two digits: 5 January 2005
    // is 1/5/05 in one and 05/1/5 in the other.
    ExpectShown(setup, {
        {"CURDATE 4 / D\n", "D", "1/5/05"},
        {"CURDATE 8 / D\n", "D", "05/1/5"},
        {"CURDATE 12 / D\n", "D", "010505"},
    }, At("2005-01-05T10:00:00"));
    // Year 2000 is the edge of the two-digit rule: the remainder is 0 and must still fill two
    // places.
    ExpectShown(setup, {{"CURDATE 5 / D\n", "D", "01/05/00"}}, At("2000-01-05T10:00:00"));
}

TEST_F(DateRunTest, CurtimeLayouts) {
    // The clocks below start at second 00, so the minute expected stays right for a whole minute
    // of door time.
    const std::string setup = "VAR T C 20\n";
    auto layout = [](int n) { return "CURTIME " + std::to_string(n) + " T\n"; };
    // Just after midnight, hour 0 is shown as 12 by layouts 2 to 4 and as 00 by layout 5. A number
    // above the range, here 9, gives the same text as layout 5.
    ExpectShown(setup, {
        {layout(2), "T", "12:05 AM"},
        {layout(3), "T", "12:05a"},
        {layout(4), "T", "12:05"},
        {layout(5), "T", "00:05"},
        {layout(9), "T", "00:05"},
    }, At("1993-01-05T00:05:00"));
    // Noon is the other edge of the twelve-hour form: hour 12 stays 12 but turns to PM, where a
    // plain subtraction of 12 would show 0.
    ExpectShown(setup, {
        {layout(2), "T", "12:30 PM"},
        {layout(3), "T", "12:30p"},
    }, At("1993-01-05T12:30:00"));
    // Hour 13 becomes 1 without a leading zero in the twelve-hour layouts. Layout 4 has no AM or
    // PM mark, so its 1:07 could be either half of the day.
    ExpectShown(setup, {
        {layout(2), "T", "1:07 PM"},
        {layout(3), "T", "1:07p"},
        {layout(4), "T", "1:07"},
        {layout(5), "T", "13:07"},
    }, At("1993-01-05T13:07:00"));
    // The seconds run on while the door starts.
    std::vector<std::string> shown = Shown(setup + layout(0) + "TEXT \"[\" T \"]\"\n" + layout(1) +
                                           "TEXT \"[\" T \"]\"\n" + layout(-4) + "TEXT \"[\" T \"]\"\n",
                                           At("1993-01-05T09:05:00"));
    // The lines are indexed below, so a run that showed fewer than three must stop the test here.
    ASSERT_EQ(shown.size(), 3u);
    // Layout 0 adds hundredths to the seconds and layout 1 stops at whole seconds. The third line
    // comes from layout -4, which falls back to layout 0. Only hour and minute are pinned down.
    EXPECT_TRUE(std::regex_match(shown[0], std::regex(R"(09:05:\d\d\.\d\d)"))) << shown[0];
    EXPECT_TRUE(std::regex_match(shown[1], std::regex(R"(09:05:\d\d)"))) << shown[1];
    EXPECT_TRUE(std::regex_match(shown[2], std::regex(R"(09:05:\d\d\.\d\d)"))) << shown[2];
}

// The result keeps the separator of the date given, and a negative count turns the direction
// round: DATESUB of -31 from 01/01/93 adds 31 days and gives 02/01/93. Days or months out of range
// carry over, so 02/30/93 is two days past 28 February, 03/02/93. The 32767 case takes the largest
// signed 16-bit count through the turn of the century.
TEST_F(DateRunTest, DateaddAndDatesub) {
    ExpectShown("VAR D C 12\n", {
        {"DATEADD 12/31/92 1 D\n", "D", "01/01/93"},
        {"DATEADD 02/28/92 1 D\n", "D", "02/29/92"},
        {"DATESUB 03/01/93 1 D\n", "D", "02/28/93"},
        {"DATEADD 12-30-04 5 D\n", "D", "01-04-05"},     // the given separator
        {"DATEADD 01.01.93 -1 D\n", "D", "12.31.92"},
        {"DATEADD 01/01/93 365 D\n", "D", "01/01/94"},
        {"DATESUB 01/01/93 -31 D\n", "D", "02/01/93"},
        {"DATEADD 02/30/93 0 D\n", "D", "03/02/93"},      // out of range counts on
        {"DATEADD 13/01/92 0 D\n", "D", "01/01/93"},
        // Past the century the two-digit year goes round.
        {"DATEADD 12/31/99 1 D\n", "D", "01/01/00"},
        {"DATESUB 01/01/00 1 D\n", "D", "12/31/99"},
        {"DATEADD 06/15/99 32767 D\n", "D", "03/01/89"},
        {"DATEADD \"\" 0 D\n", "D", "11/30/99"},          // 00/00/00: a day before 12/01/99
        {"DATEADD 01/01/93 30 @EXPDATE@\n", "@EXPDATE@", "01/31/93"},
    });
}

TEST_F(DateRunTest, DateaddmAndDatesubm) {
    // Spliced into the TEXT statement, this shows the date, a blank and the status together, so a
    // case checks both at once. A bad status does not stop the date from being written.
    const std::string shown = "D \" \" @TV_STAT@";
    // The day is cut to the length of the target month and does not run over as in DATEADD:
    // 01/31/93 plus one month is 02/28/93. *BAD_YEAR* comes when the move starts in year 00 or
    // crosses into it. Month 25 plus 1 is 26, and the carry takes off 12 only once, leaving 14 in
    // the next year and *BAD_MONTH*.
    ExpectShown("VAR D C 12\n", {
        {"DATEADDM 01/31/93 1 D\n", shown, "02/28/93 *OK*"},
        {"DATEADDM 01/31/92 1 D\n", shown, "02/29/92 *OK*"},
        {"DATEADDM 12/15/93 1 D\n", shown, "01/15/94 *OK*"},
        {"DATESUBM 03/15/93 3 D\n", shown, "12/15/92 *OK*"},
        {"DATEADDM 03/31/93 1 D\n", shown, "04/30/93 *OK*"},
        {"DATEADDM 01/15/93 20 D\n", shown, "01/15/94 *OK*"},   // more than 12 counts as 12
        {"DATEADDM 00/15/93 0 D\n", shown, "01/15/93 *OK*"},    // 0 months count as 1
        {"DATEADDM 01/00/93 1 D\n", shown, "02/28/93 *OK*"},    // day 0: the month's last
        {"DATEADDM 01/15/00 1 D\n", shown, "02/15/00 *BAD_YEAR*"},
        {"DATEADDM 12/15/99 1 D\n", shown, "01/15/00 *BAD_YEAR*"},   // two digits still
        {"DATESUBM 01/15/01 1 D\n", shown, "12/15/00 *BAD_YEAR*"},
        {"DATESUBM 01/15/00 1 D\n", shown, "12/15/99 *BAD_YEAR*"},
        {"DATEADDM 25/15/93 1 D\n", shown, "14/15/94 *BAD_MONTH*"},
        {"DATEADDM 02/31/93 12 D\n", shown, "02/28/94 *OK*"},
    });
}

TEST_F(DateRunTest, Datedif) {
    // The result is the second date minus the first, so swapped dates give a negative count; 59 is
    // 31 days of January and 28 of February. The long span is 100 years of 365 days plus 25 leap
    // days, less one, 36524, so year 00 counts as a leap year. The numeric field of width 6 is
    // shown right-aligned in 8 columns.
    ExpectShown("VAR N C 8\nVAR NUM N 6 0\n", {
        {"DATEDIF 01/01/93 03/01/93 N\n", "N", "59"},
        {"DATEDIF 03/01/93 01/01/93 N\n", "N", "-59"},
        {"DATEDIF 02/01/92 03/01/92 N\n", "N", "29"},
        {"DATEDIF 12/31/92 12/31/92 N\n", "N", "0"},
        {"DATEDIF 01/01/00 12/31/99 N\n", "N", "36524"},   // not cut to 16 bits
        {"DATEDIF 01/01/93 03/01/93 NUM\n", "NUM", "      59"},
    });
}

TEST_F(DateRunTest, AdjtimeGoesThroughTheDoorKitsTimeKeeping) {
    // The door writes the minutes left back into the board's drop file; the
    // other runs of this board get the caller's own minutes again.
    struct KeepDropFile {
        // Read before the first run changes the file. The destructor puts the bytes back even when
        // an ASSERT leaves the test early.
        std::string bytes = ReadFile("PCBOARD.SYS");
        ~KeepDropFile() { tvtest::WriteBytes(Path("PCBOARD.SYS"), bytes); }
    } keep;
    ASSERT_FALSE(keep.bytes.empty());
    std::vector<std::string> shown = Shown(
        "TEXT \"[\" @MINLEFT@ \"]\"\n"
        "ADJTIME ADD 10\nTEXT \"[\" @MINLEFT@ \"]\"\n"
        "ADJTIME sub 15\nTEXT \"[\" @MINLEFT@ \"]\"\n"
        "ADJTIME Add 600\nTEXT \"[\" @MINLEFT@ \"]\"\n");   // 600 x 60 does not wrap to a SUB
    ASSERT_EQ(shown.size(), 4u);
    int start = std::stoi(shown[0]);
    // The adjustments add up from the first reading: +10, then -15 gives -5, then +600 gives +595.
    // One minute of slack allows for the clock ticking between two TEXT lines.
    EXPECT_NEAR(std::stoi(shown[1]), start + 10, 1);
    EXPECT_NEAR(std::stoi(shown[2]), start - 5, 1);
    EXPECT_NEAR(std::stoi(shown[3]), start + 595, 1);

    // Time taken away past the limit ends the call at once.
    tvtest::WriteBytes(Path("PCBOARD.SYS"), keep.bytes);
    // This script is cut off before its last line, so the test looks through all the caller's text
    // for what did and did not arrive.
    WriteScript("main.scr", "TEXT before\nADJTIME SUB 1000\nTEXT after\n");
    DoorRunOptions o;
    o.args = {"main.scr", "NOSTOP"};
    DoorRun r = Run(o);
    // Running out of time is an ordinary end with code 0, unlike a script error, which gives 1.
    EXPECT_EQ(r.exitCode, 0);
    std::string plain = tvtest::PlainText(r.caller);
    EXPECT_NE(plain.find("before"), std::string::npos);
    EXPECT_NE(plain.find("Your time for this call is used up."), std::string::npos) << plain;
    EXPECT_EQ(plain.find("after"), std::string::npos) << plain;
}

TEST_F(DateRunTest, ScriptErrors) {
    // An unknown word and a missing word after ADJTIME give the same message. @TV_STAT@ can be
    // shown by TEXT but is refused as a target of DATEDIF, with the message used for an undefined
    // field.
    ExpectScriptErrors({
        {"ADJTIME MORE 5\n", "Invalid ADJTIME command.", "ADJTIME MORE 5"},
        {"ADJTIME\n", "Invalid ADJTIME command.", "ADJTIME"},
        {"CURDATE 5 / NOPE\n", "'NOPE' Field not defined..", "CURDATE 5 / NOPE"},
        {"DATEADD 01/01/93 1 @NOSUCH@\n", "'@NOSUCH@' Field not defined..", "DATEADD 01/01/93 1 @NOSUCH@"},
        {"DATEDIF 01/01/93 01/02/93 @TV_STAT@\n", "'@TV_STAT@' Field not defined..",
         "DATEDIF 01/01/93 01/02/93 @TV_STAT@"},   // fields only
    });
}

}  // namespace
