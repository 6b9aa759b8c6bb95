// Whole calls: tolvane on a board that boardkit made, its local screen in a
// detached tmux session of 80 x 25 (the sysop's console) and the caller on a
// TCP socket of this test. The sysop's keys go in with send-keys.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/host_files.h"
#include "tests/support/host_shell.h"

namespace {

using tvtest::Quote;
using tvtest::ReadBytes;
using tvtest::ShellWithErrors;
using tvtest::WaitFor;

class WholeCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tvtest::Have("tmux")) GTEST_SKIP() << "tmux is not installed";
        dir_ = tvtest::MakeScratchDir("tv_status.");
        ASSERT_FALSE(dir_.empty());
        std::string out = ShellWithErrors(Quote(Bin("boardkit")) + " init " + Quote(dir_));
        ASSERT_TRUE(out.empty() || out.find("rror") == std::string::npos) << out;
        std::ofstream(dir_ + "/call.tvs", std::ios::binary)
            << "VAR NAME C 20\r\nTEXT \"Hello caller\"\r\nNEWLINE\r\nPROMPT \"Name? \" NAME\r\nTEXT \"Bye\"\r\n";
    }
    void TearDown() override {
        if (dir_.empty()) return;
        tmux_.Kill();
        if (caller_ >= 0) close(caller_);
        tvtest::RemoveTree(dir_);
    }

    static std::string Bin(const char* name) { return std::string(TV_BIN_DIR) + "/" + name; }
    // Starts the door for JOHN DOE: a remote call at 14400 on the socket, or
    // a local call. The shell says how the door ended.
    void Start(bool remote) {
        // A remote door listens on a port FreePort picked; another program
        // may take the port first, and the door is then started again on
        // another one.
        int port = -1;
        for (int attempt = 0; attempt < 5; ++attempt) {
            port = tvtest::FreePort();
            std::string env = remote ? "TV_TELNET=off TV_COM1=listen:127.0.0.1:" + std::to_string(port) : "-u TV_COM1";
            env += " TERM=xterm-256color TV_CONSOLE=tty TV_TOLVANE=" + Quote(Bin("tolvane"));
            std::string inner = "cd " + Quote(dir_) + " && env " + env + " " + Quote(Bin("boardkit")) + " run " +
                                Quote(dir_) + " " + Quote(dir_ + "/call.tvs") + " --user 'john doe' --speed 14400" +
                                (remote ? "" : " --local") + "; echo DOOR-EXIT=$?; sleep 600";
            tmux_.Run("new-session -d -x 80 -y 25 -s door " + Quote(inner));
            if (!remote) break;
            pid_t shell = pid_t(std::atoi(tmux_.Run("display-message -p -t door '#{pane_pid}'").c_str()));
            bool ours = false;
            WaitFor([&] {
                bool other = tvtest::Listening(port);
                ours = shell > 0 && tvtest::ListeningUnder(shell, port);
                return ours || other || Screen().find("DOOR-EXIT=") != std::string::npos;
            }, 20000);
            if (ours) break;
            tmux_.Run("kill-session -t door");
            port = -1;
        }
        if (remote) {
            ASSERT_GT(port, 0) << Screen();
            caller_ = tvtest::ConnectLoopback(port);
            ASSERT_GE(caller_, 0);
            fcntl(caller_, F_SETFL, O_NONBLOCK);
            ASSERT_TRUE(WaitFor([&] { return Received().find("Name? ") != std::string::npos; })) << Received();
        }
        ASSERT_TRUE(WaitFor([&] { return Row(23).find("JOHN DOE") != std::string::npos; })) << Screen();
    }

    // Everything the caller received so far; closed_ once the door hung up.
    const std::string& Received() {
        char buf[4096];
        for (;;) {
            ssize_t n = recv(caller_, buf, sizeof buf, 0);
            if (n > 0) {
                got_.append(buf, size_t(n));
                continue;
            }
            if (n == 0) closed_ = true;
            break;
        }
        return got_;
    }
    void CallerTypes(const std::string& text) { ASSERT_EQ(send(caller_, text.data(), text.size(), 0), ssize_t(text.size())); }
    bool CallerSees(const std::string& text, size_t from = 0) {
        return WaitFor([&] { return Received().find(text, from) != std::string::npos; });
    }

    std::string Screen() { return tmux_.Pane("door"); }
    // A row of the pane, 80 columns wide.
    std::string Row(int n) {
        std::stringstream ss(Screen());
        std::string line;
        for (int i = 0; std::getline(ss, line); ++i)
            if (i == n) break;
        if (line.size() < 80) line.resize(80, ' ');
        return line;
    }
    bool RowShows(int n, int col, const std::string& text) {
        return WaitFor([&] { return Row(n).compare(size_t(col), text.size(), text) == 0; });
    }
    void Sysop(const std::string& keys) { tmux_.Run("send-keys -t door " + keys); }
    std::string SysByte(size_t at) {
        std::string s = ReadBytes(dir_ + "/PCBOARD.SYS");
        return at < s.size() ? s.substr(at, 1) : std::string();
    }
    bool DoorEnded(int code) {
        return WaitFor([&] { return Screen().find("DOOR-EXIT=" + std::to_string(code)) != std::string::npos; }, 15000);
    }

    tvtest::TmuxServer tmux_{"tv_status_" + std::to_string(getpid())};
    std::string dir_, got_;
    int caller_ = -1;
    bool closed_ = false;
};

