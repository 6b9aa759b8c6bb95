// The caller's bytes, whatever they are: random bytes, broken and endless ESC
// sequences, telnet negotiation garbage on a tcp line, a caller who floods
// the line while the door writes. The door neither crashes nor hangs, and an
// entry never holds more than its field.
#include <unistd.h>

#include <chrono>
#include <random>

#include "tests/robustness/robust_run.h"

namespace {

class CallerBytesTest : public RobustRunTest {
protected:
    // Two five-character entries, each written back between brackets.
    static constexpr const char* kEntryScript =
        "VAR A C 5\n"
        "VAR B C 5\n"
        "PROMPT \"First?\" A\n"
        "PROMPT \"Second?\" B\n"
        "LOG_DATA out.txt\n"
        "\"[\" A \"][\" B \"]\"\n"
        "LOG_DATA\n";

    // Runs the entry script with the caller's bytes sent once the first
    // question shows; the line drops a moment after the last byte (unless
    // hangUp is false: the bytes must then end the script).
    static RunResult RunEntries(const std::string& dir, LineKind line, const std::string& bytes,
                                size_t flood = 0, const std::string& last = "", bool hangUp = true) {
        WriteBytes(dir + "/main.scr", tvtest::DosLines(kEntryScript));
        unlink((dir + "/out.txt").c_str());
        RunSetup setup = MainScript(dir);
        setup.line = line;
        setup.send = bytes;
        setup.floodBytes = flood;
        setup.sendLast = last;
        setup.startAfter = "First?";
        setup.hangUpWhenSent = hangUp;
        return RunDoor(setup);
    }
    // What the entries stored, when the script got that far: each within its field.
    static void ExpectEntriesInBounds(const std::string& dir) {
        std::string out = ReadBytes(dir + "/out.txt");
        if (out.empty()) return;   // the caller left before both entries ended
        size_t close1 = out.find("][");
        ASSERT_EQ(out[0], '[') << testing::PrintToString(out);
        ASSERT_NE(close1, std::string::npos) << testing::PrintToString(out);
        size_t close2 = out.find("]\r\n", close1 + 2);
        ASSERT_NE(close2, std::string::npos) << testing::PrintToString(out);
        EXPECT_LE(close1 - 1, 5u) << testing::PrintToString(out);
        EXPECT_LE(close2 - close1 - 2, 5u) << testing::PrintToString(out);
    }

    // A script that sends the caller `lines` numbered lines (and declares I
    // for them).
    static std::string Listing(int lines) {
        return "VAR I N 5\r\nSET I 0\r\nLOOP\r\nINC I\r\n"
               "TEXT \"listing line \" I \" with some text to send to the caller\"\r\nNEWLINE\r\n"
               "UNTIL I == " + std::to_string(lines) + "\r\n";
    }

    struct Case {
        std::string name;
        std::string bytes;
    };
    // Each case's bytes into the entries on a fresh board of that name: a
    // sane end, entries within their fields, and at least one run that got
    // through both entries (else the field check proved nothing).
    static void ExpectSaneEntries(const std::string& board, LineKind line, const std::vector<Case>& cases) {
        std::string dir = FreshBoard(board);
        int stored = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            RunResult r = RunEntries(dir, line, c.bytes);
            EXPECT_TRUE(EndedSanely(r, {0, 1}));
            if (!ReadBytes(dir + "/out.txt").empty()) ++stored;
            ExpectEntriesInBounds(dir);
        }
        EXPECT_GT(stored, 0) << "no run got through both entries";
    }
};

TEST_F(CallerBytesTest, AnswersThatFitAreStored) {
    std::string dir = FreshBoard("answers");
    RunResult r = RunEntries(dir, LineKind::Socket, "abc\rtoolongtext\r");
    EXPECT_TRUE(EndedSanely(r, {0}));
    ExpectEntriesInBounds(dir);
    EXPECT_EQ(ReadBytes(dir + "/out.txt").substr(0, 4), "[abc");
}

