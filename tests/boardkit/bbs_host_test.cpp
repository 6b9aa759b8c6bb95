// Whole calls under a modern BBS host (boardkit door, from each drop file
// to the written-back file) and without one (boardkit serve with real telnet
// clients at once).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include "boardkit_fixture.h"
#include "tests/support/host_shell.h"

namespace {

// The caller is asked one thing; the answer lands in the board's ANSWERS.TXT.
const char kAskScript[] =
    "VAR COLOUR C 10\r\n"
    "CLEARCRT\r\n"
    "DISPLAY 2 1 \"Hello @USER@ on node @NODE@\"\r\n"
    "ACCEPT 4 1 \"Favourite colour: \" COLOUR\r\n"
    "LOG_DATA \"@ANSWERS@\"\r\n"
    "@USER@ \" likes \" COLOUR\r\n"
    "LOG_DATA\r\n";

class BbsHostTest : public BoardkitTest {
protected:
    void SetUp() override {
        BoardkitTest::SetUp();
        board_ = Path("bbs");
        std::string text = kAskScript;
        text.replace(text.find("@ANSWERS@"), 9, Path("ANSWERS.TXT"));
        script_ = Path("ask.tvs");
        tvtest::WriteBytes(script_, text);
    }
    std::string Answers() const { return tvtest::ReadBytes(Path("ANSWERS.TXT")); }

