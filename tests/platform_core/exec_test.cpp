// Program execution: exit codes, the /C switch of POSIX shells, errors, descriptors.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/environment.h"
#include "platform/exec.h"
#include "platform/line.h"
#include "tests/support/host_files.h"

namespace {

std::string ReadAll(int fd) {
    lseek(fd, 0, SEEK_SET);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    return out;
}

class Exec : public ::testing::Test {
protected:
    void SetUp() override {
        pc::ResetMachine();
        dir = tvtest::MakeScratchDir("tv_exec_");
        ASSERT_FALSE(dir.empty());
        out = open((dir + "/out").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(out, 0);
    }
    void TearDown() override {
        close(out);
        ASSERT_TRUE(tvtest::RemoveTree(dir));
    }
    // Runs the program with its output captured; returns ExecProgram's result.
    int Run(const char* program, const char* args, int* code, std::string* output = nullptr) {
        EXPECT_EQ(ftruncate(out, 0), 0);
        lseek(out, 0, SEEK_SET);
        pc::ExecRequest req;
        req.program = program;
        req.args = args;
        req.stdoutFd = out;
        int rc = pc::ExecProgram(req, code);
        if (output) *output = ReadAll(out);
        return rc;
    }
    void WriteFile(const std::string& name, const std::string& text, mode_t mode) {
        std::ofstream(dir + "/" + name) << text;
        chmod((dir + "/" + name).c_str(), mode);
    }
    std::string dir;
    int out = -1;
};

TEST_F(Exec, CommandLinesAndTheirOutput) {
    struct Case { const char* program; const char* args; const char* output; };
    const Case cases[] = {
        {"/bin/sh", "/C echo a   b", "a b\n"},
        {"/bin/sh", " /c echo 'x   y' | tr x z\r\n", "z   y\n"},     // one command line for the shell
        {"sh", "/C /bin/sh /C echo nested", "nested\n"},           // a processor started with /C
        {"/bin/sh", "/c sh /c sh /C echo deeper", "deeper\n"},
        {"/bin/echo", "one \"two  three\" \\\"q", "one two  three \"q\n"},   // split as a DOS runtime does
        {"/BIN/ECHO", "case", "case\n"},                          // names have no case
        {"C:\\BIN\\ECHO.EXE", "dos path", "dos path\n"},          // drive C is the host root
        {"echo", "from PATH", "from PATH\n"},
        {"COMMAND.COM", "/C echo no command.com", "no command.com\n"},
        {"/bin/sh", "/Cecho not-a-switch", ""},                  // "/Cecho" is a file name for sh
    };
    for (const Case& c : cases) {
        int code = -1;
        std::string output;
        ASSERT_EQ(Run(c.program, c.args, &code, &output), 0) << c.program << " " << c.args;
        EXPECT_EQ(output, c.output) << c.program << " " << c.args;
    }
}

TEST_F(Exec, ExitCodes) {
    struct Case { const char* args; int code; };
    const Case cases[] = {{"/C exit 0", 0}, {"/C exit 7", 7}, {"/C exit 255", 255}, {"/C exit 256", 0}};
    for (const Case& c : cases) {
        int code = -1;
        ASSERT_EQ(Run("/bin/sh", c.args, &code), 0);
        EXPECT_EQ(code, c.code) << c.args;
    }
}

// A caller who hangs up once the child has made the file "ready".
class HangUpWhenReady : public pc::LoopbackLine {
public:
    explicit HangUpWhenReady(std::string ready) : ready_(std::move(ready)) {}
    bool Carrier() override { return !tvtest::FileExists(ready_); }
private:
    std::string ready_;
};

TEST_F(Exec, AChildIsEndedWhenTheWatchedLineLosesItsCarrier) {
    // SIGHUP first; SIGKILL after the grace for a child that ignores it.
    struct Case { const char* args; int code; };
    const Case cases[] = {
        {"/C exit 3", 3},
        {"/C touch ready; exec sleep 60", 128 + SIGHUP},
        {"/C trap '' HUP; touch ready; exec sleep 60", 128 + SIGKILL},
    };
    pc::SetClockForTest(100, 0, 0, 0, 0, 0, 0);   // the grace passes in 30 ms
    for (const Case& c : cases) {
        unlink((dir + "/ready").c_str());
        HangUpWhenReady line(dir + "/ready");
        pc::ExecRequest req;
        req.hostDir = dir.c_str();
        req.program = "/bin/sh";
        req.args = c.args;
        req.watchLine = &line;
        int code = -1;
        ASSERT_EQ(pc::ExecProgram(req, &code), 0);
        EXPECT_EQ(code, c.code) << c.args;
    }
    pc::SetClockForTest(1, 0, 0, 0, 0, 0, 0);
}

// The caller's line handed to a child: what the door sent goes first, the
// child reads and writes its descriptor in blocking mode, and the line has
// its non-blocking mode back afterwards. Kept away, the child keeps the
// descriptors it would have had.
TEST_F(Exec, TheCallersLineIsTheChildsStandardIo) {
    int s[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s), 0);
    std::string err;
    std::unique_ptr<pc::LineBackend> line = pc::OpenFdLine(s[0], err);
    ASSERT_NE(line, nullptr) << err;
    ASSERT_NE(fcntl(s[0], F_GETFL) & O_NONBLOCK, 0);
    ASSERT_EQ(line->Write(reinterpret_cast<const uint8_t*>("door "), 5), 5u);
    ASSERT_EQ(write(s[1], "typed", 5), 5);
    pc::ExecRequest req;
    req.program = "/bin/sh";
    // The child's standard input's flags: O_NONBLOCK is octal 4000.
    req.args = "/C head -c 5; grep -q '^flags:.*[4-7]...$' /proc/self/fdinfo/0 && echo ' nonblocking' || echo ' blocking'";
    req.stdoutFd = out;
    req.childLine = line.get();
    int code = -1;
    ASSERT_EQ(pc::ExecProgram(req, &code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadAll(out), "") << "the line, not the descriptor given";
    char got[64] = {};
    ssize_t n = recv(s[1], got, sizeof got - 1, MSG_DONTWAIT);
    EXPECT_EQ(std::string(got, n > 0 ? size_t(n) : 0), "door typed blocking\n");
    EXPECT_NE(fcntl(s[0], F_GETFL) & O_NONBLOCK, 0) << "the line's mode is given back";

    req.childLineUse = pc::ChildLineUse::KeptAway;
    req.args = "/C echo kept";
    ASSERT_EQ(pc::ExecProgram(req, &code), 0);
    EXPECT_EQ(ReadAll(out), "kept\n");
    EXPECT_LT(recv(s[1], got, sizeof got, MSG_DONTWAIT), 0) << "nothing reached the line";
    line.reset();
    close(s[1]);
}

TEST_F(Exec, FailuresMapToDosCodes) {
    WriteFile("plain.txt", "echo hi\n", 0644);
    WriteFile("junk", std::string("\x7f" "ELX\0\0\0\0garbage", 16), 0755);
    WriteFile("script", "echo from a script without a first line\n", 0755);
    struct Case { std::string program; int rc; };
    const Case cases[] = {
        {"no-such-program-anywhere", 2},
        {dir + "/missing", 2},
        {dir + "/nodir/prog", 3},
        {dir + "/plain.txt", 5},           // not executable
        {dir, 5},                          // a directory
        {dir + "/junk", 11},               // not a format the host runs
    };
    for (const Case& c : cases) {
        int code = 99;
        EXPECT_EQ(Run(c.program.c_str(), "", &code), c.rc) << c.program;
        EXPECT_EQ(code, 99) << c.program;   // untouched on failure
    }
    int code = -1;
    std::string output;
    ASSERT_EQ(Run((dir + "/script").c_str(), "", &code, &output), 0);
    EXPECT_EQ(output, "from a script without a first line\n");
}

TEST_F(Exec, ChildGetsDescriptorsDirectoryAndEnvironment) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], "line in\n", 8), 8);
    close(p[1]);
    ASSERT_TRUE(pc::EnvPut("TV_EXEC_TEST=inherited"));
    pc::ExecRequest req;
    req.program = "/bin/sh";
    req.args = "/C cat; pwd; echo $TV_EXEC_TEST; echo err >&2";
    req.stdinFd = p[0];
    req.stdoutFd = out;
    req.stderrFd = out;
    req.hostDir = dir.c_str();
    int code = -1;
    ASSERT_EQ(pc::ExecProgram(req, &code), 0);
    close(p[0]);
    char real[4096];
    ASSERT_NE(realpath(dir.c_str(), real), nullptr);
    EXPECT_EQ(ReadAll(out), "line in\n" + std::string(real) + "\ninherited\nerr\n");
    pc::EnvPut("TV_EXEC_TEST=");
}

