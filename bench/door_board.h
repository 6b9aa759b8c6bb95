// The whole-door benchmarks' board: the tolvane program to run, and a board
// made in a scratch directory with a remote caller and one script, BENCH.SCR,
// that asks "Name? " and waits.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/cpu.h"
#include "platform/settings.h"
#include "tools/boardkit.h"
#include "util/dos_file.h"

namespace bench {

// The tolvane beside the benchmark's directory (build-release/tolvane), or
// the one TV_TOLVANE names.
inline std::string Tolvane() {
    if (const char* t = std::getenv("TV_TOLVANE")) return t;
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "tolvane";
    self[n] = 0;
    std::string dir(self);
    dir = dir.substr(0, dir.rfind('/'));   // .../bench
    return dir.substr(0, dir.rfind('/')) + "/tolvane";
}

// Makes the board in a new directory /tmp/<prefix>-XXXXXX and points this
// process's environment at it (drive P:, PCBDAT; no fixed clock, rate or
// character set), so a door started from the board's directory runs
// BENCH.SCR for the caller. The directory, or "" with a message on
// standard error.
inline std::string MakeDoorBoard(const std::string& prefix) {
    std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
    if (!mkdtemp(tmpl.data())) return "";
    std::string board = tmpl;
    pc::LoadSettings();
    pc::ResetMachine();
    ResetFileLayer();
    std::string error;
    CallerOptions c;
    c.user = "JOHN DOE";
    c.local = false;
    if (BoardInit(board, InitOptions{}, error) != 0 || BoardCaller(board, c, error) != 0) {
        std::fprintf(stderr, "board: %s\n", error.c_str());
        return "";
    }
    FILE* f = std::fopen((board + "/BENCH.SCR").c_str(), "wb");
    if (!f) return "";
    std::fputs("VAR A C 5\r\nPROMPT \"Name? \" A\r\n", f);
    std::fclose(f);
    setenv("TV_DRIVE_P", board.c_str(), 1);
    setenv("PCBDAT", "P:\\PCBOARD.DAT", 1);
    setenv("PCBDRIVE", "P:", 1);
    setenv("PCBDIR", "\\", 1);
    for (const char* v : {"TV_CLOCK", "TV_CLOCK_RATE", "TV_CHARSET", "PCB"}) unsetenv(v);
    return board;
}

// In a forked child: runs BENCH.SCR in a remote door on COM1 = line, with
// no console and no telnet; never returns.
[[noreturn]] inline void ExecBenchDoor(const std::string& line) {
    setenv("TV_COM1", line.c_str(), 1);
    setenv("TV_CONSOLE", "none", 1);
    setenv("TV_TELNET", "off", 1);
    std::string tolvane = Tolvane();
    execl(tolvane.c_str(), tolvane.c_str(), "BENCH.SCR", "NOSTOP", static_cast<char*>(nullptr));
    _exit(127);
}

}  // namespace bench
