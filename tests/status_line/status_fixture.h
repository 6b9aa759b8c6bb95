// Tests of the status line, the sysop keys and the chat: a clean machine,
// a PCBTEXT and a PCBOARD.SYS in a fresh directory, a caller on the
// loopback line when a test asks for one.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <unistd.h>

#include "door/caller_input.h"
#include "door/caller_output.h"
#include "door/chat.h"
#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "door/memory_pool.h"
#include "door/pcboard_files.h"
#include "door/pcboard_text.h"
#include "door/shell.h"
#include "door/status_line.h"
#include "door/sysop_keys.h"
#include "door/video/local_video.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "tests/support/door_kit.h"
#include "tests/support/host_files.h"
#include "tests/support/local_screen.h"
#include "util/door_hooks.h"
#include "util/tracked_memory.h"

// BIOS key words of the sysop keys.
constexpr uint16_t kBiosAltH = 0x2300, kBiosAltX = 0x2D00, kBiosAltN = 0x3100, kBiosF2 = 0x3C00,
                   kBiosF9 = 0x4300, kBiosF10 = 0x4400, kBiosEsc = 0x011B, kBiosEnter = 0x1C0D,
                   kBiosBackspace = 0x0E08;

class StatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        tvtest::ResetDoorBasics();
        ResetMemoryPool();
        ResetShell();
        dir_ = tvtest::MakeScratchDir("status-");
        ASSERT_FALSE(dir_.empty());
        std::snprintf(door.pcbDir, sizeof door.pcbDir, "%s/", dir_.c_str());
        door.outputEnabled = true;
        door.displayOn = true;
        door.pageLength = 21;
        door.screenRows = 23;
        door.defaultColour = 0x07;
        door.sysopFlag = ' ';
        door.colourStatus = 1;
        SetScreenRows(23);
        PrepareStatusLine();
        WriteTextFile({{59, "4Sysop hung up."},
                       {333, "3Chat"},
                       {354, "7Upper help text"},
                       {355, "7Lower help text"},
                       {436, "3Shelling"},
                       {327, "3Welcome back,"}});
        WritePcboardSysFile();
    }
    void TearDown() override {
        for (int id : pollers_) pc::RemovePoller(id);
        CloseTextFile();
        ResetCommDriver();
        ResetMemoryPool();
        tvtest::RemoveTree(dir_);
    }

    void WriteTextFile(const std::map<int, std::string>& records) {
        ASSERT_EQ(OpenTextFileAt(tvtest::WriteTextFile(dir_, records).c_str()), 0);
    }
    // A PCBOARD.SYS as the host leaves it: display on, no mark.
    void WritePcboardSysFile(bool display = true, bool printer = false) {
        PcboardSys s{};
        std::memset(s.raw, ' ', sizeof s.raw);
        s.display = display;
        s.printer = printer;
        s.sysopFlag = ' ';
        s.graphics = 'Y';
        s.portSpeed = 38400;
        s.connectSpeed = 38400;
        std::strcpy(s.firstName, "JOHN");
        std::strcpy(s.fullName, "JOHN SMITH");
        EncodePcboardSys(s, SysFields::All);
        FILE* f = std::fopen(SysPath().c_str(), "wb");
        std::fwrite(s.raw, 1, kPcboardSysLong, f);
        std::fclose(f);
    }
    std::string SysPath() const { return dir_ + "/PCBOARD.SYS"; }
    std::string SysBytes(size_t at, size_t n) const {
        std::string bytes;
        if (FILE* f = std::fopen(SysPath().c_str(), "rb")) {
            char buf[256];
            size_t got = std::fread(buf, 1, sizeof buf, f);
            bytes.assign(buf, got);
            std::fclose(f);
        }
        return at < bytes.size() ? bytes.substr(at, n) : std::string();
    }

    // A remote caller on the loopback line.
    void Remote(bool graphics = true) {
        door.commPort = 1;
        door.portSpeed = 38400;
        door.connectSpeed = 38400;
        tvtest::LoopbackCaller(graphics, graphics);
    }
    static std::string Taken() { return tvtest::CallerReceived(); }

    // Keys that arrive one after another while the door waits: each event is
    // fed once the previous keys were read (local keys into the BIOS ring,
    // the caller's bytes onto the line), after `atMs` emulated ms when given.
    struct KeyEvent {
        bool local;
        std::string bytes;   // the caller's bytes
        uint16_t word;       // the local BIOS key word
        int64_t atMs;        // not before this emulated time (0: at once)
    };
    static KeyEvent Local(uint16_t word, int64_t atMs = 0) { return {true, "", word, atMs}; }
    static KeyEvent Caller(const std::string& bytes) { return {false, bytes, 0, 0}; }
    // Local characters as BIOS words (scan code 0 is enough for characters).
    void Type(const std::string& text) {
        for (unsigned char c : text) events_.push_back(Local(uint16_t(c)));
    }
    void Feed(const KeyEvent& e) { events_.push_back(e); }
    void StartFeeding() {
        pollers_.push_back(pc::AddPoller([this] {
            // Local keys typed during output wait in the door's typeahead ring.
            bool typeahead = door.typeaheadRead != door.typeaheadWrite;
            if (events_.empty() || pc::KeyWaiting() || typeahead || InputCount() != 0) return;
            const KeyEvent& e = events_.front();
            if (e.atMs != 0 && pc::EmulatedMillis() < e.atMs) return;
            if (e.local) pc::PushKey(e.word);
            else LoopbackPush(e.bytes.data(), int(e.bytes.size()));
            events_.pop_front();
        }));
    }

    // The local screen.
    static uint8_t* Cell(int row, int col) { return tvtest::ScreenCell(row, col); }
    static std::string Row(int row) { return tvtest::ScreenRow(row); }
    static std::string At(int row, int col, size_t n) { return tvtest::ScreenAt(row, col, n); }
    static uint8_t Attr(int row, int col) { return tvtest::ScreenAttr(row, col); }

    std::string dir_;
    std::deque<KeyEvent> events_;
    std::vector<int> pollers_;
};
