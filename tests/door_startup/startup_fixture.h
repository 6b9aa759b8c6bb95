// Tests of door start-up and shutdown: a fresh board made by the PCBoard
// stand-in in a temporary directory (the current directory while a test
// runs), a clean emulated PC and door kit, and helpers to edit the board's
// files, run the door in a child process and read what it left behind.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "door/caller_output.h"
#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "door/memory_pool.h"
#include "door/pcboard_text.h"
#include "door/shell.h"
#include "door/video/local_video.h"
#include "platform/console.h"
#include "platform/cpu.h"
#include "platform/memory.h"
#include "platform/settings.h"
#include "tests/support/child_process.h"
#include "tests/support/door_kit.h"
#include "tests/support/host_files.h"
#include "tests/support/local_screen.h"
#include "tools/boardkit.h"
#include "util/break_handlers.h"
#include "util/door_hooks.h"
#include "util/dos_file.h"
#include "util/tracked_memory.h"

// Puts the door kit and the emulated PC back to power-on state.
inline void ResetForBoardTest() {
    pc::StopConsole();
    pc::LoadSettings();
    tvtest::ResetDoorBasics();
    ResetMemoryPool();
    ResetFileLayer();
    ResetBreakHandlers();
    ResetShell();
    ResetTrackedMemory();
    commHooks = CommHooks{};
}

inline std::string ReadAll(const std::string& path) { return tvtest::ReadBytes(path); }
inline void WriteAll(const std::string& path, const std::string& bytes) { tvtest::WriteBytes(path, bytes); }
inline bool Exists(const std::string& path) { return tvtest::FileExists(path); }

class BoardTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(scratch_.Make("tvstart-", true));
        dir_ = scratch_.path();
        for (const char* v : {"PCB", "PCBDAT", "PCBDRIVE", "PCBDIR", "TV_COM1", "TV_LPT1", "TV_CLOCK"})
            unsetenv(v);
        setenv("TV_CONSOLE", "none", 1);
        setenv("COMSPEC", "/bin/sh", 1);
        setenv("TV_CLOCK_RATE", "100", 1);   // the three seconds of a fatal exit pass quickly
        setenv("TV_DRIVE_P", dir_.c_str(), 1);
        ResetForBoardTest();
        std::string error;
        InitOptions init;
        init.nodes = nodes_;
        ASSERT_EQ(BoardInit(dir_, init, error), 0) << error;
        MakeCaller();
        ResetForBoardTest();
    }
    void TearDown() override {
        ResetForBoardTest();
        scratch_.Leave();
        scratch_.Remove();
    }

    // Drop files for a caller, as the host writes them before the door.
    void MakeCaller(const std::string& user = "JOHN DOE", int minutes = 60, bool local = true) {
        CallerOptions c;
        c.user = user;
        c.minutes = minutes;
        c.local = local;
        std::string error;
        ASSERT_EQ(BoardCaller(dir_, c, error), 0) << error;
    }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // Line n (1-based) of PCBOARD.DAT replaced by text.
    void SetBoardLine(int n, const std::string& text) {
        std::string all = ReadAll(Path("PCBOARD.DAT"));
        std::vector<std::string> lines;
        size_t at = 0;
        while (at < all.size()) {
            size_t end = all.find("\r\n", at);
            if (end == std::string::npos) end = all.size();
            lines.push_back(all.substr(at, end - at));
            at = end + 2;
        }
        ASSERT_GE(int(lines.size()), n);
        lines[size_t(n - 1)] = text;
        std::string out;
        for (auto& l : lines) out += l + "\r\n";
        WriteAll(Path("PCBOARD.DAT"), out);
    }

    // Runs body in a child process (which ends through the door kit) and
    // returns its exit code; the child's standard error is kept in err_.
    int InChild(const std::function<void()>& body) {
        tvtest::ChildEnd end = tvtest::RunInChild([&] {
            body();
            pc::Exit(77);   // the body was expected not to return
        });
        err_ = end.err;
        return end.exitCode;
    }

    // 16-bit little-endian value of a file at an offset.
    static int Word(const std::string& bytes, size_t at) {
        return uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8);
    }

    // The local screen's row as text, trailing spaces removed.
    static std::string ScreenRow(int row) { return tvtest::ScreenRow(row); }

    static uint8_t Attr(int row, int col) { return tvtest::ScreenAttr(row, col); }

    tvtest::ScratchDir scratch_;
    std::string dir_, err_;
    int nodes_ = 1;
};
