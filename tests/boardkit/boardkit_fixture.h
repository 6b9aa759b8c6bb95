// Tests of the PCBoard stand-in: boards made in a fresh directory, read back
// with the door kit's own readers, and the boardkit and tolvane programs.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/caller_input.h"
#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "door/door_startup.h"
#include "door/pcboard_files.h"
#include "door/pcboard_text.h"
#include "door/video/local_video.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/settings.h"
#include "tests/support/door_kit.h"
#include "tests/support/host_files.h"
#include "tools/boardkit.h"
#include "util/dos_file.h"
#include "util/door_hooks.h"

class BoardkitTest : public ::testing::Test {
public:
    void SetUp() override {
        // A drive left mapped to an earlier test's board would be passed on
        // to the programs these tests start.
        unsetenv("TV_DRIVE_P");
        pc::LoadSettings();
        tvtest::ResetDoorBasics();
        ResetFileLayer();
        dir_ = tvtest::MakeScratchDir("boardkit-");
        ASSERT_FALSE(dir_.empty());
        door.outputEnabled = true;
        door.displayOn = true;
        door.pageLength = 23;
        door.screenRows = 25;
    }
    void TearDown() override {
        ReleaseUsersSys();
        CloseTextFile();
        CloseConferenceNames();
        ResetCommDriver();
        unsetenv("TV_DRIVE_P");
        pc::LoadSettings();
        tvtest::RemoveTree(dir_);
    }

    void Init(const InitOptions& o = {}) {
        std::string error;
        ASSERT_EQ(BoardInit(dir_, o, error), 0) << error;
    }
    void Caller(const CallerOptions& o) {
        std::string error;
        ASSERT_EQ(BoardCaller(dir_, o, error), 0) << error;
    }
    // The door's start as InitDoor does it for these files: PCBOARD.DAT
    // from the board directory, PCBTEXT, PCBOARD.SYS, then USERS.SYS.
    void ReadAsTheDoor(uint16_t usersFlags = 0x30) {
        std::snprintf(door.pcbDatPath, sizeof door.pcbDatPath, "%s/PCBOARD.DAT", dir_.c_str());
        std::snprintf(door.pcbDir, sizeof door.pcbDir, "%s/", dir_.c_str());
        ReadBoardConfig();
        door.commPort = CommPortFromText(door.board.commPortText);
        door.confFlagBytes = ConfFlagBytesFor(uint32_t(door.board.highestConference) + 1);
        OpenTextFile("");
        ReadPcboardSys();
        ASSERT_EQ(ReadUsersSys(usersFlags), 0);
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    Bytes Read(const std::string& name) const {
        std::string bytes = tvtest::ReadBytes(Path(name));
        return Bytes(bytes.begin(), bytes.end());
    }
    std::string Show() const {
        std::string out, error;
        EXPECT_EQ(BoardShow(dir_, out, error), 0) << error;
        return out;
    }

    // Runs a shell command; its exit code, and its standard output and error in out.
    static int Shell(const std::string& command, std::string& out) {
        out.clear();
        FILE* p = popen((command + " 2>&1").c_str(), "r");
        if (!p) return -1;
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        int status = pclose(p);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static std::string Boardkit() { return std::string(TV_BIN_DIR) + "/boardkit"; }
    static std::string Tolvane() { return std::string(TV_BIN_DIR) + "/tolvane"; }

    std::string dir_;
};
