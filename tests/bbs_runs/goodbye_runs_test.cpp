// GOODBYE and HANGUP over a socket: the caller's connection closes at once,
// and what the door does after it.
#include <poll.h>
#include <unistd.h>

#include "tests/bbs_runs/bbs_run_fixture.h"

namespace {

// Reads the caller's side until the door closes it, answering the ANSI
// probe; at that moment, whether the named file existed. The bytes read go
// to *got.
bool FileAtHangUp(tvtest::DoorRun& run, const std::string& path, std::string* got) {
    for (;;) {
        pollfd p{run.callerFd, POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) return false;
        char buf[4096];
        ssize_t n = read(run.callerFd, buf, sizeof buf);
        if (n <= 0) return tvtest::FileExists(path);
        got->append(buf, size_t(n));
        if (got->find("\x1b[6n") != std::string::npos && got->find("\x1b[6n") + 4 == got->size())
            (void)!write(run.callerFd, "\x1b[1;1R", 6);
    }
}

// A door run read up to its hang-up and then waited for to its end.
struct HangUpRun {
    bool started = false;
    bool fileAtHangUp = false;   // whether the file existed when the line closed
    std::string caller;          // the bytes the caller read
    tvtest::DoorEnd end;
};

HangUpRun RunToHangUp(const tvtest::DoorStart& start, const std::string& path) {
    HangUpRun r;
    tvtest::DoorRun run;
    r.started = tvtest::StartDoor(start, run);
    if (!r.started) return r;
    r.fileAtHangUp = FileAtHangUp(run, path, &r.caller);
    r.end = tvtest::FinishDoor(run);
    return r;
}

TEST_F(BbsRunTest, GoodbyeHangsUpAtOnceAndTheRunGoesOnToTheLogoff) {
    WriteScript("TEXT \"See you\"\n"
                "GOODBYE\n"
                "DELAY 20\n"   // a second of host time: the test sees the hang-up first even when slow
                "DOS \"sleep 0.3; echo done > child.txt\"\n"
                "LOG_DATA after.txt\n"
                "\"ran on\"\n"
                "LOG_DATA\n"
                "TEXT \"nobody hears this\"\n");
    HangUpRun r = RunToHangUp(Start(), Path("after.txt"));
    ASSERT_TRUE(r.started);
    // The connection is closed before the statement after GOODBYE has ended.
    EXPECT_FALSE(r.fileAtHangUp);
    EXPECT_EQ(r.end.exitCode, 0);
    EXPECT_TRUE(Has(r.caller, "See you")) << r.caller;
    EXPECT_FALSE(Has(r.caller, "nobody hears this"));
    EXPECT_FALSE(Has(r.caller, "DTR")) << r.caller;   // the modem dialogue is for the local screen
    EXPECT_EQ(Read("after.txt"), "ran on\r\n");
    EXPECT_EQ(Read("child.txt"), "done\n");   // a child after the hang-up runs to its end
    EXPECT_EQ(Read("PCBOARD.SYS").size(), 146u);
    EXPECT_EQ(Read("PCBSTUFF.KBD"), "\r\n\r\nBYE");
    std::string show = Show();
    EXPECT_TRUE(Has(show, "\"      Logged off in door\"")) << show;
}

TEST_F(BbsRunTest, HangupEndsTheCallAtTheNextOutputWithoutALogoff) {
    WriteScript("HANGUP\n"
                "TEXT \"hello?\"\n"
                "LOG_DATA after.txt\n"
                "\"ran on\"\n"
                "LOG_DATA\n");
    HangUpRun r = RunToHangUp(Start(), Path("after.txt"));
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.fileAtHangUp);
    EXPECT_EQ(r.end.exitCode, 0);
    EXPECT_FALSE(There("after.txt"));   // the lost carrier ended the call
    EXPECT_EQ(Read("PCBOARD.SYS").size(), 146u);
    EXPECT_FALSE(There("PCBSTUFF.KBD"));
    EXPECT_FALSE(Has(Show(), "Logged off in door"));
}

}  // namespace
