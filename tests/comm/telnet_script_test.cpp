// Whole runs: tolvane on a board made by the PCBoard stand-in, listening on
// a loopback port as COM1 (the UART way) or PORT1 (the FOSSIL way); a real
// telnet client in a detached tmux session is the caller. It sees the
// script's colours and text, types an answer, and the script shows what it
// received. A second run has the caller hang up while the script waits.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "caller_terminal.h"
#include "platform/cpu.h"
#include "platform/settings.h"
#include "tests/support/host_files.h"
#include "tests/support/host_shell.h"
#include "tools/boardkit.h"
#include "util/dos_file.h"

namespace {

using tvtest::ReadBytes;
using tvtest::WaitFor;

const char kScript[] =
    "VAR NAME C 30 0 1 *\r\n"
    "COLOR BRIGHT YELLOW BLUE\r\n"
    "TEXT \"Hello from the script\"\r\n"
    "COLOR BRIGHT WHITE BLACK\r\n"
    "PROMPT \"Your name?\" NAME\r\n"
    "COLOR BRIGHT GREEN BLACK\r\n"
    "TEXT \"The script got [\" NAME \"]\"\r\n";

class TelnetScript : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!tvtest::Have("tmux") || !tvtest::Have("telnet")) GTEST_SKIP() << "tmux or telnet missing";
        char tmpl[] = "/tmp/tvcall-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        board = tmpl;
        const char* drive = getenv("TV_DRIVE_P");
        if (drive) savedDrive = drive;
        hadDrive = drive != nullptr;
        // The stand-in writes the board through the emulated PC's file layer.
        pc::LoadSettings();
        pc::ResetMachine();
        ResetFileLayer();
        std::string error;
        ASSERT_EQ(BoardInit(board, InitOptions{}, error), 0) << error;
        CallerOptions c;
        c.user = "JOHN DOE";
        c.local = false;
        ASSERT_EQ(BoardCaller(board, c, error), 0) << error;
        SetBoardLine(52, GetParam());   // the comm port: COM1 or PORT1
        struct utimbuf old = {946684800, 946684800};
        ASSERT_EQ(utime((board + "/PCBOARD.SYS").c_str(), &old), 0);
        WriteScript(kScript);
        server = "tvcall" + std::to_string(getpid());
    }
    void TearDown() override {
        if (door > 0) {
            kill(door, SIGKILL);
            waitpid(door, nullptr, 0);
        }
        if (!board.empty()) tvtest::RemoveTree(board);
        // BoardInit pointed drive P at the board; that must not outlive it.
        if (hadDrive) setenv("TV_DRIVE_P", savedDrive.c_str(), 1);
        else unsetenv("TV_DRIVE_P");
        pc::LoadSettings();
        pc::ResetMachine();
    }
    // PCBOARD.DAT line n (1-based) replaced.
    void SetBoardLine(int n, const std::string& text) {
        std::string all = ReadBytes(board + "/PCBOARD.DAT");
        std::string out;
        size_t at = 0;
        for (int line = 1; at < all.size(); ++line) {
            size_t end = all.find("\r\n", at);
            if (end == std::string::npos) end = all.size();
            out += (line == n ? text : all.substr(at, end - at)) + "\r\n";
            at = end + 2;
        }
        tvtest::WriteBytes(board + "/PCBOARD.DAT", out);
    }
    void WriteScript(const std::string& text) {
        FILE* f = std::fopen((board + "/MAIN.SCR").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // Starts tolvane on MAIN.SCR, as the board's door batch file would, on a
    // free loopback port (in port once the door listens on it).
    void StartDoor(const char* charset = nullptr) {
        port = tvtest::StartListener([&](int p) { return ForkDoor(p, charset); }, &door);
        ASSERT_GT(port, 0) << "the door does not listen";
    }
    pid_t ForkDoor(int p, const char* charset) {
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(board.c_str()) != 0) _exit(126);
            FILE* out = std::freopen((board + "/door.out").c_str(), "w", stdout);
            (void)out;
            setenv("TV_DRIVE_P", board.c_str(), 1);
            setenv("PCBDAT", "P:\\PCBOARD.DAT", 1);
            setenv("PCBDRIVE", "P:", 1);
            setenv("PCBDIR", "\\", 1);
            setenv("TV_COM1", ("listen:127.0.0.1:" + std::to_string(p)).c_str(), 1);
            setenv("TV_CONSOLE", "none", 1);
            for (const char* v : {"TV_TELNET", "TV_CHARSET", "TV_CLOCK", "TV_CLOCK_RATE", "PCB"})
                unsetenv(v);
            if (charset) setenv("TV_CHARSET", charset, 1);
            std::string tolvane = std::string(TV_BIN_DIR) + "/tolvane";
            execl(tolvane.c_str(), tolvane.c_str(), "MAIN.SCR", "NOSTOP", static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }
    // The door's exit code once it has ended (-1 when it has not in time).
    int DoorEnds(int ms) {
        int status = 0;
        if (!WaitFor([&] { return waitpid(door, &status, WNOHANG) == door; }, ms)) return -1;
        door = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }
    bool DropFileWritten() {
        struct stat st {};
        return stat((board + "/PCBOARD.SYS").c_str(), &st) == 0 && st.st_mtime > 946684800;
    }
    std::string board, server, savedDrive;
    bool hadDrive = false;
    pid_t door = -1;
    int port = -1;
};

TEST_P(TelnetScript, CallerSeesColoursAndTextAndTheScriptGetsTheAnswer) {
    StartDoor();
    CallerTerminal call(server, "telnet 127.0.0.1 " + std::to_string(port) + "; sleep 60");
    ASSERT_TRUE(WaitFor([&] { return call.Screen().find("Your name?") != std::string::npos; }, 15000))
        << call.Screen();
    EXPECT_NE(call.Screen().find("Hello from the script"), std::string::npos);
    // Bright yellow on blue reached the terminal as SGR colours.
    std::string coloured = call.ColouredScreen();
    size_t hello = coloured.find("Hello from the script");
    ASSERT_NE(hello, std::string::npos) << coloured;
    std::string before = coloured.substr(0, hello);
    EXPECT_NE(before.find("\x1b[1m"), std::string::npos) << coloured;
    EXPECT_NE(before.find("33m"), std::string::npos) << coloured;
    EXPECT_NE(before.find("44m"), std::string::npos) << coloured;
    call.Type("Ada Lovelace");
    // The field keeps its 30 characters: the answer, padded with blanks.
    std::string got = "The script got [Ada Lovelace" + std::string(18, ' ') + "]";
    ASSERT_TRUE(WaitFor([&] { return call.Screen().find(got) != std::string::npos; }, 10000))
        << call.Screen();
    EXPECT_EQ(DoorEnds(15000), 0) << ReadBytes(board + "/door.out");
    EXPECT_TRUE(DropFileWritten());
}

TEST_P(TelnetScript, CallerHangingUpAtThePromptEndsTheCallWithTheDropFileWritten) {
    StartDoor();
    {
        CallerTerminal call(server, "telnet 127.0.0.1 " + std::to_string(port));
        ASSERT_TRUE(WaitFor([&] { return call.Screen().find("Your name?") != std::string::npos; }, 15000))
            << call.Screen();
    }   // the tmux server goes, and the telnet client with it: the line closes
    EXPECT_EQ(DoorEnds(15000), 0) << ReadBytes(board + "/door.out");
    EXPECT_TRUE(DropFileWritten());
}

// With TV_CHARSET=utf8 a caller on a UTF-8 terminal sees the script's CP437
// line drawing as such, and a letter it types reaches the script as one
// CP437 byte and comes back as the same letter.
TEST_P(TelnetScript, Utf8CallerSeesCp437AndTypesIntoIt) {
    WriteScript("VAR NAME C 30 0 1 *\r\n"
                "TEXT \"\xC4\xC4\xC4 Box \xB3 \xE1\"\r\n"   // ─── Box │ ß
                "PROMPT \"Your name?\" NAME\r\n"
                "TEXT \"Got [\" NAME \"]\"\r\n");
    StartDoor("utf8");
    CallerTerminal call(server, "LANG=C.UTF-8 telnet 127.0.0.1 " + std::to_string(port) + "; sleep 60", true);
    ASSERT_TRUE(WaitFor([&] { return call.Screen().find("Your name?") != std::string::npos; }, 15000))
        << call.Screen();
    EXPECT_NE(call.Screen().find("\u2500\u2500\u2500 Box \u2502 \u00DF"), std::string::npos)
        << call.Screen();
    call.Type("\u00C5sa");
    // Had the script been given the UTF-8 bytes C3h 85h, they would come
    // back as the two CP437 characters they are there ("\u251C\u00E0").
    ASSERT_TRUE(WaitFor([&] { return call.Screen().find("Got [\u00C5sa ") != std::string::npos; }, 10000))
        << call.Screen();
    EXPECT_EQ(DoorEnds(15000), 0) << ReadBytes(board + "/door.out");
}

// A plain socket caller that reads until the prompt; the host then ends the
// door with a signal, as a BBS does when its caller has gone.
TEST_P(TelnetScript, HangUpSignalsFromTheHostEndTheCallWithTheDropFileWritten) {
    for (int sig : {SIGHUP, SIGTERM}) {
        struct utimbuf old = {946684800, 946684800};
        ASSERT_EQ(utime((board + "/PCBOARD.SYS").c_str(), &old), 0);
        StartDoor();
        int s = tvtest::ConnectLoopback(port);
        ASSERT_GE(s, 0);
        std::string seen;
        ASSERT_TRUE(WaitFor([&] {
            char buf[1024];
            ssize_t n = recv(s, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) seen.append(buf, size_t(n));
            return seen.find("Your name?") != std::string::npos;
        }, 15000)) << seen;
        auto signalled = std::chrono::system_clock::now();
        kill(door, sig);
        EXPECT_EQ(DoorEnds(15000), 0) << sig << " " << ReadBytes(board + "/door.out");
        EXPECT_TRUE(DropFileWritten()) << sig;
        // A host that signals wants the door gone: no wait for the carrier
        // to come back (the UART way grants a lost carrier 1.5 s otherwise).
        // Measured to the drop file's writing, not to the exit, whose
        // sanitizer checks a loaded host can make long.
        struct stat st {};
        ASSERT_EQ(stat((board + "/PCBOARD.SYS").c_str(), &st), 0);
        auto written = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(written - signalled);
        EXPECT_LT(ms.count(), 1400) << sig << ": the wait for the carrier is 1.5 s";
        close(s);
    }
}

// A host that carries the caller's telnet bytes through a PTY (socat
// TCP-LISTEN ... EXEC:door,pty): with TV_TELNET=on the door negotiates on
// its standard I/O line too, and the caller's negotiation never reaches the
// script.
TEST_P(TelnetScript, TelnetOnAPtyFromTheHostIsSpoken) {
    if (!tvtest::Have("socat")) GTEST_SKIP() << "socat missing";
    port = tvtest::StartListener([&](int p) {
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(board.c_str()) != 0) _exit(126);
            setenv("TV_DRIVE_P", board.c_str(), 1);
            for (const char* v : {"TV_COM1", "TV_CHARSET", "TV_CLOCK", "TV_CLOCK_RATE", "PCB", "PCBDAT"}) unsetenv(v);
            setenv("TV_TELNET", "on", 1);
            setenv("TV_CONSOLE", "none", 1);
            std::string exec = "EXEC:" + std::string(TV_BIN_DIR) + "/tolvane MAIN.SCR NOSTOP,pty,raw,echo=0,setsid,ctty";
            execlp("socat", "socat", ("TCP-LISTEN:" + std::to_string(p) + ",bind=127.0.0.1,reuseaddr").c_str(),
                   exec.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return pid;
    }, &door);
    ASSERT_GT(port, 0) << "socat does not listen";
    int s = tvtest::ConnectLoopback(port);
    ASSERT_GE(s, 0);
    std::string seen;
    auto readSome = [&] {
        char buf[1024];
        ssize_t n = recv(s, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) seen.append(buf, size_t(n));
    };
    ASSERT_TRUE(WaitFor([&] {
        readSome();
        return seen.find("Your name?") != std::string::npos;
    }, 15000)) << seen;
    const std::string willEcho = {char(0xFF), char(0xFB), char(0x01)};
    EXPECT_EQ(seen.rfind(willEcho, 0), 0u) << "the door's offer comes first";
    // The caller agrees, and its terminal type exchange is stripped.
    const std::string answer = std::string{char(0xFF), char(0xFD), char(0x01), char(0xFF), char(0xFB), char(0x18)} +
                               "Ada" + std::string{char(0xFF), char(0xF1)} + "\r\n";
    ASSERT_EQ(send(s, answer.data(), answer.size(), 0), ssize_t(answer.size()));
    EXPECT_TRUE(WaitFor([&] {
        readSome();
        return seen.find("The script got [Ada" + std::string(27, ' ') + "]") != std::string::npos;
    }, 10000)) << seen;
    // Line ends stay CR LF: only a bare CR takes a NUL.
    EXPECT_NE(seen.find("Hello from the script"), std::string::npos) << seen;
    EXPECT_EQ(seen.find(std::string("\r\0\n", 3)), std::string::npos) << seen;
    EXPECT_EQ(DoorEnds(15000), 0);
    close(s);
}

INSTANTIATE_TEST_SUITE_P(Ways, TelnetScript, ::testing::Values("COM1", "PORT1"));

}  // namespace
