// A real telnet client inside a detached tmux session calls a small door
// that listens on a TCP port, through the UART way and the FOSSIL way.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::string Shell(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

bool Have(const char* tool) { return Shell(std::string("command -v ") + tool).size() > 0; }

int FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

// True once something listens on 127.0.0.1:port (read from /proc, so the
// door's single accept is not used up by the check).
bool Listening(int port) {
    std::ifstream f("/proc/net/tcp");
    std::string line;
    char want[16];
    std::snprintf(want, sizeof want, ":%04X", port);
    while (std::getline(f, line))
        if (line.find(std::string("0100007F") + want) != std::string::npos &&
            line.find(" 0A ") != std::string::npos)
            return true;
    return false;
}

template <class F>
bool WaitFor(F cond, int ms) {
    for (int i = 0; i < ms / 50; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return cond();
}

class TelnetCaller : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!Have("tmux") || !Have("telnet")) GTEST_SKIP() << "tmux or telnet missing";
        socketName = "tvcomm" + std::to_string(getpid());
        outPath = "/tmp/" + socketName + ".out";
    }
    void TearDown() override {
        if (!socketName.empty()) Shell("tmux -L " + socketName + " kill-server 2>/dev/null");
        if (probe > 0) {
            kill(probe, SIGKILL);
            waitpid(probe, nullptr, 0);
        }
        if (!outPath.empty()) unlink(outPath.c_str());
    }
    std::string Screen() { return Shell("tmux -L " + socketName + " capture-pane -p -t call"); }
    std::string socketName, outPath;
    pid_t probe = -1;
};

TEST_P(TelnetCaller, GreetingArrivesAndTheTypedAnswerIsReceived) {
    int port = FreePort();
    std::string spec = "listen:127.0.0.1:" + std::to_string(port);
    probe = fork();
    ASSERT_GE(probe, 0);
    if (probe == 0) {
        FILE* out = std::freopen(outPath.c_str(), "w", stdout);
        (void)out;
        setenv("TV_COM1", spec.c_str(), 1);
        unsetenv("TV_TELNET");
        unsetenv("TV_CHARSET");
        execl(COMM_DOOR_PROBE, COMM_DOOR_PROBE, GetParam(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_TRUE(WaitFor([&] { return Listening(port); }, 10000));
    Shell("tmux -L " + socketName + " new-session -d -s call -x 100 -y 30 'telnet 127.0.0.1 " +
        std::to_string(port) + "; sleep 60'");
    ASSERT_TRUE(WaitFor([&] { return Screen().find("Your name?") != std::string::npos; }, 10000))
        << Screen();
    EXPECT_NE(Screen().find("Hello from the door"), std::string::npos);
    // The colour came through as an SGR sequence.
    std::string coloured = Shell("tmux -L " + socketName + " capture-pane -e -p -t call");
    EXPECT_TRUE(coloured.find("33m") != std::string::npos || coloured.find("93m") != std::string::npos)
        << coloured;
    Shell("tmux -L " + socketName + " send-keys -t call 'Ada Lovelace' Enter");
    int status = -1;
    ASSERT_TRUE(WaitFor([&] { return waitpid(probe, &status, WNOHANG) == probe; }, 15000));
    probe = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream f(outPath);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_EQ(ss.str(), "NAME:Ada Lovelace\n");
    // Echoed as typed, then the goodbye; the door hung up.
    ASSERT_TRUE(WaitFor([&] { return Screen().find("closed by foreign host") != std::string::npos; },
                        5000))
        << Screen();
    std::string screen = Screen();
    EXPECT_NE(screen.find("Your name? Ada Lovelace"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Thanks, Ada Lovelace!"), std::string::npos) << screen;
}

INSTANTIATE_TEST_SUITE_P(Ways, TelnetCaller, ::testing::Values("COM1", "PORT1"));

}  // namespace
