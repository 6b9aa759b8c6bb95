// Tests of PCBoard's data files: a clean machine, a fresh board directory
// as door.pcbDir, and helpers that build the files byte by byte.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "door/caller_input.h"
#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "door/pcboard_files.h"
#include "door/pcboard_text.h"
#include "door/video/local_video.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/memory.h"
#include "tests/support/door_kit.h"
#include "tests/support/host_files.h"
#include "tests/support/local_screen.h"
#include "util/dos_file.h"
#include "util/door_hooks.h"
#include "util/tracked_memory.h"

using ByteVec = std::vector<uint8_t>;

// Gives each test a reset door, a scratch directory as the board directory and default call
// settings, and builds the binary files the tests feed to the door. The layout builders return
// byte vectors that a test can alter before Write puts them on disk; Read brings the door's result
// back for comparison. The tests work on the global `door`, so SetUp has to reset it before
// setting its fields, and TearDown releases tables and open files before it removes the directory.
class PcbFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        tvtest::ResetDoorBasics();
        ResetFileLayer();
        dir_ = tvtest::MakeScratchDir("pcbfiles-");
        // A failed assertion here keeps the test body from running, so no test writes to the root
        // directory through an empty dir_.
        ASSERT_FALSE(dir_.empty());
        // The slash at the end belongs to the value: file names are appended to it directly.
        std::snprintf(door.pcbDir, sizeof door.pcbDir, "%s/", dir_.c_str());
        door.outputEnabled = true;
        door.displayOn = true;
        door.stopAllowed = true;
        door.pageLength = 23;
        door.screenRows = 25;
        door.commPort = 1;
        // Five bytes is what ConfFlagBytesFor gives for up to 40 conferences.
        door.confFlagBytes = 5;
        std::strcpy(door.board.commPortText, "COM1");
        std::strcpy(door.board.eventTime, "04:30");
        std::strcpy(door.board.sysopName, "MIRA LINDQVIST");
    }
    void TearDown() override {
        ReleaseUsersSys();
        CloseTextFile();
        CloseConferenceNames();
        ResetCommDriver();
        tvtest::RemoveTree(dir_);
    }