    // Starts argv with this environment added, standard input and output on
    // io (-1: /dev/null; outFile: output and errors to that file), and keep
    // given to it as descriptor keepAs.
    static pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, int io,
                       int keep = -1, int keepAs = -1, const std::string& outFile = "") {
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid != 0) return pid;
        int null = open("/dev/null", O_RDWR);
        int out = outFile.empty() ? -1 : open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(io >= 0 ? io : null, 0);
        dup2(out >= 0 ? out : io >= 0 ? io : null, 1);
        if (out >= 0) dup2(out, 2);
        if (keep >= 0) {
            dup2(keep, keepAs);
            fcntl(keepAs, F_SETFD, 0);
        }
        for (const std::string& e : env) putenv(strdup(e.c_str()));
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(strdup(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    static int Wait(pid_t pid) {
        int status = 0;
        // A door that never ends fails the test instead of hanging it.
        if (!tvtest::WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 30000)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Reads s until text has come (or the line closed); what came.
    static std::string ReadUntil(int s, const std::string& text, std::string& seen) {
        tvtest::WaitFor([&] {
            pollfd p{s, POLLIN, 0};
            if (poll(&p, 1, 0) == 1) {
                char buf[4096];
                ssize_t n = recv(s, buf, sizeof buf, 0);
                if (n <= 0) return true;
                seen.append(buf, size_t(n));
            }
            return seen.find(text) != std::string::npos;
        });
        return seen;
    }
    static std::string PlainLine(const std::string& file, size_t line) {
        std::string text = tvtest::ReadBytes(file);
        size_t at = 0;
        for (size_t n = 1; n < line && at != std::string::npos; ++n) {
            at = text.find('\n', at);
            if (at != std::string::npos) ++at;
        }
        if (at == std::string::npos) return "";
        std::string l = text.substr(at, text.find('\n', at) - at);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        return l;
    }
    // A door call: the caller on the socket pair's far end answers the
    // question with colour; the door's exit code.
    int Call(const std::vector<std::string>& args, const std::vector<std::string>& env, int io, int keep, int keepAs,
             int caller, const std::string& colour, std::string& seen) {
        pid_t pid = Spawn(args, env, io, keep, keepAs);
        if (io >= 0) close(io);
        if (keep >= 0) close(keep);
        ReadUntil(caller, "Favourite colour: ", seen);
        std::string answer = colour + "\r";
        EXPECT_EQ(send(caller, answer.data(), answer.size(), MSG_NOSIGNAL), ssize_t(answer.size()));
        int code = Wait(pid);
        ReadUntil(caller, "\x01never", seen);
        close(caller);
        return code;
    }
    std::vector<std::string> DoorArgs(const std::string& drop) const {
        return {Boardkit(), "door", board_, drop, script_};
    }
    static std::vector<std::string> DoorEnv() { return {"TV_TOLVANE=" + Tolvane(), "TV_CONSOLE=none"}; }

    std::string board_, script_;
};

TEST_F(BbsHostTest, Door32SysWithASocketHandle) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::string drop = Path("door32.sys");
    // Descriptor 5 in the door: the host named it on line 2.
    tvtest::WriteBytes(drop, tvtest::DosLines("2\n5\n57600\nHost 1.0\n12\nAda Lovelace\nada\n55\n30\n1\n2\n"));
    std::string seen;
    ASSERT_EQ(Call(DoorArgs(drop), DoorEnv(), -1, pair[1], 5, pair[0], "blue", seen), 0) << seen;
    EXPECT_NE(seen.find("Hello ADA LOVELACE on node 2"), std::string::npos) << seen;
    EXPECT_EQ(Answers().substr(0, 23), "ADA LOVELACE likes blue");
    // Written back: the minutes the call left (it took well under a minute
    // but the door counts the minute it started), the level as it was.
    EXPECT_EQ(PlainLine(drop, 8), "55");
    std::string left = PlainLine(drop, 9);
    EXPECT_TRUE(left == "30" || left == "29") << left;
    EXPECT_EQ(PlainLine(drop, 2), "5");
    EXPECT_EQ(tvtest::ReadBytes(drop).find("\r\n"), 1u) << "CR LF kept";
    // The node is made, the caller became a user of the board.
    BoardConfig b;
    ASSERT_EQ(LoadBoardConfig((board_ + "/node2/PCBOARD.DAT").c_str(), b), 0);
    EXPECT_EQ(b.nodeNumber, 2);
    EXPECT_TRUE(b.multiNode);
    std::string users = tvtest::ReadBytes(board_ + "/USERS");
    EXPECT_NE(users.find("ADA LOVELACE"), std::string::npos);
    std::string out;
    ASSERT_EQ(Shell("'" + Boardkit() + "' show " + board_ + "/node2", out), 0) << out;
    EXPECT_NE(out.find("written back by the door"), std::string::npos) << out;
    EXPECT_NE(out.find("security 55"), std::string::npos) << out;
}

TEST_F(BbsHostTest, DoorSysCallerOnStandardIo) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    std::string drop = Path("DOOR.SYS");
    std::string lines =
        "COM1:\n19200\n8\n3\n19200\nY\nN\nY\nY\nGrace Hopper\nArlington, VA\n555 0101\n555 0102\nCOBOL\n70\n12\n"
        "12/01/26\n2700\n45\nGR\n24\nN\n1\n1\n12/31/27\n9\nZ\n0\n0\n0\n9999\n";
    tvtest::WriteBytes(drop, tvtest::DosLines(lines));
    tvtest::WriteBytes(Path("before"), tvtest::ReadBytes(drop));
    std::string seen;
    // TV_COM1 unset: the caller on the door's standard input and output.
    std::vector<std::string> env = DoorEnv();
    env.push_back("TV_COM1=stdio");
    ASSERT_EQ(Call(DoorArgs(drop), env, pair[1], -1, -1, pair[0], "teal", seen), 0) << seen;
    EXPECT_NE(seen.find("Hello GRACE HOPPER on node 3"), std::string::npos) << seen;
    EXPECT_EQ(Answers().substr(0, 23), "GRACE HOPPER likes teal");
    std::string minutes = PlainLine(drop, 19);
    EXPECT_TRUE(minutes == "45" || minutes == "44") << minutes;
    EXPECT_EQ(PlainLine(drop, 18), std::to_string(std::stoi(minutes) * 60));
    EXPECT_EQ(PlainLine(drop, 15), "70");
    // Every other line as the host wrote it.
    for (size_t n = 1; n <= 31; ++n) {
        if (n == 18 || n == 19) continue;
        EXPECT_EQ(PlainLine(drop, n), PlainLine(Path("before"), n)) << n;
    }
}

TEST_F(BbsHostTest, DorInfoLocalCallOfAUserTheBoardKnows) {
    std::string out;
    ASSERT_EQ(Shell("'" + Boardkit() + "' init " + board_, out), 0) << out;
    std::string usersBefore = tvtest::ReadBytes(board_ + "/USERS");
    std::string drop = Path("DORINFO4.DEF");
    tvtest::WriteBytes(drop, tvtest::DosLines("Test Board\nMIRA\nLINDQVIST\nCOM0\n0 BAUD,N,8,1\n0\nJOHN\nDOE\n"
                                              "Springfield, IL\n1\n25\n33\n-1\n"));
    std::string script = Path("who.tvs");
    tvtest::WriteBytes(script, "LOG_DATA \"" + Path("ANSWERS.TXT") + "\"\r\n@USER@ \"/\" @NODE@\r\nLOG_DATA\r\n");
    pid_t pid = Spawn({Boardkit(), "door", board_, drop, script}, DoorEnv(), -1);
    ASSERT_EQ(Wait(pid), 0);
    EXPECT_EQ(Answers().substr(0, 10), "JOHN DOE/4");
    EXPECT_EQ(tvtest::ReadBytes(board_ + "/USERS"), usersBefore) << "a known user is not added again";
    EXPECT_EQ(PlainLine(drop, 11), "25");
    std::string left = PlainLine(drop, 12);
    EXPECT_TRUE(left == "33" || left == "32") << left;
    EXPECT_EQ(PlainLine(drop, 13), "-1");
}

TEST_F(BbsHostTest, DoorRefusesBadDropFiles) {
    std::string out;
    tvtest::WriteBytes(Path("DOOR32.SYS"), "2\r\n5\r\n");
    tvtest::WriteBytes(Path("EXITINFO.BBS"), "x");
    struct Case {
        std::string args;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"door " + board_ + " " + Path("DOOR32.SYS") + " x.tvs", 1, "at least 10"},
        {"door " + board_ + " " + Path("EXITINFO.BBS") + " x.tvs", 1, "not a DOOR32.SYS"},
        {"door " + board_ + " " + Path("DOOR.SYS") + " x.tvs", 1, "No such file"},
        {"door " + board_ + " x", 2, "needs a board directory, a drop file and a script"},
        {"door --node=0 " + board_ + " a b", 2, "--node must be 1 to 65535"},
        {"door --line " + board_, 2, "needs a board directory"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Shell("'" + Boardkit() + "' " + c.args, out), c.code) << c.args;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.args << ": " << out;
    }
}

