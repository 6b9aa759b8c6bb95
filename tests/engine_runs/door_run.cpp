/*
 * Runs the door as a separate process on a scratch board and collects what the caller and the
 * standard streams received. One board serves a whole test suite through a shared static path, so
 * files left by one test are still there for the next. RunScript overwrites main.scr and goes
 * through Run, and ExpectScriptErrors builds on both.
 */
#include "tests/engine_runs/door_run.h"

#include <unistd.h>

#include "tests/support/door_process.h"
#include "tests/support/host_files.h"

using tvtest::PlainText;

std::string DoorRunTest::board;

testing::AssertionResult ShowsError(const std::string& caller, const std::string& message, const std::string& line) {
    // The match is made on the plain text, so colour sequences between the parts do not matter,
    // but the backspace and the CR LF must be there.
    std::string want = "\bError: " + message + "\r\nScript Line: " + line;
    std::string plain = PlainText(caller);
    if (plain.find(want) != std::string::npos) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "caller saw: " << testing::PrintToString(plain);
}

void DoorRunTest::SetUpTestSuite() {
    board = tvtest::MakeBoard("tv_runs_");
    ASSERT_FALSE(board.empty()) << "boardkit could not make the board";
}

void DoorRunTest::TearDownTestSuite() {
    // The path is empty when the board could not be made, and then there is no tree to remove.
    if (!board.empty()) tvtest::RemoveTree(board);
    board.clear();
}

void DoorRunTest::SetUp() { ASSERT_FALSE(board.empty()); }

void DoorRunTest::WriteScript(const std::string& name, const std::string& text) {
    tvtest::WriteBytes(Path(name), tvtest::DosLines(text));
}

std::string DoorRunTest::ReadFile(const std::string& name) { return tvtest::ReadBytes(Path(name)); }

void DoorRunTest::RemoveFile(const std::string& name) { unlink(Path(name).c_str()); }

DoorRun DoorRunTest::Run(const DoorRunOptions& options) {
    DoorRun r{-1, "", "", "", false};
    tvtest::DoorStart start;
    start.board = board;
    start.args = options.args;
    start.env = options.env;
    start.withCaller = options.withCaller;
    start.stdinText = options.stdinText;
    start.keepOutput = true;
    start.seconds = 20;
    // With no keys to send this starts out true, so the callback never looks for the prompt and
    // waitedForKey stays false.
    bool keysSent = options.keys.empty();
    start.onCaller = [&](tvtest::CallerEnd& caller) {
        if (!keysSent && PlainText(caller.received()).find("Press any key") != std::string::npos) {
            // Set before sending, since the prompt stays in the received text and would match
            // again on the next call.
            keysSent = true;
            usleep(100000);   // time enough to end, were the program not waiting
            r.waitedForKey = caller.Running();
            caller.Send(options.keys);
        }
        return true;
    };
    tvtest::DoorEnd end = tvtest::RunDoor(start);
    r.exitCode = end.exitCode;
    r.caller = end.caller;
    r.out = end.out;
    r.err = end.err;
    return r;
}

DoorRun DoorRunTest::RunScript(const std::string& text) {
    WriteScript("main.scr", text);
    DoorRunOptions o;
    o.args = {"main.scr", "NOSTOP"};
    return Run(o);
}

void DoorRunTest::ExpectScriptErrors(const std::vector<ScriptErrorCase>& cases) {
    for (const ScriptErrorCase& c : cases) {
        // Names the script in a failure message, as the EXPECT checks let the loop go on to the
        // next case.
        SCOPED_TRACE(c.script);
        DoorRun r = RunScript(c.script);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(ShowsError(r.caller, c.message, c.line));
    }
}
