/*
 * Plays example scripts against one board per test suite, with the caller's side driven by a list
 * of steps. SetUpTestSuite makes the board and copies the scripts in; what a script writes there
 * stays for the suite's later tests, so a test that reads a log removes it first. Run starts the
 * door, types keys as their texts appear and hands back the exit code and what the caller
 * received.
 */
#include "tests/examples/example_run.h"

#include <unistd.h>

#include <cstdlib>

#include "tests/support/door_process.h"
#include "tests/support/host_files.h"

std::string ExampleTest::board;

std::string PlainText(const std::string& bytes) { return tvtest::PlainText(bytes); }

void ExampleTest::SetUpTestSuite() {
    board = tvtest::MakeBoard("tv_examples_");
    ASSERT_FALSE(board.empty()) << "boardkit could not make the board";
    std::string copy = "cp " + std::string(TV_SOURCE_DIR) + "/examples/*.scr " + board + "/";
    ASSERT_EQ(std::system(copy.c_str()), 0);
}

void ExampleTest::TearDownTestSuite() {
    if (!board.empty()) tvtest::RemoveTree(board);
    board.clear();
}

void ExampleTest::SetUp() { ASSERT_FALSE(board.empty()); }

std::string ExampleTest::ReadFile(const std::string& name) { return tvtest::ReadBytes(Path(name)); }

void ExampleTest::RemoveFile(const std::string& name) { unlink(Path(name).c_str()); }

ExampleRun ExampleTest::Run(const std::string& script, const std::vector<CallerStep>& steps,
                            const std::map<std::string, std::string>& env) {
    ExampleRun r{-1, "", "", 0};
    tvtest::DoorStart start;
    start.board = board;
    start.env = env;
    start.args = {script, "NOSTOP"};
    start.seconds = 30;
    // Offset in the plain text just past the last match. The password question of newuser.scr is
    // waited for twice, and searching from here keeps its first showing from satisfying both
    // steps.
    size_t seen = 0;
    start.onCaller = [&](tvtest::CallerEnd& caller) {
        // Each step's text must appear after the previous step's.
        while (r.stepsDone < steps.size()) {
            std::string plain = tvtest::PlainText(caller.received());
            size_t at = plain.find(steps[r.stepsDone].waitFor, seen);
            if (at == std::string::npos) break;
            seen = at + steps[r.stepsDone].waitFor.size();
            if (!caller.Send(steps[r.stepsDone].keys)) return false;
            ++r.stepsDone;
        }
        return true;
    };
    tvtest::DoorEnd end = tvtest::RunDoor(start);
    r.exitCode = end.exitCode;
    r.caller = end.caller;
    r.plain = tvtest::PlainText(r.caller);
    return r;
}