// A real telnet client whose keys the test types; what it shows goes to a file.
struct Telnet {
    pid_t pid = -1;
    int keys = -1;
    std::string screen;
    bool Start(int port, const std::string& file) {
        int p[2];
        if (pipe(p) != 0) return false;
        screen = file;
        std::fflush(nullptr);
        pid = fork();
        if (pid == 0) {
            int out = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
            dup2(p[0], 0);
            dup2(out, 1);
            dup2(out, 2);
            close(p[1]);
            execlp("telnet", "telnet", "127.0.0.1", std::to_string(port).c_str(), (char*)nullptr);
            _exit(127);
        }
        close(p[0]);
        keys = p[1];
        return pid > 0;
    }
    void Type(const std::string& text) const { EXPECT_EQ(write(keys, text.data(), text.size()), ssize_t(text.size())); }
    std::string Shown() const { return tvtest::ReadBytes(screen); }
    bool Sees(const std::string& text) const {
        return tvtest::WaitFor([&] { return Shown().find(text) != std::string::npos; });
    }
    void HangUp() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
        if (keys >= 0) close(keys);
        keys = -1;
    }
    ~Telnet() { HangUp(); }
};

TEST_F(BbsHostTest, ServeThreeTelnetCallersAtOnceAndAFourthIsBusy) {
    if (!tvtest::Have("telnet")) GTEST_SKIP() << "telnet is not installed";
    std::string log = Path("serve.log");
    pid_t server = -1;
    int port = tvtest::StartListener([&](int p) {
        return Spawn({Boardkit(), "serve", board_, script_, "--listen=127.0.0.1:" + std::to_string(p), "--nodes",
                      "3", "--log", log},
                     {"TV_TOLVANE=" + Tolvane()}, -1, -1, -1, Path("server.out"));
    }, &server);
    ASSERT_GT(port, 0) << tvtest::ReadBytes(Path("server.out"));

    // One after another, so the nodes come in order; each stays on.
    Telnet john, guest, zed;
    ASSERT_TRUE(john.Start(port, Path("john.txt")));
    ASSERT_TRUE(john.Sees("Your name (Enter for guest): ")) << john.Shown();
    john.Type("john doe\r\n");
    ASSERT_TRUE(john.Sees("Password: ")) << john.Shown();
    john.Type("wrong\r\n");
    ASSERT_TRUE(john.Sees("Wrong password.")) << john.Shown();
    john.Type("secret\r\n");
    ASSERT_TRUE(john.Sees("Favourite colour: ")) << john.Shown();
    ASSERT_TRUE(guest.Start(port, Path("guest.txt")));
    ASSERT_TRUE(guest.Sees("Your name")) << guest.Shown();
    guest.Type("\r\n");
    ASSERT_TRUE(guest.Sees("Favourite colour: ")) << guest.Shown();
    ASSERT_TRUE(zed.Start(port, Path("zed.txt")));
    ASSERT_TRUE(zed.Sees("Your name")) << zed.Shown();
    zed.Type("Zed Newman\r\n");
    ASSERT_TRUE(zed.Sees("Favourite colour: ")) << zed.Shown();
    EXPECT_NE(john.Shown().find("Hello JOHN DOE on node 1"), std::string::npos) << john.Shown();
    EXPECT_NE(guest.Shown().find("Hello GUEST on node 2"), std::string::npos) << guest.Shown();
    EXPECT_NE(zed.Shown().find("Welcome, new user ZED NEWMAN"), std::string::npos) << zed.Shown();
    EXPECT_NE(zed.Shown().find("Hello ZED NEWMAN on node 3"), std::string::npos) << zed.Shown();

    // A fourth caller: every node is taken.
    Telnet fourth;
    ASSERT_TRUE(fourth.Start(port, Path("fourth.txt")));
    ASSERT_TRUE(fourth.Sees("All nodes are busy")) << fourth.Shown();
    EXPECT_TRUE(fourth.Sees("Connection closed by foreign host")) << fourth.Shown();

    // Zed hangs up in the middle of the script; John answers and his call ends.
    zed.HangUp();
    john.Type("red\r\n");
    ASSERT_TRUE(john.Sees("Connection closed by foreign host")) << john.Shown();
    ASSERT_TRUE(tvtest::WaitFor([&] {
        std::string l = tvtest::ReadBytes(log);
        return l.find("node 1: call ended, exit code 0") != std::string::npos &&
               l.find("node 3: call ended") != std::string::npos;
    })) << tvtest::ReadBytes(log);

    // Node 3 is free again: the next caller gets it.
    Telnet again;
    ASSERT_TRUE(again.Start(port, Path("again.txt")));
    ASSERT_TRUE(again.Sees("Welcome to node")) << again.Shown();
    EXPECT_TRUE(again.Shown().find("node 1.") != std::string::npos ||
                again.Shown().find("node 3.") != std::string::npos)
        << again.Shown();
    again.HangUp();

    // SIGTERM with the guest still in the script: hung up, the door ends, exit 0.
    ASSERT_EQ(kill(server, SIGTERM), 0);
    EXPECT_EQ(Wait(server), 0) << tvtest::ReadBytes(log);
    EXPECT_TRUE(guest.Sees("Connection closed by foreign host")) << guest.Shown();
    std::string l = tvtest::ReadBytes(log);
    EXPECT_NE(l.find("node 1: JOHN DOE from 127.0.0.1"), std::string::npos) << l;
    EXPECT_NE(l.find("node 2: GUEST from 127.0.0.1"), std::string::npos) << l;
    EXPECT_NE(l.find("node 3: ZED NEWMAN from 127.0.0.1"), std::string::npos) << l;
    EXPECT_NE(l.find("all nodes busy: 127.0.0.1"), std::string::npos) << l;
    EXPECT_NE(l.find("node 2: call ended"), std::string::npos) << l;
    EXPECT_NE(l.rfind("stopped"), std::string::npos) << l;
    // Only John's answer was given; the guest's door wrote its files back.
    EXPECT_EQ(Answers().substr(0, 18), "JOHN DOE likes red");
    EXPECT_EQ(Answers().find("ZED"), std::string::npos);
    EXPECT_EQ(tvtest::ReadBytes(board_ + "/node2/PCBOARD.SYS").size(), 146u);
}

}  // namespace

