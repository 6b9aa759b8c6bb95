// Whole runs of the tolvane binary on a board made by the PCBoard stand-in.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>

#include "tests/door_startup/startup_fixture.h"

namespace {

using WholeRunTest = BoardTest;

// Runs tolvane in the board directory on a script; exit code, with standard
// output and standard error kept.
struct DoorRun {
    int code;
    std::string out, err;
};

DoorRun RunDoor(const std::string& script, const std::string& env = "", bool noStop = true) {
    std::string out = "/tmp/tvrun-out-" + std::to_string(getpid());
    std::string err = "/tmp/tvrun-err-" + std::to_string(getpid());
    std::string cmd = env + " '" TV_BIN_DIR "/tolvane' '" + script + "'" + (noStop ? " NOSTOP" : "") + " </dev/null >'" +
                      out + "' 2>'" + err + "'";
    int status = std::system(cmd.c_str());
    DoorRun r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
    unlink(out.c_str());
    unlink(err.c_str());
    return r;
}

TEST_F(WholeRunTest, ScriptEndsAndTheCallGoesBack) {
    std::string users = ReadAll(Path("USERS.SYS"));
    WriteAll(Path("t.scr"), "; a script that does nothing\r\n");
    DoorRun r = RunDoor("t.scr");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    std::string sys = ReadAll(Path("PCBOARD.SYS"));
    EXPECT_EQ(sys.size(), 146u);
    EXPECT_GE(Word(sys, 109), 58);
    EXPECT_LE(Word(sys, 109), 60);
    EXPECT_EQ(ReadAll(Path("USERS.SYS")), users);
    EXPECT_FALSE(Exists(Path("PCBSTUFF.KBD")));
}

TEST_F(WholeRunTest, ThroughTheBoardsEnvironment) {
    // As the board's batch file starts it: PCBOARD.DAT found through PCBDAT,
    // the drop files in PCBDRIVE and PCBDIR.
    WriteAll(Path("t.scr"), "; nothing\r\n");
    ASSERT_EQ(mkdir(Path("work").c_str(), 0755), 0);
    ASSERT_EQ(chdir(Path("work").c_str()), 0);
    setenv("PCBDAT", "P:\\PCBOARD.DAT", 1);
    setenv("PCBDRIVE", "P:", 1);
    setenv("PCBDIR", "\\", 1);
    DoorRun r = RunDoor(Path("t.scr"));
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(ReadAll(Path("PCBOARD.SYS")).size(), 146u);
}

TEST_F(WholeRunTest, UsersSysMissing) {
    WriteAll(Path("t.scr"), "; nothing\r\n");
    ASSERT_EQ(unlink(Path("USERS.SYS").c_str()), 0);
    DoorRun r = RunDoor("t.scr");
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("\nError starting InitDoor() routine.\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "Error starting InitDoor() routine.\n") << "the sysop's copy, after the screen is given back";
}

TEST_F(WholeRunTest, FatalErrorsEndWith99) {
    WriteAll(Path("t.scr"), "; nothing\r\n");
    SetBoardLine(1, "PCBoard Version 12.0");
    DoorRun r = RunDoor("t.scr");
    EXPECT_EQ(r.code, 99);
    EXPECT_EQ(r.err, "Wrong version of PCBOARD.DAT file\nExiting to DOS!\n");
    ASSERT_EQ(unlink(Path("PCBOARD.DAT").c_str()), 0);
    r = RunDoor("t.scr");
    EXPECT_EQ(r.code, 99);
    EXPECT_EQ(r.err, "Can't find pcboard.dat\n");
}

// Standard error that is the same file as standard output (a terminal, or a
// host's log) still gets the fatal text when no remote caller is known to
// be on it.
TEST_F(WholeRunTest, FatalTextReachesStandardErrorSharedWithOutput) {
    WriteAll(Path("t.scr"), "; nothing\r\n");
    ASSERT_EQ(unlink(Path("PCBOARD.DAT").c_str()), 0);
    std::string both = Path("both.txt");
    int status = std::system(("'" TV_BIN_DIR "/tolvane' t.scr NOSTOP </dev/null >'" + both + "' 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 99);
    EXPECT_EQ(ReadAll(both), "Can't find pcboard.dat\n");
}

// A line that cannot be opened is a configuration error: exit code 99, the
// setting named on standard error, and the board's files as they were.
TEST_F(WholeRunTest, UnopenableLinesAreConfigurationErrors) {
    MakeCaller("JOHN DOE", 60, false);
    WriteAll(Path("t.scr"), "TEXT hello\r\n");
    int busy = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(busy, 1), 0);
    socklen_t len = sizeof at;
    getsockname(busy, reinterpret_cast<sockaddr*>(&at), &len);
    std::string busyPort = std::to_string(ntohs(at.sin_port));
    const char* lines[] = {"serial:/dev/tv-no-such-port", "tcp:127.0.0.1:1", "fd:97", "unix:/nonexistent/door.sock",
                           "listen:127.0.0.1:"};
    std::string sys = ReadAll(Path("PCBOARD.SYS")), users = ReadAll(Path("USERS.SYS"));
    for (std::string line : lines) {
        if (line == "listen:127.0.0.1:") line += busyPort;   // the address is in use
        SCOPED_TRACE(line);
        DoorRun r = RunDoor("t.scr", "TV_COM1='" + line + "'");
        EXPECT_EQ(r.code, 99) << r.err;
        EXPECT_EQ(r.err.rfind("tolvane: TV_COM1: ", 0), 0u) << r.err;
        EXPECT_EQ(ReadAll(Path("PCBOARD.SYS")), sys);
        EXPECT_EQ(ReadAll(Path("USERS.SYS")), users);
        EXPECT_EQ(ReadAll(Path("CALLER")), "");
    }
    close(busy);
}

// A script error ends the run and the sysop's copy goes to standard error;
// with no caller and no console the key wait ends at once.
TEST_F(WholeRunTest, HeadlessScriptErrorEndsWithoutAKey) {
    WriteAll(Path("t.scr"), "TEXT before\r\nFROBNICATE now\r\n");
    auto start = std::chrono::steady_clock::now();
    DoorRun r = RunDoor("t.scr", "TV_COM1=none TV_CONSOLE=none TV_CLOCK_RATE=1", false);
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "Error: Invalid command: FROBNICATE\nScript Line: FROBNICATE now\n");
    EXPECT_LT(seconds, 10.0);
}

// A host started from a terminal passes it on to its doors: the documented
// host launches run the door headless, so it never draws over the host.
TEST_F(WholeRunTest, DocumentedHostLaunchesAreHeadless) {
    struct Doc { const char* file; const char* from; const char* to; };
    const Doc docs[] = {
        {"/docs/settings.md", "## How hosts launch the door", "A real modem"},
        {"/README.md", "## Running the door from a BBS host", "When something is wrong"},
    };
    for (const Doc& d : docs) {
        std::string text = ReadAll(std::string(TV_SOURCE_DIR) + d.file);
        size_t from = text.find(d.from), to = text.find(d.to, from);
        ASSERT_NE(from, std::string::npos) << d.file;
        ASSERT_NE(to, std::string::npos) << d.file;
        std::istringstream section(text.substr(from, to - from));
        int launches = 0;
        for (std::string line; std::getline(section, line);) {
            if (line.rfind("    ", 0) != 0 || line.find("tolvane QUEST.SCR") == std::string::npos) continue;
            ++launches;
            EXPECT_NE(line.find("TV_CONSOLE=none"), std::string::npos) << d.file << ": " << line;
        }
        EXPECT_EQ(launches, 3) << d.file;
    }
}

}  // namespace