TEST_F(WholeCallTest, CallerPageAndPageOrderWithASerialPort) {
    Start(true);
    std::string upper = Row(23), lower = Row(24);
    EXPECT_EQ(upper.substr(0, 38), "  (14400E) JOHN DOE - SPRINGFIELD, IL ") << upper;
    EXPECT_EQ(upper.substr(51, 14), " Tolvane v3.3 ") << "the title ends at column 63: " << upper;
    EXPECT_EQ(lower.substr(0, 3), "G (") << lower;
    EXPECT_NE(lower.find("Sec(0)=20  Times On="), std::string::npos) << lower;

    struct Step {
        int col;
        const char* upper;   // what the page's upper row shows at col
    };
    const Step pages[] = {
        {2, "Alt-H status page"},   // 2: PCBTEXT record 354
        {33, "E/D: "},              // 5: after the two (empty) phone numbers
        {2, "Msgs Left:"},          // 4
        {2, "PC-Modem: 38400"},     // 6: the line, since there is a port
        {2, "(14400E) JOHN DOE"},   // 3 again
    };
    for (const Step& p : pages) {
        Sysop("M-h");
        EXPECT_TRUE(RowShows(23, p.col, p.upper)) << p.upper << "\n" << Screen();
    }
    EXPECT_EQ(Received().find("Alt-H"), std::string::npos) << "the status line is the sysop's alone";
}

TEST_F(WholeCallTest, PageOrderWithoutASerialPort) {
    // PCBOARD.DAT line 52 names no port.
    std::string dat = ReadBytes(dir_ + "/PCBOARD.DAT");
    size_t at = 0;
    for (int line = 1; line < 52; ++line) at = dat.find('\n', at) + 1;
    size_t end = dat.find('\r', at);
    dat.replace(at, end - at, "NONE");
    std::ofstream(dir_ + "/PCBOARD.DAT", std::ios::binary) << dat;

    Start(false);
    EXPECT_EQ(Row(23).substr(0, 37), "  (Local) JOHN DOE - SPRINGFIELD, IL ") << Screen();
    const char* pages[] = {"Alt-H status page", "", "Msgs Left:", "(Local) JOHN DOE", "Alt-H status page"};
    for (const char* p : pages) {
        Sysop("M-h");
        if (*p) EXPECT_TRUE(RowShows(23, 2, p)) << p << "\n" << Screen();
        else EXPECT_TRUE(WaitFor([&] { return Row(23).find("E/D: ") != std::string::npos; })) << Screen();
    }
    Sysop("Enter");
    EXPECT_TRUE(DoorEnded(0)) << Screen();
}

TEST_F(WholeCallTest, AltXAndAltNMarkTheCallerInPcboardSys) {
    Start(true);
    EXPECT_EQ(SysByte(8), " ");
    struct Step {
        const char* key;
        const char* mark;
    };
    const Step steps[] = {{"M-x", "X"}, {"M-x", " "}, {"M-n", "N"}, {"M-x", "X"}};
    for (const Step& s : steps) {
        Sysop(s.key);
        EXPECT_TRUE(RowShows(23, 73, s.mark)) << s.key << "\n" << Screen();
        EXPECT_TRUE(WaitFor([&] { return SysByte(8) == s.mark; })) << s.key << " PCBOARD.SYS has '" << SysByte(8) << "'";
    }
}

