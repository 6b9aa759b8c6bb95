// Tests of the door kit's caller I/O: a clean machine with a loopback caller.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unistd.h>

#include "door/caller_input.h"
#include "door/caller_output.h"
#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "door/line_input.h"
#include "door/pcboard_text.h"
#include "door/video/local_video.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "tests/support/door_kit.h"
#include "tests/support/host_files.h"
#include "tests/support/local_screen.h"
#include "util/door_hooks.h"

// The PCBTEXT writer and the prompts' records, under the names these tests use.
using tvtest::StandardRecords;
using tvtest::WriteTextFile;

class DoorIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        tvtest::ResetDoorBasics();
        ResetLineInput();
        dir_ = tvtest::MakeScratchDir("doorio-");
        ASSERT_FALSE(dir_.empty());
        // Drive D: is the test directory, so display files are named the DOS
        // way and found without regard to case.
        setenv("TV_DRIVE_D", dir_.c_str(), 1);
        pc::LoadSettings();
        tvtest::StandardDoorScreen();
        ASSERT_EQ(OpenTextFileAt(WriteTextFile(dir_, StandardRecords()).c_str()), 0);
    }
    void TearDown() override {
        CloseTextFile();
        ResetCommDriver();
        unsetenv("TV_DRIVE_D");
        pc::LoadSettings();
        tvtest::RemoveTree(dir_);
    }

    // A remote caller on the loopback line.
    void Remote(bool graphics, bool ansi) { tvtest::LoopbackCaller(graphics, ansi); }
    // Everything the caller has received since the last call.
    static std::string Taken() { return tvtest::CallerReceived(); }
    static void Push(const std::string& bytes) { tvtest::CallerSends(bytes); }

    // The local screen.
    static uint8_t* Cell(int row, int col) { return tvtest::ScreenCell(row, col); }
    static std::string Row(int row) { return tvtest::ScreenRow(row); }
    static uint8_t Attr(int row, int col) { return tvtest::ScreenAttr(row, col); }

    std::string dir_;
};
