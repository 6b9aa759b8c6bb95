// RunProgram: a child program run while the door lets go of the line, the
// break handlers and the current directory, and takes them back.
#include "door/shell.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include "door/caller_log.h"
#include "door/door_startup.h"
#include "platform/exec.h"
#include "tests/shell/shell_fixture.h"

namespace {

using RunProgramTest = ShellTest;

TEST_F(RunProgramTest, ExitCodeThroughTheCommandProcessor) {
    struct { const char* program; const char* args; int result; } cases[] = {
        {"exit", "0", 0}, {"exit", "3", 3}, {"exit", "255", 255}, {"exit", "300", 44},   // low 8 bits
        {"true", "", 0},
    };
    for (auto& c : cases)
        EXPECT_EQ(RunProgram(c.program, c.args, RunForm::CommandProcessor), c.result) << c.program << " " << c.args;
}

TEST_F(RunProgramTest, DirectGivesTheArgumentTextAsTheCommandTail) {
    // The program itself, not the command processor: its command line is
    // the argument text, split into words as a DOS program's start-up does.
    WriteAll(Path("show.sh"), "#!/bin/sh\nprintf '%s|%s' \"$0\" \"$*\" > \"$(dirname \"$0\")/args.out\"\n");
    ASSERT_EQ(chmod(Path("show.sh").c_str(), 0755), 0);
    EXPECT_EQ(RunProgram(Path("show.sh").c_str(), "two words", RunForm::Direct), 0);
    EXPECT_EQ(ReadAll(Path("args.out")), Path("show.sh") + "|two words");
}

TEST_F(RunProgramTest, RefusedStart) {
    EXPECT_EQ(RunProgram(Path("nothere.exe").c_str(), "", RunForm::Direct), kRunRefused);
    EXPECT_EQ(shellState.lastFailure, ExecFailure::NotFound);
    EXPECT_STREQ(ExecFailureText(shellState.lastFailure), "Path or filename not found!");
    // A start that works clears the reason.
    EXPECT_EQ(RunProgram("exit", "0", RunForm::CommandProcessor), 0);
    EXPECT_EQ(shellState.lastFailure, ExecFailure::None);
}

TEST_F(RunProgramTest, FailureTexts) {
    struct { ExecFailure f; const char* text; } cases[] = {
        {ExecFailure::NotFound, "Path or filename not found!"}, {ExecFailure::NoMemory, "Insufficient memory"},
        {ExecFailure::InvalidArgument, "Invalid argument"}, {ExecFailure::TooLong, "Argument list too long"},
        {ExecFailure::BadFormat, "Exec format error"}, {ExecFailure::Other, ""},
    };
    for (auto& c : cases) EXPECT_STREQ(ExecFailureText(c.f), c.text);
}

TEST_F(RunProgramTest, TooLittleMemoryRunsNothing) {
    // Far blocks held by the door leave less than 48000 bytes.
    std::vector<void*> held;
    while (FarMemoryFree() >= kShellMemoryNeeded) held.push_back(TrackedFarAlloc(60000, 1));
    uint32_t left = FarMemoryFree();
    EXPECT_EQ(RunProgram("touch", Path("ran").c_str(), RunForm::CommandProcessor), kRunNoMemory);
    EXPECT_FALSE(Exists(Path("ran")));
    char expected[100];
    std::snprintf(expected, sizeof expected, "Insufficient memory for SHELL operation! (need 48000, have %ld)",
                  long(left));
    bool shown = false;
    for (int row = 0; row < 25; ++row) shown = shown || ScreenRowOf(row) == expected;
    EXPECT_TRUE(shown) << expected;
    FreeLevel(1);
}

TEST_F(RunProgramTest, CallerLogGoesOnAfterWhatTheChildWrote) {
    OpenLog();
    LogEntry("before", LogForm::Plain);
    // The child appends one whole entry and a partial one.
    std::string child = "printf '%-62s\\r\\n%s' child partial >> " + Path("CALLER");
    EXPECT_EQ(RunProgram(child.c_str(), "", RunForm::CommandProcessor), 0);
    LogEntry("after", LogForm::Plain);
    EXPECT_EQ(ReadAll(Path("CALLER")), Entry("before", false) + Entry("child", false) + Entry("after", false));
}

TEST_F(RunProgramTest, BreakHandlersAndDirectoryComeBack) {
    InstallBreakHandlers();
    pc::Vector handlers[3] = {pc::GetVector(0x1B), pc::GetVector(0x23), pc::GetVector(0x24)};
    ASSERT_NE(handlers[1], pc::BiosVector(0x23));
    ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
    pc::Regs r;
    r.setAh(0x3B);
    std::string sub = Path("sub");
    r.ptr = sub.data();
    pc::Int86(0x21, r);
    ASSERT_FALSE(r.cf);
    EXPECT_EQ(RunProgram("exit", "0", RunForm::CommandProcessor), 0);
    EXPECT_EQ(pc::GetVector(0x1B), handlers[0]);
    EXPECT_EQ(pc::GetVector(0x23), handlers[1]);
    EXPECT_EQ(pc::GetVector(0x24), handlers[2]);
    char dir[64] = {};
    pc::Regs q;
    q.setAh(0x47);
    q.setDl(0);
    q.ptr = dir;
    pc::Int86(0x21, q);
    EXPECT_NE(std::string(dir).find("sub"), std::string::npos) << dir;
}

}  // namespace

