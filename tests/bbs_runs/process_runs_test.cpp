// DOS and SHELL in whole runs with COMSPEC=/bin/sh: children on the
// caller's socket, their exit codes in the status word, a .BAT file through
// the command processor, programs that do not exist, and a child that is
// still running when the caller hangs up.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/bbs_runs/bbs_run_fixture.h"

namespace {

TEST_F(BbsRunTest, DosRunsTheCommandLineAsWrittenWithItsOutputOnTheCallersLine) {
    // Quotes, blanks and a ';' reach the shell as the script wrote them.
    WriteScript("DOS \"printf '<%s>' 'a  b' c; echo ' done'\"\n"
                "DOS \"nosuchcommand_tv_dos\"\n"
                "LOG_DATA after.txt\n"
                "\"ran on\"\n"
                "LOG_DATA\n");
    tvtest::DoorStart start = Start();
    start.keepOutput = true;
    tvtest::DoorEnd end = tvtest::RunDoor(start);
    EXPECT_EQ(end.exitCode, 0) << end.err;
    EXPECT_TRUE(Has(end.caller, "<a  b><c> done")) << end.caller;
    EXPECT_FALSE(Has(end.caller, "nosuchcommand")) << end.caller;   // the shell's complaint is not the caller's
    EXPECT_EQ(Read("after.txt"), "ran on\r\n");
}

TEST_F(BbsRunTest, DosWithoutComspecRunsNothing) {
    WriteScript("DOS \"echo should not run\"\n");
    tvtest::DoorStart start = Start();
    start.env["COMSPEC"] = "";
    tvtest::DoorEnd end = tvtest::RunDoor(start);
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_FALSE(Has(end.caller, "should not run")) << end.caller;
}

TEST_F(BbsRunTest, ShellPutsTheExitCodeInTheStatusWord) {
    WriteProgram("code.sh", "#!/bin/sh\necho \"code $1\"\nexit $1\n");
    tvtest::WriteBytes(Path("tool.bat"), "echo \"batch $1\"\nexit 3\n");   // not executable, as copied
    std::string script;
    const char* runs[] = {"SHELL CODE.SH \"0\"", "SHELL CODE.SH \"2\"", "SHELL code.sh \"255\"",
                          "SHELL NOSUCH.EXE", "SHELL TOOL.BAT \"hi\"", "SHELL P:\\CODE.SH \"7\"",
                          "SHELL P:\\TOOL.BAT \"there\""};
    for (const char* run : runs)
        script += std::string(run) + "\nLOG_DATA out.txt\n[ @TV_STAT@ ]\nLOG_DATA\n";
    WriteScript(script);
    tvtest::DoorEnd end = tvtest::RunDoor(Start());
    EXPECT_EQ(end.exitCode, 0);
    EXPECT_EQ(Read("out.txt"), std::string("[]\r\n"
                                           "[\x02]\r\n"
                                           "[\xFF]\r\n"
                                           "[\xFF]\r\n"     // could not be started
                                           "[\xFF]\r\n"      // a batch file leaves it as it was
                                           "[\x07]\r\n"      // a DOS path to the program
                                           "[\x07]\r\n"));
    std::string plain = tvtest::PlainText(end.caller);
    EXPECT_TRUE(Has(plain, "code 0\n")) << plain;
    EXPECT_TRUE(Has(plain, "code 2\n")) << plain;
    EXPECT_TRUE(Has(plain, "code 255\n")) << plain;
    EXPECT_TRUE(Has(plain, "batch hi\n")) << plain;
    EXPECT_TRUE(Has(plain, "code 7\n")) << plain;
    EXPECT_TRUE(Has(plain, "batch there\n")) << plain;
    EXPECT_FALSE(Has(plain, "NOSUCH")) << plain;   // nothing shown for it
}

// Reads the caller's side until text has arrived (answering the ANSI probe).
bool AwaitCaller(tvtest::DoorRun& run, const std::string& text, std::string* got) {
    while (got->find(text) == std::string::npos) {
        pollfd p{run.callerFd, POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) return false;
        char buf[4096];
        ssize_t n = read(run.callerFd, buf, sizeof buf);
        if (n <= 0) return false;
        got->append(buf, size_t(n));
        if (got->size() >= 4 && got->compare(got->size() - 4, 4, "\x1b[6n") == 0)
            (void)!write(run.callerFd, "\x1b[1;1R", 6);
    }
    return true;
}

bool GoneWithin(pid_t pid, int ms) {
    for (int waited = 0; waited < ms; waited += 10) {
        if (kill(pid, 0) != 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(BbsRunTest, AChildThatOutlivesItsCallerGetsSighupThenSigkill) {
    // The child notes SIGHUP and carries on; what it started ignores SIGHUP.
    // The caller hangs up, or the host signals the door to end.
    for (bool bySignal : {false, true}) {
        SCOPED_TRACE(bySignal ? "SIGTERM to the door" : "caller hung up");
        for (const char* f : {"got.hup", "child.pid", "grandchild.pid", "after.txt"}) unlink(Path(f).c_str());
        WriteScript("DOS \"trap 'echo hup > got.hup' HUP; echo $$ > child.pid; "
                    "(trap '' HUP; exec sleep 60) & echo $! > grandchild.pid; "
                    "echo started; while :; do sleep 1 & wait $!; done\"\n"
                    "LOG_DATA after.txt\n"
                    "\"ran on\"\n"
                    "LOG_DATA\n");
        tvtest::DoorStart start = Start();
        start.env["TV_CLOCK_RATE"] = "5";   // the grace is 600 ms: time for the child's trap on a busy machine
        tvtest::DoorRun run;
        ASSERT_TRUE(tvtest::StartDoor(start, run));
        std::string caller;
        ASSERT_TRUE(AwaitCaller(run, "started", &caller)) << caller;
        auto hungUp = std::chrono::steady_clock::now();
        if (bySignal) {
            // The door ends with the caller's side still open.
            kill(run.pid, SIGTERM);
            while (tvtest::Running(run) && std::chrono::steady_clock::now() - hungUp < std::chrono::seconds(6))
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        tvtest::DoorEnd end = tvtest::FinishDoor(run);   // closes the caller's side
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - hungUp).count();
        EXPECT_FALSE(end.hung);
        EXPECT_EQ(end.exitCode, 0);
        EXPECT_LT(seconds, 5.0);
        EXPECT_TRUE(There("got.hup"));        // SIGHUP came first
        EXPECT_FALSE(There("after.txt"));     // the lost caller ended the call
        EXPECT_EQ(Read("PCBOARD.SYS").size(), 146u);
        pid_t child = pid_t(std::atol(Read("child.pid").c_str()));
        pid_t grandchild = pid_t(std::atol(Read("grandchild.pid").c_str()));
        ASSERT_GT(child, 0);
        ASSERT_GT(grandchild, 0);
        EXPECT_TRUE(GoneWithin(child, 2000));
        EXPECT_TRUE(GoneWithin(grandchild, 2000));
    }
}

}  // namespace
