// Whole runs of tolvane for the modem and process statements: a board made
// by boardkit, the caller on a socket, and what the door left behind.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/door_process.h"
#include "tests/support/host_files.h"
#include "tests/support/host_shell.h"

class BbsRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        board = tvtest::MakeBoard("tv_bbs_runs_");
        ASSERT_FALSE(board.empty());
    }
    void TearDown() override { tvtest::RemoveTree(board); }

    std::string Path(const std::string& name) const { return board + "/" + name; }
    void WriteScript(const std::string& text) const {
        tvtest::WriteBytes(Path("main.scr"), tvtest::DosLines(text));
    }
    // A program for the host's shell, executable.
    void WriteProgram(const std::string& name, const std::string& text) const {
        tvtest::WriteBytes(Path(name), text);
        chmod(Path(name).c_str(), 0755);
    }
    std::string Read(const std::string& name) const { return tvtest::ReadBytes(Path(name)); }
    bool There(const std::string& name) const { return tvtest::FileExists(Path(name)); }
    // What boardkit reads in the board's files after the call.
    std::string Show() const {
        return tvtest::Shell(std::string(TV_BIN_DIR) + "/boardkit show " + tvtest::Quote(board) + " 2>&1");
    }
    tvtest::DoorStart Start() const {
        tvtest::DoorStart s;
        s.board = board;
        s.args = {"main.scr", "NOSTOP"};
        s.env["COMSPEC"] = "/bin/sh";
        return s;
    }

    std::string board;
};

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