namespace {

using SysopShellTest = ShellTest;

TEST_F(SysopShellTest, RunsTheCommandProcessorAndPutsTheScreenBack) {
    // The "command processor" notes the screen it was started on.
    std::string shell = Path("shell.sh");
    WriteAll(shell, "#!/bin/sh\necho ran > \"$(dirname \"$0\")/shell.out\"\n");
    ASSERT_EQ(chmod(shell.c_str(), 0755), 0);
    std::snprintf(door.commandProcessor, sizeof door.commandProcessor, "%s", shell.c_str());
    WriteAt(0, 4, "before the shell", 0x1E);
    LocalGotoXY(12, 6);
    SysopShell();
    EXPECT_EQ(ReadAll(Path("shell.out")), "ran\n");
    EXPECT_EQ(ScreenRowOf(4), "before the shell");
    EXPECT_EQ(pc::Memory()[pc::kTextMemory + 4 * 160 + 1], 0x1E);
    EXPECT_EQ(ScreenRowOf(0), "");   // the shell's banner is gone again
    EXPECT_EQ(LocalCursor().row, 6);
    EXPECT_EQ(LocalCursor().col, 12);
    EXPECT_EQ(shellState.lastFailure, ExecFailure::None);
}

TEST_F(SysopShellTest, CommandProcessorFoundNowhere) {
    std::snprintf(door.commandProcessor, sizeof door.commandProcessor, "%s", Path("NOSHELL.COM").c_str());
    SysopShell();
    EXPECT_EQ(shellState.lastFailure, ExecFailure::NotFound);
    bool shown = false;
    for (int row = 0; row < 25; ++row) shown = shown || ScreenRowOf(row) == "Path or filename not found!";
    EXPECT_TRUE(shown);
}

}  // namespace

namespace {

using RemoteRunTest = ShellTest;

// In the forked door: a remote call at 38400 bps on COM1, whose line is the
// socket fd, reset as a board test starts.
void RemoteCallOn(int fd) {
    setenv("TV_COM1", ("fd:" + std::to_string(fd)).c_str(), 1);
    ResetForBoardTest();
    door.callMode = kCallRemote;
    door.commPort = 1;
    door.portSpeed = door.connectSpeed = 38400;
    std::snprintf(commSettings.portText, sizeof commSettings.portText, "COM1");
}

// A remote caller on one end of a socket pair (the door's COM1), the test
// on the other: the child program gets the caller's line, and a caller who
// left while it ran ends the call with the door's shutdown.
TEST_F(RemoteRunTest, ChildGetsTheLineAndACallerWhoLeftEndsTheCall) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(sv[0]);
        RemoteCallOn(sv[1]);
        commSettings.irq = 4;
        commSettings.base = 0x3F8;
        commHooks.carrierLost = CarrierLostWhileSending;
        std::snprintf(door.commandProcessor, sizeof door.commandProcessor, "/bin/sh");
        if (OpenCallerLine() != 1) pc::Exit(60);
        RunProgram("echo hi from the child; sleep 1", "", RunForm::CommandProcessor);
        pc::Exit(61);   // the carrier was not noticed
    }
    close(sv[1]);
    std::string got;
    char buf[256];
    while (got.find('\n') == std::string::npos) {
        ssize_t n = read(sv[0], buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, size_t(n));
    }
    close(sv[0]);   // the caller hangs up while the child still runs
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_NE(got.find("hi from the child\n"), std::string::npos) << got;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);   // through ShutDownDoor
}

// The sysop's shell in a remote call runs on the sysop's side: nothing of
// it reaches the caller's socket, and the caller's bytes do not reach it.
TEST_F(RemoteRunTest, TheSysopShellIsNotHandedToTheCaller) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    std::string shell = Path("shell.sh");
    WriteAll(shell, "#!/bin/sh\nread line; echo \"shell read [$line]\"\n");
    ASSERT_EQ(chmod(shell.c_str(), 0755), 0);
    std::string out = Path("stdout");
    ASSERT_EQ(write(sv[0], "id\n", 3), 3);   // a caller typing into a shell
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(sv[0]);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);   // the sysop's side: nothing typed
        dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        RemoteCallOn(sv[1]);
        std::snprintf(door.commandProcessor, sizeof door.commandProcessor, "%s", shell.c_str());
        if (OpenCallerLine() != 1) pc::Exit(60);
        SysopShell();
        CommClose(false);
        pc::Exit(0);
    }
    close(sv[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = recv(sv[0], buf, sizeof buf, MSG_DONTWAIT)) > 0) got.append(buf, size_t(n));
    close(sv[0]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(got.find("shell read"), std::string::npos) << got;
    EXPECT_EQ(ReadAll(out), "shell read []\n");
}

}  // namespace
