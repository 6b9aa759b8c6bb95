// Scripts that never wait for a key (a loop of statements, a long DELAY, a
// DISPLAY_FILE of an endless device) on a remote and on a local call: the
// host's SIGTERM or SIGHUP, and on a remote call the caller's hang-up, end
// the call in order: exit 0 with PCBOARD.SYS written back, at once.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstdlib>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/door_process.h"
#include "tests/support/host_files.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class End { Term, HangUpSignal, CallerDrops };

struct Case {
    const char* name;
    const char* body;   // after the line that marks the script as running
    bool remote;
    End end;
};

// The script writes STARTED, then runs body; the test ends the call as the
// case says once STARTED is there.
void RunCase(const Case& c) {
    SCOPED_TRACE(c.name);
    std::string board = tvtest::MakeBoard("tv_loopsig_");
    ASSERT_FALSE(board.empty());
    if (!c.remote) {
        std::string local = "'" TV_BIN_DIR "/boardkit' caller '" + board + "' --user 'JOHN DOE' --local >/dev/null";
        ASSERT_EQ(std::system(local.c_str()), 0);
    }
    tvtest::WriteBytes(board + "/main.scr", tvtest::DosLines(std::string("LOG_DATA STARTED\n\"in\"\nLOG_DATA\n") + c.body));
    // The drop file looks old, so its rewrite shows.
    const std::string sys = board + "/PCBOARD.SYS";
    utimbuf old{1000000000, 1000000000};
    ASSERT_EQ(utime(sys.c_str(), &old), 0);

    tvtest::DoorStart start;
    start.board = board;
    start.args = {"main.scr", "NOSTOP"};
    start.withCaller = c.remote;
    start.env = {{"TV_CONSOLE", "none"}};
    start.seconds = 20;
    start.keepOutput = true;
    tvtest::DoorRun run;
    ASSERT_TRUE(tvtest::StartDoor(start, run));
    Clock::time_point begin = Clock::now();
    while (!tvtest::FileExists(board + "/STARTED") && Clock::now() - begin < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!tvtest::FileExists(board + "/STARTED")) {
        tvtest::DoorEnd early = tvtest::FinishDoor(run);
        FAIL() << "the script did not start: exit " << early.exitCode << "\n" << early.out << early.err;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));   // well into the body
    ASSERT_TRUE(tvtest::Running(run)) << "the script ended by itself";

    Clock::time_point signalled = Clock::now();
    switch (c.end) {
    case End::Term: kill(run.pid, SIGTERM); break;
    case End::HangUpSignal: kill(run.pid, SIGHUP); break;
    case End::CallerDrops:
        close(run.callerFd);
        run.callerFd = -1;
        break;
    }
    tvtest::DoorEnd end = tvtest::FinishDoor(run);
    double seconds = std::chrono::duration<double>(Clock::now() - signalled).count();
    EXPECT_FALSE(end.hung);
    EXPECT_EQ(end.signal, 0);
    EXPECT_EQ(end.exitCode, 0) << end.out << end.err;
    EXPECT_LT(seconds, 3.0);
    struct stat st {};
    ASSERT_EQ(stat(sys.c_str(), &st), 0);
    EXPECT_NE(st.st_mtime, old.modtime) << "PCBOARD.SYS not written back";
    EXPECT_EQ(st.st_size, 146);
    tvtest::RemoveTree(board);
}

const char* const kBusyLoop = "WHILE 1 == 1\nCONTINUE\nENDWHILE\n";
const char* const kLongDelay = "DELAY 3600\n";
const char* const kEndlessFile = "DISPLAY_FILE /dev/zero\n";

}  // namespace

TEST(LoopSignalTest, ALoopThatNeverWaitsEndsOnTheHostsSignalOrTheCallersHangUp) {
    const Case cases[] = {
        {"remote loop, SIGTERM", kBusyLoop, true, End::Term},
        {"remote loop, SIGHUP", kBusyLoop, true, End::HangUpSignal},
        {"remote loop, caller hangs up", kBusyLoop, true, End::CallerDrops},
        {"local loop, SIGTERM", kBusyLoop, false, End::Term},
        {"local loop, SIGHUP", kBusyLoop, false, End::HangUpSignal},
    };
    for (const Case& c : cases) RunCase(c);
}

TEST(LoopSignalTest, DelayAndAnEndlessDisplayFileEndOnTheHostsSignal) {
    const Case cases[] = {
        {"remote delay, SIGTERM", kLongDelay, true, End::Term},
        {"local delay, SIGHUP", kLongDelay, false, End::HangUpSignal},
        {"local endless display file, SIGTERM", kEndlessFile, false, End::Term},
        {"remote endless display file, SIGTERM", kEndlessFile, true, End::Term},
    };
    for (const Case& c : cases) RunCase(c);
}

TEST(LoopSignalTest, ALocalCallWaitingForAKeyEndsInOrderOnASignal) {
    const Case cases[] = {
        {"local key wait, SIGTERM", "VAR A C 5\nPROMPT \"Name?\" A\n", false, End::Term},
        {"local key wait, SIGHUP", "VAR A C 5\nPROMPT \"Name?\" A\n", false, End::HangUpSignal},
    };
    for (const Case& c : cases) RunCase(c);
}
