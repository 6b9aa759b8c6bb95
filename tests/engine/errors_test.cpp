// The error reporter: its console form, the no-stop switch, the error log.
#include <string>

#include "engine/errors.h"
#include "engine/statement_set.h"
#include "engine/statements.h"
#include "platform/clock.h"
#include "tests/engine/engine_fixture.h"

namespace {

class ErrorsTest : public EngineTest {};

TEST_F(ErrorsTest, ErrorLogEntriesAreAppendedByteForByte) {
    // Fixed here before either child starts; both children's entries must show this time, with the
    // year cut to two digits.
    pc::SetClockForTest(1, 1993, 7, 4, 13, 5, 9);
    const std::string log = Path("errors.log");
    Child first = RunInChild("VAR X C 5\nFOO BAR\n", true, log);
    EXPECT_EQ(first.exitCode, 1);
    EXPECT_EQ(ReadFile("errors.log"), "DATE:07-04-93  TIME:13:05:09  LINE:FOO BAR  ERROR:Invalid command: FOO\n");

    // A new process with the same log path: the first entry must survive in front of the second.
    Child second = RunInChild("SET NOPE 1\n", true, log);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(ReadFile("errors.log"),
              "DATE:07-04-93  TIME:13:05:09  LINE:FOO BAR  ERROR:Invalid command: FOO\n"
              "DATE:07-04-93  TIME:13:05:09  LINE:SET NOPE 1  ERROR:'NOPE' Field not defined..\n");
}

TEST_F(ErrorsTest, NoLogWithoutAPathAndNoHarmWhenItCannotBeOpened) {
    Child none = RunInChild("FOO\n", true, "");
    EXPECT_EQ(none.exitCode, 1);
    // The log's directory does not exist, so the open fails; the error must still reach standard
    // error and end with code 1, and no directory may be created.
    Child bad = RunInChild("FOO\n", true, Path("no/such/dir/errors.log"));
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, ConsoleError("Invalid command: FOO", "FOO"));
    EXPECT_FALSE(FileThere("no"));
}

TEST_F(ErrorsTest, WithoutNoStopTheReporterWaitsForAKey) {
    // Standard input is at its end, which counts as the key.
    Child r = RunInChild("FOO\n", false);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, ConsoleError("Invalid command: FOO", "FOO") + "Press any key to return to the BBS...\n");
}

TEST_F(ErrorsTest, TheEndOfTheScriptEndsWithCodeZero) {
    // FOO would end the run with code 1 as an invalid command, so code 0 and no error text show
    // that EXIT stopped before it.
    Child r = RunInChild("VAR X C 5\nEXIT\nFOO\n");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
}

TEST_F(ErrorsTest, LogEntryFormat) {
    pc::SetClockForTest(1, 2004, 12, 30, 23, 59, 1);
    char entry[1200];
    FormatErrorLogEntry(entry, int(sizeof entry), "TEXT \"a b\"", "Some message");
    // The formatter adds no line end; the newline seen in the log file is written outside it.
    EXPECT_STREQ(entry, "DATE:12-30-04  TIME:23:59:01  LINE:TEXT \"a b\"  ERROR:Some message");
}

TEST_F(ErrorsTest, StatementsNotBuiltNameThemselves) {
    // Any row still without its handler: written in lower case, the error
    // names the keyword as the table spells it.
    const StatementEntry* row = nullptr;
    // Without a break the last matching row is kept, and which one it is does not matter.
    for (const StatementEntry& e : kStatementTable)
        if (e.handler == NotBuiltStatement) row = &e;
    if (!row) GTEST_SKIP() << "every statement is built";
    std::string line;
    // Only A to Z are shifted, by 32 to their lower-case codes; other characters in a keyword stay
    // as they are.
    for (const char* p = row->keyword; *p; ++p) line += char(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p);
    line += " x";
    Child r = RunInChild(line + "\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, ConsoleError(std::string("Statement not available in this build: ") + row->keyword, line));
}

}  // namespace
