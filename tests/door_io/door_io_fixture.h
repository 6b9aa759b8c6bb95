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
#include "util/door_hooks.h"

// A PCBTEXT file of 616 records in a fresh directory; records not given are
// blank with colour code "0".
inline std::string WriteTextFile(const std::string& dir, const std::map<int, std::string>& records) {
    std::string path = dir + "/PCBTEXT";
    FILE* f = std::fopen(path.c_str(), "wb");
    for (int n = 0; n < 616; ++n) {
        char rec[80];
        std::memset(rec, ' ', sizeof rec);
        rec[0] = '0';
        auto it = records.find(n);
        if (it != records.end()) std::memcpy(rec, it->second.data(), std::min<size_t>(80, it->second.size()));
        std::fwrite(rec, 1, sizeof rec, f);
    }
    std::fclose(f);
    return path;
}

// The records the door kit's own prompts use (colour code first).
inline std::map<int, std::string> StandardRecords() {
    return {
        {0, "0PCBoard 14.5 text"},
        {4, "4Time limit exceeded."},
        {55, "4Keyboard inactivity timeout."},
        {76, "3Only ( ) minutes left!"},
        {196, "3More"},
        {326, "4@OPTEXT@ not found!"},
        {340, "2Help one"},
        {341, "2Help two"},
        {342, "2Help three"},
        {343, "2Help four"},
        {418, "3Press Enter"},
    };
}

class DoorIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::ResetMachine();
        ResetDoorContext();
        ResetLocalVideo();
        ResetLineInput();
        ResetCommDriver();
        ResetDoorHooks();
        textRecordLogHook = nullptr;
        sysopKeyHandler = nullptr;
        char tmpl[] = "/tmp/doorio-XXXXXX";
        dir_ = mkdtemp(tmpl);
        // Drive D: is the test directory, so display files are named the DOS
        // way and found without regard to case.
        setenv("TV_DRIVE_D", dir_.c_str(), 1);
        pc::LoadSettings();
        door.outputEnabled = true;
        door.stopAllowed = true;
        door.pageLength = 23;
        door.screenRows = 25;
        door.defaultColour = 0x07;
        ASSERT_EQ(OpenTextFileAt(WriteTextFile(dir_, StandardRecords()).c_str()), 0);
    }
    void TearDown() override {
        CloseTextFile();
        ResetCommDriver();
        unsetenv("TV_DRIVE_D");
        pc::LoadSettings();
        std::string cmd = "rm -rf '" + dir_ + "'";
        [[maybe_unused]] int rc = std::system(cmd.c_str());
    }

    // A remote caller on the loopback line.
    void Remote(bool graphics, bool ansi) {
        door.callMode = 2;
        door.graphics = graphics;
        door.ansiPositioning = ansi;
        CommOpenLoopback();
    }
    // Everything the caller has received since the last call.
    static std::string Taken() {
        std::string out;
        uint8_t buf[4096];
        for (int n; (n = LoopbackTake(buf, sizeof buf)) > 0;) out.append(reinterpret_cast<char*>(buf), size_t(n));
        return out;
    }
    static void Push(const std::string& bytes) { LoopbackPush(bytes.data(), int(bytes.size())); }

    // The local screen.
    static uint8_t* Cell(int row, int col) { return pc::Memory() + pc::kTextMemory + row * 160 + col * 2; }
    static std::string Row(int row) {
        std::string s;
        for (int c = 0; c < 80; ++c) s += char(*Cell(row, c));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    static uint8_t Attr(int row, int col) { return Cell(row, col)[1]; }

    std::string dir_;
};
