// Whole runs of tolvane that end in a script error or by the command line:
// what the caller sees, the key wait and NOSTOP, the TVERRLOG entries and
// the exit codes.
#include <cstdio>
#include <regex>
#include <string>

#include "engine/statement_set.h"
#include "tests/engine_runs/door_run.h"

namespace {

class ErrorRunTest : public DoorRunTest {};

TEST_F(ErrorRunTest, ScriptErrorsReachTheCallerAndEndWithCodeOne) {
    WriteScript("self.scr", "INCLUDE self.scr\n");
    std::string deep = "GOSUB L1\n";
    for (int i = 1; i <= 18; ++i) deep += ":L" + std::to_string(i) + "\nGOSUB L" + std::to_string(i + 1) + "\n";
    deep += ":L19\nRETURN\n";
    struct Case {
        std::string script;
        std::string message;
        std::string line;
    };
    const Case cases[] = {
        {"VAR X C 5\nFOO BAR\n", "Invalid command: FOO", "FOO BAR"},
        {"txet Hello\n", "Invalid command: TXET", "txet Hello"},
        {"\t; only a note\n", "Invalid command: ", "\t; only a note"},
        {deep, "GOSUB underflow", "GOSUB L18"},
        {"RETURN\n", "GOSUB underflow", "RETURN"},
        {"GOTO NOWHERE\n", "'NOWHERE' Label not found.", "GOTO NOWHERE"},
        {"GOTO :START\n:START\n", "':START' Label not found.", "GOTO :START"},
        {"INCLUDE self.scr\n", "Too many nested INCLUDE files", "INCLUDE self.scr"},
        {"RUN no-such.scr\n", "Can't load script file", "RUN no-such.scr"},
        {"VAR X c 5\n", "Invalid FIELD TYPE.", "VAR X c 5"},
        {"VAR X C 256\n", "Invalid LENGTH in VAR'S", "VAR X C 256"},
        {"VAR X N 3 6\n", "Invalid PREC in FIELDS", "VAR X N 3 6"},
        {"SET @NOSUCH@ 1\n", "'@NOSUCH@' Field not defined..", "SET @NOSUCH@ 1"},
        {"VAR X N 5 2 0 9 5\nINC X\n", "Invalid number: X", "INC X"},
        {"VAR X C 5\nMUL X 3apples 2\n", "Invalid number: 3apples", "MUL X 3apples 2"},
        {"IF\n", "At least one field must be specified with an IF.", "IF"},
        {"LOG_DATA\n", "A log file name must be specified", "LOG_DATA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        DoorRun r = RunScript(c.script);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(ShowsError(r.caller, c.message, c.line));
        EXPECT_EQ(r.caller.find("Press any key"), std::string::npos);
    }
}

TEST_F(ErrorRunTest, AStatementNotBuiltNamesItself) {
    const StatementEntry* row = nullptr;
    for (const StatementEntry& e : kStatementTable)
        if (e.handler == NotBuiltStatement) row = &e;
    if (!row) GTEST_SKIP() << "every statement is built";
    std::string line = std::string(row->keyword) + " x";
    DoorRun r = RunScript(line + "\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(ShowsError(r.caller, std::string("Statement not available in this build: ") + row->keyword, line));
}

TEST_F(ErrorRunTest, WithoutNoStopTheErrorWaitsForTheCallersKey) {
    WriteScript("main.scr", "FOO\n");
    // NOSTOP counts only as the second and last argument.
    for (const auto& args : {std::vector<std::string>{"main.scr"},
                             std::vector<std::string>{"main.scr", "NOSTOP", "extra"},
                             std::vector<std::string>{"main.scr", "STOP"}}) {
        DoorRunOptions o;
        o.args = args;
        o.keys = "x";
        DoorRun r = Run(o);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(ShowsError(r.caller, "Invalid command: FOO", "FOO"));
        EXPECT_NE(r.caller.find("\r\nPress any key to return to the BBS..."), std::string::npos) << r.caller;
        EXPECT_TRUE(r.waitedForKey);
    }
    DoorRunOptions o;
    o.args = {"main.scr", "nostop"};
    DoorRun r = Run(o);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.caller.find("Press any key"), std::string::npos);
}

TEST_F(ErrorRunTest, ErrorLogEntriesByteForByte) {
    RemoveFile("errors.log");
    DoorRunOptions o;
    o.args = {"main.scr", "NOSTOP"};
    o.env["TVERRLOG"] = Path("errors.log");
    o.env["TV_CLOCK"] = "1993-07-04T13:05:09";
    WriteScript("main.scr", "VAR X C 5\nFOO BAR\n");
    EXPECT_EQ(Run(o).exitCode, 1);
    WriteScript("main.scr", "SET NOPE \"a b\"\n");
    EXPECT_EQ(Run(o).exitCode, 1);
    // The clock runs on from the time given (twenty times faster), so the
    // time may have moved on by a few minutes on a busy machine.
    std::regex entries(
        "DATE:07-04-93  TIME:13:0[5-9]:[0-5][0-9]  LINE:FOO BAR  ERROR:Invalid command: FOO\n"
        "DATE:07-04-93  TIME:13:0[5-9]:[0-5][0-9]  LINE:SET NOPE \"a b\"  ERROR:'NOPE' Field not defined\\.\\.\n");
    std::string log = ReadFile("errors.log");
    EXPECT_TRUE(std::regex_match(log, entries)) << log;
}

TEST_F(ErrorRunTest, NoErrorLogWithoutTvErrLog) {
    RemoveFile("errors.log");
    DoorRun r = RunScript("FOO\n");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(ReadFile("errors.log"), "");
}

TEST_F(ErrorRunTest, ExitCodes) {
    EXPECT_EQ(RunScript("VAR X C 5\n").exitCode, 0);                 // end of the script
    EXPECT_EQ(RunScript("EXIT\nFOO\n").exitCode, 0);                 // EXIT
    EXPECT_EQ(RunScript("IF 1 == 2\nFOO\n").exitCode, 0);            // a search ran off the end
    EXPECT_EQ(RunScript("FOO\n").exitCode, 1);                       // a script error

    // No conference names file: its message to the caller, code 2.
    ASSERT_EQ(std::rename(Path("CNAMES.@@@").c_str(), Path("CNAMES.away").c_str()), 0);
    DoorRun r = RunScript("VAR X C 5\n");
    ASSERT_EQ(std::rename(Path("CNAMES.away").c_str(), Path("CNAMES.@@@").c_str()), 0);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.caller.find("Can't open CNAMES.@@@ file."), std::string::npos) << r.caller;
}

TEST_F(ErrorRunTest, WithoutArgumentsTheMessageGoesToStandardError) {
    // The door has not started: plain lines on standard error, the key from
    // standard input, whose end also counts as the key.
    for (const char* input : {"", "k"}) {
        DoorRunOptions o;
        o.withCaller = false;
        o.stdinText = input;
        o.env["TVERRLOG"] = Path("errors.log");
        RemoveFile("errors.log");
        DoorRun r = Run(o);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err,
                  "Error: Invalid number of command line parameters\nScript Line: \n"
                  "Press any key to return to the BBS...\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(ReadFile("errors.log"), "");   // TVERRLOG is read only after the check
    }
}

TEST_F(ErrorRunTest, HelpAndVersion) {
    DoorRunOptions o;
    o.withCaller = false;
    o.args = {"--version"};
    DoorRun r = Run(o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "3.3\n");
    for (const char* help : {"--help", "-h"}) {
        o.args = {help};
        r = Run(o);
        EXPECT_EQ(r.exitCode, 0) << help;
        EXPECT_NE(r.out.find("Usage: tolvane [--] SCRIPT [NOSTOP]"), std::string::npos) << help;
        EXPECT_NE(r.out.find("named after --"), std::string::npos) << help;
    }
    // An unknown option is refused before the door starts.
    o.args = {"--frobnicate=3", "main.scr"};
    r = Run(o);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("unknown option --frobnicate=3"), std::string::npos) << r.err;
}

TEST_F(ErrorRunTest, DashesEndTheOptionsAndWordsAfterTheScriptAreIts) {
    // A script whose name begins with "-", after "--"; NOSTOP still counts
    // only as the last word, and --help after the script is the script's.
    WriteScript("-odd.scr", "VAR X C 5\nFOO\n");
    DoorRunOptions o;
    o.args = {"--", "-odd.scr", "NOSTOP"};
    DoorRun r = Run(o);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.waitedForKey) << "NOSTOP: no key prompt";
    EXPECT_TRUE(ShowsError(r.caller, "Invalid command: FOO", "FOO")) << r.caller;
    WriteScript("main.scr", "VAR X C 5\n");
    o.args = {"main.scr", "--help"};
    r = Run(o);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.find("Usage"), std::string::npos) << r.out;
}

}  // namespace