public:
    // These are public because the case lambdas in the USERS.SYS tests reach them through a
    // reference to the fixture class, which protected access would not allow.
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    void Write(const std::string& name, const ByteVec& bytes) const {
        FILE* f = std::fopen(Path(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // An empty vector may have a null data pointer. The file is still created, with length 0,
        // which the damaged-file test needs.
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    void WriteText(const std::string& name, const std::string& text) const {
        Write(name, ByteVec(text.begin(), text.end()));
    }
    ByteVec Read(const std::string& name) const {
        std::string bytes = tvtest::ReadBytes(Path(name));
        return ByteVec(bytes.begin(), bytes.end());
    }

    // Byte helpers for building layouts.
    static void Put(ByteVec& b, size_t at, const std::string& text) {
        // Grows the buffer with zeros when the text runs past its end. No NUL is added, so a fixed
        // field needs its padding in the text.
        if (b.size() < at + text.size()) b.resize(at + text.size(), 0);
        std::memcpy(&b[at], text.data(), text.size());
    }
    static void Put16(ByteVec& b, size_t at, uint16_t v) {
        // Low byte first: 548 (0x0224) is stored as 24 02. Unlike Put, this does not grow the
        // buffer, so both bytes must exist.
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
    }
    static void Put32(ByteVec& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
    static uint16_t Get16(const ByteVec& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
    static std::string Text(const ByteVec& b, size_t at, size_t n) {
        return std::string(reinterpret_cast<const char*>(&b[at]), n);
    }

    // A PCBOARD.SYS as the board writes it for a local caller: every byte a
    // marker first ('#' where no field lies), so carried bytes show.
    static ByteVec PcboardSysBytes(size_t size = 144) {
        // `size` must be at least 126, because the fields up to byte 125 are set whatever the
        // size. The fields from 128 on are set only in the long form.
        ByteVec b(size, '#');
        // In this file "-1" means yes and " 0" means no.
        Put(b, 0, "-1");            // display
        Put(b, 2, " 0");            // printer
        Put(b, 6, " 0");            // page bell
        Put(b, 8, " ");             // sysop flag
        Put(b, 9, " 0");            // error corrected
        Put(b, 11, "Y");            // graphics
        Put(b, 13, "38400");
        Put(b, 18, "Local");
        Put16(b, 23, 2);
        Put(b, 25, "JOHN           ");
        Put(b, 40, "SECRET      ");
        // The word stays 0 while the text at 56 says 14:05, so a test can tell which of the two
        // the door used.
        Put16(b, 52, 0);
        Put16(b, 54, 0);
        Put(b, 56, "14:05");
        // This differs from the 7 in the word at 142, so the source of the conference number
        // shows.
        b[65] = 3;
        Put16(b, 76, 0);
        Put16(b, 78, 0);
        Put(b, 80, "    ");
        Put(b, 84, "JOHN DOE                 ");
        Put16(b, 109, 45);
        b[111] = 1;
        Put(b, 112, "04:30");
        Put(b, 117, "0 ");
        Put(b, 119, "0 ");
        b[125] = '1';
        if (size >= 144) {
            b[128] = 1;
            b[140] = 0;
            Put16(b, 142, 7);
        }
        return b;
    }

    // A USERS.SYS: header, fixed record (recordSize bytes, the bytes past
    // 218 filled with 'x'), L last-read entries, seven conference fields and
    // the TPA parts.
    struct UsersSysShape {
        uint16_t version = 1450;
        uint16_t recordSize = 218;
        uint16_t conferences = 20;
        uint8_t tpaPresent = 0;
        uint16_t tpa1 = 0, tpa2 = 0;
        std::string name = "JOHN DOE";
        int16_t security = 20;
        uint16_t expiryDay = 0;
        int16_t expiredSecurity = 0;
    };
    static ByteVec UsersSysBytes(const UsersSysShape& s) {
        // The header is 40 bytes, so the fixed record starts at file offset 40.
        ByteVec b(40, 0);
        Put16(b, 0, s.version);
        b[2] = 0xA5;                            // header bytes the door does not use
        Put16(b, 6, s.recordSize);
        Put16(b, 8, s.conferences);
        b[14] = s.tpaPresent;
        b[20] = 0x5A;
        Put16(b, 31, s.tpa1);
        Put16(b, 33, s.tpa2);
        // recordSize must be at least 214, since the last fixed field set below ends at byte 213.
        ByteVec r(s.recordSize, 0);
        Put(r, 0, s.name);
        Put(r, 26, "SPRINGFIELD");
        Put(r, 51, "SECRET");
        // 45000 does not fit a signed 16-bit number, so a signed read would give a wrong date.
        Put16(r, 92, 45000);
        Put(r, 94, "20:15");
        r[102] = 0x77;                          // record bytes the door does not use
        r[103] = 0x66;
        Put16(r, 105, uint16_t(s.security));
        Put16(r, 107, 12);
        Put16(r, 182, s.expiryDay);
        Put16(r, 184, uint16_t(s.expiredSecurity));
        Put32(r, 210, 1234);
        r[200] = 0x55;
        for (size_t i = 218; i < r.size(); ++i) r[i] = 'x';
        b.insert(b.end(), r.begin(), r.end());
        for (uint16_t c = 0; c < s.conferences; ++c) {
            ByteVec e(4);
            // Conference 0 gives FF FF FF FF and conference 19 gives 18, so each entry shows its
            // position.
            Put32(e, 0, uint32_t(int32_t(c) - 1));   // conference 0 holds -1
            b.insert(b.end(), e.begin(), e.end());
        }
        uint16_t fieldBytes = ConfFlagBytesFor(s.conferences);
        // The value names both field and byte: byte 4 of field 6 is 0x70 + 4 = 0x74. A read at a
        // shifted offset gives another number.
        for (int f = 0; f < 7; ++f)
            for (uint16_t i = 0; i < fieldBytes; ++i) b.push_back(uint8_t(0x10 * (f + 1) + i));
        for (uint16_t i = 0; i < s.tpa1; ++i) b.push_back('A');
        for (uint16_t i = 0; i < s.tpa2; ++i) b.push_back('B');
        return b;
    }

    // The local screen's text, rows joined by newlines.
    static std::string Screen() { return tvtest::ScreenText(25); }

    std::string dir_;
};
