// Whole runs of tolvane on a board made by boardkit (12 conferences, the
// local caller JOHN DOE), whose message base of conference 1 ("Support"),
// users file, USERS.INF and name indexes the tests replace with files of
// their own generator (board_bytes.h).
#pragma once
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/bbs_messages/board_bytes.h"
#include "tests/support/door_process.h"
#include "tests/support/host_files.h"

class BbsRunTest : public ::testing::Test {
protected:
    // Users of the generated users file: record r (from 1) and its USERS.INF
    // record, which is not r, so that a mix-up shows.
    static constexpr uint32_t kInfOf[4] = {3, 1, 4, 2};
    static constexpr bbs::InfLayout kInf{30, 2, 64};
    static constexpr uint8_t kFlagByte = 0x81;   // byte 100 before: other bits set

    void SetUp() override {
        dir_ = tvtest::MakeScratchDir("tv_bbs_");
        ASSERT_FALSE(dir_.empty());
        std::string kit = std::string(TV_BIN_DIR) + "/boardkit";
        ASSERT_EQ(std::system((kit + " init " + dir_ + " --conferences 12 " + initOptions_ + " >/dev/null").c_str()), 0);
        ASSERT_EQ(std::system((kit + " caller " + dir_ + " --user 'JOHN DOE' >/dev/null").c_str()), 0);
        WriteUsers();
        // Conference 1's base: highest 120, lowest 1, 100 active, 300 blocks.
        WriteBase(bbs::Base(120, 1, 100, 300), bbs::Index(120));
    }
    void TearDown() override {
        if (!dir_.empty()) tvtest::RemoveTree(dir_);
    }

    static size_t kUserRecordOf(uint32_t record) { return (record - 1) * bbs::kUserRecord; }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    bbs::Bytes Read(const std::string& name) const { return tvtest::ReadBytes(Path(name)); }
    void Write(const std::string& name, const bbs::Bytes& bytes) const { tvtest::WriteBytes(Path(name), bytes); }

    void WriteBase(const bbs::Bytes& base, const bbs::Bytes& index, const std::string& name = "MSGS/CONF1") {
        Write(name, base);
        Write(name + ".NDX", index);
    }

    // Users: 1 MIRA LINDQVIST (the sysop), 2 JOHN DOE, 3 JOHN DOES, 4 ANNA KARLSSON;
    // the J index also holds a decoy name with other padding.
    void WriteUsers() {
        Write("USERS", bbs::UsersFile({kFlagByte, kFlagByte, kFlagByte, kFlagByte},
                                      std::vector<uint32_t>(kInfOf, kInfOf + 4)));
        Write("USERS.INF", bbs::InfFile(kInf, 4));
        for (char c = 'A'; c <= 'Z'; ++c) Write(std::string("PCBNDX.") + c, "");
        Write("PCBNDX.J", bbs::IndexEntry(3, "JOHN DOES") + bbs::IndexEntry(7, " JOHN DO") +
                              bbs::IndexEntry(2, "  JOHN DOE"));
        Write("PCBNDX.A", bbs::IndexEntry(4, "ANNA KARLSSON"));
        Write("PCBNDX.M", bbs::IndexEntry(1, "MIRA LINDQVIST"));
    }

    struct Run {
        int exitCode;
        std::string errors;   // the error log
    };
    // Runs text (lines ended by "\n") as main.scr with NOSTOP at `clock`.
    Run RunScript(const std::string& text, const std::string& clock = "1993-01-15T09:05:00",
                  const std::string& rate = "20") {
        tvtest::WriteBytes(Path("main.scr"), tvtest::DosLines(text));
        unlink(Path("errors.log").c_str());
        tvtest::DoorStart start;
        start.board = dir_;
        start.args = {"main.scr", "NOSTOP"};
        start.withCaller = false;
        start.env = {{"TVERRLOG", Path("errors.log")}, {"TV_CLOCK", clock}, {"TV_CLOCK_RATE", rate}};
        start.seconds = 30;
        tvtest::DoorEnd end = tvtest::RunDoor(start);
        return {end.exitCode, Read("errors.log")};
    }

    // The error a run logged, without the log entry's date, time and line.
    static std::string LoggedError(const Run& r) {
        size_t at = r.errors.find("ERROR:");
        if (at == std::string::npos) return "";
        std::string e = r.errors.substr(at + 6);
        while (!e.empty() && (e.back() == '\n' || e.back() == '\r')) e.pop_back();
        return e;
    }

    std::string dir_;
    std::string initOptions_;   // more boardkit init options (set before SetUp)
};