TEST_F(WholeCallTest, F9BlanksAndRestoresTheLocalScreen) {
    Start(true);
    std::string before = Screen();
    Sysop("F9");
    ASSERT_TRUE(WaitFor([&] { return Screen().find_first_not_of(" \n") == std::string::npos; })) << Screen();
    EXPECT_TRUE(WaitFor([&] { return SysByte(0) == " "; })) << "PCBOARD.SYS says the display is off";
    // The caller's output goes on while the screen is blank.
    CallerTypes("Ann");
    ASSERT_TRUE(CallerSees("Ann"));
    Sysop("F9");
    ASSERT_TRUE(RowShows(23, 2, "(14400E) JOHN DOE")) << Screen();
    EXPECT_NE(Screen().find("Name? Ann"), std::string::npos) << Screen();
    EXPECT_TRUE(WaitFor([&] { return SysByte(0) == "-"; })) << "and on again";
}

TEST_F(WholeCallTest, F10ChatBothWaysThenTheCallersScreenIsRepainted) {
    Start(true);
    size_t start = Received().size();
    Sysop("F10");
    ASSERT_TRUE(CallerSees("Chat with the Sysop (the sysop ends it with Esc).", start)) << Received();
    Sysop("-l 'hello there'");
    ASSERT_TRUE(CallerSees("hello there", start)) << Received();
    CallerTypes("\rhi sysop\r");
    ASSERT_TRUE(WaitFor([&] { return Screen().find("hi sysop") != std::string::npos; })) << Screen();
    EXPECT_NE(Screen().find("Chat with the Sysop"), std::string::npos);
    size_t chatEnd = Received().size();
    Sysop("Escape");
    // The screen from before the chat, cleared and painted again.
    ASSERT_TRUE(CallerSees("\x1b[2J", chatEnd)) << Received().substr(chatEnd);
    size_t clear = Received().find("\x1b[2J", chatEnd);
    EXPECT_TRUE(CallerSees("Hello caller", clear)) << Received().substr(clear);
    EXPECT_TRUE(CallerSees("Name? ", clear)) << Received().substr(clear);
    // The prompt goes on where it was.
    CallerTypes("Ann\r");
    EXPECT_TRUE(CallerSees("Bye", clear)) << Received().substr(clear);
    EXPECT_TRUE(DoorEnded(0)) << Screen();
}

TEST_F(WholeCallTest, F2HangsUpWithTheGoodbyeAndWritesPcboardSys) {
    Start(true);
    ASSERT_EQ(ReadBytes(dir_ + "/PCBOARD.SYS").size(), 144u);
    size_t start = Received().size();
    Sysop("F2");
    // PCBTEXT record 59 on a line of its own (its colour follows the line end).
    const std::string goodbye = "The system operator has ended this call.  Goodbye!";
    ASSERT_TRUE(CallerSees(goodbye + "\r\n", start)) << Received();
    size_t at = Received().find(goodbye, start);
    EXPECT_NE(Received().substr(start, at - start).find("\r\n"), std::string::npos) << Received().substr(start);
    EXPECT_TRUE(WaitFor([&] {
        Received();
        return closed_;
    })) << "the line was hung up";
    EXPECT_TRUE(DoorEnded(0)) << Screen();
    EXPECT_EQ(ReadBytes(dir_ + "/PCBOARD.SYS").size(), 146u) << "written back by the door";
}

// What the door said last stays on the sysop's terminal after it ends: the
// last local screen is printed on the normal screen, and the error text
// follows on standard error once the terminal is given back.
TEST_F(WholeCallTest, LastScreenAndTheErrorStayOnTheTerminalAfterTheEnd) {
    std::ofstream(dir_ + "/bad.tvs", std::ios::binary) << "TEXT \"See you soon\"\r\nFROBNICATE now\r\n";
    std::string inner = "cd " + Quote(dir_) + " && env -u TV_COM1 TERM=xterm-256color TV_CONSOLE=tty TV_TOLVANE=" +
                        Quote(Bin("tolvane")) + " " + Quote(Bin("boardkit")) + " run " + Quote(dir_) + " " +
                        Quote(dir_ + "/bad.tvs") + " --user 'john doe' --local -- NOSTOP; echo DOOR-EXIT=$?; sleep 600";
    tmux_.Run("new-session -d -x 80 -y 25 -s door " + Quote(inner));
    ASSERT_TRUE(DoorEnded(1)) << Screen();
    EXPECT_EQ(tmux_.Run("display-message -p -t door '#{alternate_on}'"), "0\n");
    std::string screen = tmux_.Run("capture-pane -p -S -100 -t door");   // with what scrolled away
    size_t seen = screen.find("See you soon"), error = screen.find("Error: Invalid command: FROBNICATE");
    ASSERT_NE(seen, std::string::npos) << screen;
    ASSERT_NE(error, std::string::npos) << screen;
    EXPECT_LT(seen, error);
    EXPECT_NE(screen.find("JOHN DOE"), std::string::npos) << "the status line too: " << screen;
    // The standard error copy comes last, right before the shell's line.
    EXPECT_NE(screen.find("Script Line: FROBNICATE now\nDOOR-EXIT=1"), std::string::npos) << screen;
}

