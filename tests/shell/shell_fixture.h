// Tests of the caller log, the memory pool and child programs: a clean
// emulated PC and door kit in a fresh temporary directory (the current one
// while a test runs).
#pragma once
#include "tests/door_startup/startup_fixture.h"

class ShellTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(scratch_.Make("tvshell-", true));
        dir_ = scratch_.path();
        setenv("TV_CONSOLE", "none", 1);
        unsetenv("TV_LPT1");
        ResetForBoardTest();
        door.outputEnabled = true;
        door.stopAllowed = true;
        door.screenRows = 25;
        door.pageLength = 23;
        std::snprintf(door.commandProcessor, sizeof door.commandProcessor, "/bin/sh");
    }
    void TearDown() override {
        ResetForBoardTest();
        scratch_.Leave();
        scratch_.Remove();
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // The caller log at dir/name, opened as the door opens it.
    void OpenLog(const std::string& name = "CALLER") {
        std::snprintf(door.board.callerLog, sizeof door.board.callerLog, "%s", Path(name).c_str());
        OpenCallerLog();
        ASSERT_GT(door.logHandle, 0);
    }

    static std::string Entry(const std::string& text, bool indented) {
        std::string e = (indented ? "      " : "") + text;
        e.resize(62, ' ');
        return e + "\r\n";
    }

    // The local screen's row as text, trailing spaces removed.
    static std::string ScreenRowOf(int row) { return tvtest::ScreenRow(row); }

    tvtest::ScratchDir scratch_;
    std::string dir_;
};
