// Whole runs of tolvane on damaged input: a board made by boardkit, copied
// fresh for every case, and a caller on a socket (or a loopback tcp port)
// that may send any bytes while the door writes. A run is sane when it ends
// by itself in time, with an exit code and without a sanitizer report.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/host_files.h"

using tvtest::PlainText;
using tvtest::ReadBytes;
using tvtest::WriteBytes;

enum class LineKind { None, Socket, Tcp };

struct RunSetup {
    std::string dir;                              // working directory (a board or one of its nodes)
    std::vector<std::string> args;                // after the program name
    std::map<std::string, std::string> env;       // added to (or replacing) the board's
    LineKind line = LineKind::Socket;
    std::string send;                             // the caller's bytes, sent from the start
    size_t floodBytes = 0;                        // then this many more bytes of `floodByte`
    char floodByte = 'x';
    std::string sendLast;                         // after the flood
    std::string startAfter;                       // send only once the caller has seen this text
    bool hangUpWhenSent = false;                  // drop the line a moment after the last byte
    int seconds = 20;                             // a run that takes longer has hung
};

// exitCode (-1 when it did not exit by itself), signal, hung (killed at the
// deadline), the caller's bytes, standard output and standard error (local
// screen messages, sanitizer reports).
using RunResult = tvtest::DoorEnd;

// Starts tolvane as the RunSetup says and waits for its end.
RunResult RunDoor(const RunSetup& setup);

// Sane end: in time, not by a signal, no sanitizer report, one of the codes.
testing::AssertionResult EndedSanely(const RunResult& r, const std::vector<int>& codes);

class RobustRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    // A fresh copy of the clean board (remote caller JOHN DOE) under a new name.
    static std::string FreshBoard(const std::string& name);
    // A run of main.scr with NOSTOP in dir, the other settings as RunSetup has them.
    static RunSetup MainScript(const std::string& dir);
    // Runs the script text (LF becomes CR LF unless raw) in the board with NOSTOP.
    static RunResult RunScriptIn(const std::string& dir, const std::string& text, bool raw = false);

    static std::string Kit();   // the boardkit program
    // n bytes of every value, the same for the same seed.
    static std::string RandomBytes(size_t n, unsigned seed);
    // PCBOARD.DAT of the board with line n (from 1) replaced.
    static void SetBoardLine(const std::string& dir, int n, const std::string& text);

    static std::string root;       // scratch directory of the suite's boards
    static std::string templ;      // the clean board
};