// A fatal configuration error found in a terminal (the text file's drive is
// not mapped) is read on the terminal once the door has given it back.
TEST_F(WholeCallTest, FatalErrorInATerminalIsReadAfterTheEnd) {
    std::string inner = "cd " + Quote(dir_) + " && env -u TV_COM1 -u TV_DRIVE_P -u PCBDAT TERM=xterm-256color TV_CLOCK_RATE=50 " +
                        Quote(Bin("tolvane")) + " call.tvs; echo DOOR-EXIT=$?; sleep 600";
    tmux_.Run("new-session -d -x 80 -y 25 -s door " + Quote(inner));
    ASSERT_TRUE(DoorEnded(99)) << Screen();
    std::string screen = Screen();
    EXPECT_NE(screen.find("P:\\PCBTEXT is unavailable!\nExiting to DOS!\nDOOR-EXIT=99"), std::string::npos) << screen;
}

// A line that cannot be opened is named on the terminal with exit code 99;
// the board's drop file stays as the host wrote it.
TEST_F(WholeCallTest, RefusedLineIsNamedOnTheTerminal) {
    std::string before;
    std::string inner = "cd " + Quote(dir_) + " && env TV_COM1=tcp:127.0.0.1:1 TERM=xterm-256color TV_CONSOLE=tty TV_TOLVANE=" +
                        Quote(Bin("tolvane")) + " " + Quote(Bin("boardkit")) + " run " + Quote(dir_) + " " +
                        Quote(dir_ + "/call.tvs") + " --user 'john doe'; echo DOOR-EXIT=$?; sleep 600";
    tmux_.Run("new-session -d -x 80 -y 25 -s door " + Quote(inner));
    ASSERT_TRUE(DoorEnded(99)) << Screen();
    std::string screen = Screen();
    EXPECT_NE(screen.find("tolvane: TV_COM1: 127.0.0.1:1: "), std::string::npos) << screen;
    EXPECT_EQ(ReadBytes(dir_ + "/PCBOARD.SYS").size(), 144u) << "not written back";
}

// Keys typed faster than the door takes them (a paste) are all kept: the
// console holds them and feeds the 15-key BIOS ring as it empties.
TEST_F(WholeCallTest, KeysPastedAtTheConsoleAreNotLost) {
    std::ofstream(dir_ + "/paste.tvs", std::ios::binary)
        << "VAR A C 25\r\nPROMPT \"Paste: \" A\r\nLOG_DATA \"" << dir_ << "/got.txt\"\r\nA\r\nLOG_DATA\r\n";
    std::string inner = "cd " + Quote(dir_) + " && env -u TV_COM1 TERM=xterm-256color TV_CONSOLE=tty TV_TOLVANE=" +
                        Quote(Bin("tolvane")) + " " + Quote(Bin("boardkit")) + " run " + Quote(dir_) + " " +
                        Quote(dir_ + "/paste.tvs") + " --user 'john doe' --local; echo DOOR-EXIT=$?; sleep 600";
    tmux_.Run("new-session -d -x 80 -y 25 -s door " + Quote(inner));
    ASSERT_TRUE(WaitFor([&] { return Screen().find("Paste: ") != std::string::npos; })) << Screen();
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXY";   // 25, in one write to the terminal
    Sysop("-l " + letters);
    Sysop("Enter");
    ASSERT_TRUE(DoorEnded(0)) << Screen();
    EXPECT_EQ(ReadBytes(dir_ + "/got.txt"), letters + "\r\n");
}

}  // namespace