TEST_F(Exec, ShellFindsADosProgramInTheStartDirectory) {
    WriteFile("tool.bat", "echo tool $1\n", 0755);
    pc::ExecRequest req;
    req.program = "COMMAND.COM";
    req.args = "/C TOOL.BAT arg > out";
    req.hostDir = dir.c_str();
    int code = -1;
    ASSERT_EQ(pc::ExecProgram(req, &code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadAll(out), "tool arg\n");
    // A batch file copied from DOS has no execute permission: the shell reads it.
    WriteFile("plain.bat", "echo plain $1\n", 0644);
    req.args = "/C PLAIN.BAT arg > out";
    ASSERT_EQ(pc::ExecProgram(req, &code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadAll(out), "plain arg\n");
}

TEST_F(Exec, Int21Services) {
    pc::ExecRequest req;
    req.program = "/bin/sh";
    req.args = "/C exit 42";
    pc::Regs r;
    r.ax = 0x4B00;
    r.ptr = &req;
    pc::ExecService(r);
    EXPECT_FALSE(r.cf);
    pc::Regs q;
    q.ax = 0x4D00;
    pc::ExecService(q);
    EXPECT_EQ(q.ax, 42);                       // AH 0: ended normally
    q.ax = 0x4D00;
    pc::ExecService(q);
    EXPECT_EQ(q.ax, 0);                        // read once

    req.args = "/C kill -9 $$";
    r.ax = 0x4B00;
    pc::ExecService(r);
    q.ax = 0x4D00;
    pc::ExecService(q);
    EXPECT_EQ(q.ah(), 1);                      // ended by a signal

    req.program = "C:\\NO\\SUCH\\PROGRAM.EXE";
    r.ax = 0x4B00;
    pc::ExecService(r);
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, 3);

    r.ax = 0x4B03;                             // overlays are not supported
    r.cf = false;
    pc::ExecService(r);
    EXPECT_TRUE(r.cf);
    EXPECT_EQ(r.ax, 1);
}

}  // namespace