namespace {

// Nodes of one board add their new callers at the same moment: every one is
// in the users file, USERS.INF and the name index, once, and a record that
// a door wrote meanwhile (the sysop's mail flags in USERS.INF) is kept.
TEST_F(BbsHostTest, UsersAddedAtOnceFromManyNodesAreAllKept) {
    std::string out;
    ASSERT_EQ(Shell("'" + Boardkit() + "' init " + board_, out), 0) << out;
    std::string inf = board_ + "/USERS.INF";
    std::string marked = tvtest::ReadBytes(inf);
    const size_t sysopMail = 16 + 0 * 34 + 25;      // header, no applications, record 1 after its name
    marked[sysopMail] = '\x5a';
    tvtest::WriteBytes(inf, marked);
    const int kUsers = 12;
    std::string command;
    for (int i = 0; i < kUsers; ++i)
        command += "'" + Boardkit() + "' user add " + board_ + " 'CALLER NUMBER " + std::to_string(i) + "' & ";
    ASSERT_EQ(Shell(command + "wait", out), 0) << out;
    std::string users = tvtest::ReadBytes(board_ + "/USERS");
    ASSERT_EQ(users.size(), size_t(4 + kUsers) * 400) << out;
    std::string index = tvtest::ReadBytes(board_ + "/PCBNDX.C");
    EXPECT_EQ(index.size(), size_t(kUsers) * 27);
    std::string after = tvtest::ReadBytes(inf);
    for (int i = 0; i < kUsers; ++i) {
        std::string name = "CALLER NUMBER " + std::to_string(i);
        size_t at = users.find(name + (i < 10 ? " " : ""));
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_EQ(users.find(name + (i < 10 ? " " : ""), at + 1), std::string::npos) << name << " twice";
        EXPECT_NE(index.find(name), std::string::npos) << name;
        EXPECT_NE(after.find(name), std::string::npos) << name;
    }
    EXPECT_EQ(after[sysopMail], '\x5a');
}

}  // namespace