TEST_F(CallerBytesTest, RandomAndBrokenSequencesNeitherCrashNorOverflow) {
    std::string digits(20000, '7');
    ExpectSaneEntries("random", LineKind::Socket, {
        {"random bytes", RandomBytes(6000, 21) + "\r\r"},
        // More than the receive ring holds, with stop keys in it.
        {"random bytes, no NUL or ESC", [] {
             std::string s = RandomBytes(6000, 22);
             for (char& c : s)
                 if (c == 0 || c == 27) c = 'q';
             return s + "\r\r";
         }()},
        {"ESC alone, many", std::string(300, '\x1b') + "ab\rcd\r"},
        {"ESC [ with no end", "\x1b[" + digits + "ab\rcd\r"},
        {"ESC [ semicolons", "\x1b[" + std::string(5000, ';') + "H" + "ab\rcd\r"},
        {"ESC [ [ [", "\x1b[[[[[[[[[[[[[[[[[[[[[[[[A" "ab\rcd\r"},
        {"mark bytes", "\x1b[\xff\x1b[3\xff\x1b[3\xff" "ab\rcd\r"},
        {"position reports", std::string("\x1b[99999;99999R") + "\x1b[;R\x1b[0;0R" + "ab\rcd\r"},
        {"cut sequences", "\x1b[1\x1b[2;\x1b\x1b[\x1b" "ab\rcd\r"},
        {"NUL and scan codes", std::string("\0H\0\xe0\0\xe0H\0\0\0", 10) + "ab\rcd\r"},
        {"NUL at the very end", std::string("ab\r\0", 4)},
        {"ESC at the very end", "ab\r\x1b"},
        {"control keys", "\x13\x0b\x18\x05\x04\x13\x13\x08\x08\x7f\x7f\x09\x19" "ab\rcd\r"},
        {"backspaces first", std::string(500, '\b') + "ab\r" + std::string(500, '\x7f') + "cd\r"},
        {"high bytes", std::string(400, '\xb0') + "\r" + std::string(400, '\xff') + "\r"},
    });
}

TEST_F(CallerBytesTest, TelnetGarbageOnATcpLine) {
    const std::string iac = "\xff";
    ExpectSaneEntries("telnet", LineKind::Tcp, {
        {"negotiations", iac + "\xfb\x01" + iac + "\xfd\x03" + iac + "\xfc\x18" + iac + "\xfe\x1f" + "ab\rcd\r"},
        {"doubled IAC in text", "a" + iac + iac + "b\rc" + iac + iac + iac + iac + "\r"},
        {"endless subnegotiation", iac + "\xfa\x18" + std::string(20000, 'z') + "ab\rcd\r"},
        {"subnegotiation with IACs", iac + "\xfa" + iac + iac + iac + "\xfa" + iac + "\xf0" "ab\rcd\r"},
        {"IAC at the end", "ab\rcd\r" + iac},
        {"IAC WILL at the end", "ab\r" + iac + "\xfb"},
        {"commands of every kind", [&] {
             std::string s;
             for (int c = 0xf0; c <= 0xff; ++c) s += iac + char(c) + char(c);
             return s + "ab\rcd\r";
         }()},
        {"CR NUL and CR LF", std::string("ab\r\0cd\r\n", 8)},
        {"random with IACs", [] {
             std::mt19937 g(31);
             std::string s;
             for (int i = 0; i < 4000; ++i) s += (g() % 4 == 0) ? '\xff' : char(g() & 0xFF);
             return s + "\r\r";
         }()},
    });
}

TEST_F(CallerBytesTest, FloodingCallerWhileTheDoorWrites) {
    std::string dir = FreshBoard("flood");
    // A flood into a waiting entry: the field keeps its five characters.
    for (LineKind line : {LineKind::Socket, LineKind::Tcp}) {
        SCOPED_TRACE(line == LineKind::Tcp ? "tcp" : "socket");
        RunResult r = RunEntries(dir, line, "", 20000, "\r\r", false);
        EXPECT_TRUE(EndedSanely(r, {0}));
        ExpectEntriesInBounds(dir);
        EXPECT_EQ(ReadBytes(dir + "/out.txt").substr(0, 7), "[xxxxx]");
    }
    // A flood while the door sends a long listing and then ends by itself.
    WriteBytes(dir + "/main.scr", Listing(2000) + "TEXT \"done\"\r\n");
    RunSetup setup = MainScript(dir);
    setup.floodBytes = 2000000;
    setup.floodByte = 'y';
    setup.seconds = 60;
    RunResult r = RunDoor(setup);
    EXPECT_TRUE(EndedSanely(r, {0}));
    EXPECT_NE(PlainText(r.caller).find("done"), std::string::npos);
}

TEST_F(CallerBytesTest, AStopKeyInAFullReceiveRingLeavesTheLineOpen) {
    // The caller types ahead more than the receive ring holds while a listing
    // runs, a Ctrl-X among it: the listing stops, the typed-ahead bytes are
    // thrown away, and what the caller sends after them still arrives.
    for (const char* port : {"COM1", "PORT1"}) {
        SCOPED_TRACE(port);
        std::string dir = FreshBoard("stop_full_ring");
        SetBoardLine(dir, 52, port);   // the UART way and the FOSSIL way
        WriteBytes(dir + "/main.scr", Listing(3000) + "VAR A C 5\r\n"
                                      "PROMPT \"Name?\" A\r\nLOG_DATA out.txt\r\n\"[\" A \"]\"\r\nLOG_DATA\r\n");
        RunSetup setup = MainScript(dir);
        setup.startAfter = "listing line";
        setup.send = std::string(4000, 'y') + "\x18" + std::string(499, 'y');
        setup.sendLast = "\r";
        RunResult r = RunDoor(setup);
        EXPECT_TRUE(EndedSanely(r, {0}));
        EXPECT_EQ(ReadBytes(dir + "/out.txt").substr(0, 1), "[");
        EXPECT_EQ(PlainText(r.caller).find("listing line  3000"), std::string::npos) << "the listing was not stopped";
    }
}

TEST_F(CallerBytesTest, EntryEditorsUnderRandomBytes) {
    // A placed entry with a telephone mask, then the text window over a
    // two-line layout, fed random bytes (Escape among them ends the window).
    std::string dir = FreshBoard("editors");
    WriteBytes(dir + "/main.scr",
               "VAR A C 14\r\nVAR L1 C 40\r\nVAR L2 C 40\r\nSETMASK A \"(999) 999-9999\"\r\n"
               "TEXT \"Go\"\r\nACCEPT 5 5 \"Phone?\" A\r\n"
               "FORMAT MSG\r\nL1\r\nL2\r\nFORMAT\r\nGETMSG MSG 8 1 2 40\r\n"
               "LOG_DATA out.txt\r\n\"[\" A \"][\" L1 \"][\" L2 \"]\"\r\nLOG_DATA\r\n");
    int reached = 0;
    for (unsigned seed : {41u, 42u, 43u}) {
        SCOPED_TRACE(seed);
        unlink((dir + "/out.txt").c_str());
        RunSetup setup = MainScript(dir);
        setup.startAfter = "Go";
        setup.send = RandomBytes(3000, seed) + "\r\x1b\x1b";
        setup.hangUpWhenSent = true;
        RunResult r = RunDoor(setup);
        EXPECT_TRUE(EndedSanely(r, {0, 1}));
        std::string out = ReadBytes(dir + "/out.txt");
        if (out.empty()) continue;
        ++reached;
        // Each field within its length: 14, 40, 40.
        size_t a = out.find("]["), l1 = out.find("][", a + 2), end = out.rfind("]\r\n");
        ASSERT_TRUE(a != std::string::npos && l1 != std::string::npos && end != std::string::npos)
            << testing::PrintToString(out);
        EXPECT_LE(a - 1, 14u) << testing::PrintToString(out);
        EXPECT_LE(l1 - a - 2, 40u) << testing::PrintToString(out);
        EXPECT_LE(end - l1 - 2, 40u) << testing::PrintToString(out);
    }
    EXPECT_GT(reached, 0) << "no run got through both editors";
}

}  // namespace

TEST_F(CallerBytesTest, PositionReportsBeforeAHangUpHoldNobodyUp) {
    // 12 KB of cursor position reports, each making no key, then the caller
    // hangs up: they are used up at once and the hang-up ends the call.
    std::string dir = FreshBoard("reports");
    std::string reports;
    while (reports.size() < 12 * 1024) reports += "\x1b[24;80R";
    auto start = std::chrono::steady_clock::now();
    RunResult r = RunEntries(dir, LineKind::Socket, reports);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(EndedSanely(r, {0}));
    EXPECT_LT(seconds, 8.0);
}
