// A real telnet client inside a detached tmux session calls a small door
// that listens on a TCP port, through the UART way and the FOSSIL way.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "caller_terminal.h"
#include "tests/support/host_files.h"
#include "tests/support/host_shell.h"

namespace {

using tvtest::WaitFor;

// Runs once per port name. The probe child answers on TCP and leaves its result in outPath, while
// the telnet client lives in call; the process id in server keeps the names of parallel runs
// apart.
class TelnetCaller : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!tvtest::Have("tmux") || !tvtest::Have("telnet")) GTEST_SKIP() << "tmux or telnet missing";
        server = "tvcomm" + std::to_string(getpid());
        outPath = "/tmp/" + server + ".out";
    }
    void TearDown() override {
        call.reset();
        // Also reached after a skip or an early failure, when probe may still be -1: kill(-1,
        // SIGKILL) would hit every process this user may signal.
        if (probe > 0) {
            kill(probe, SIGKILL);
            waitpid(probe, nullptr, 0);
        }
        if (!outPath.empty()) unlink(outPath.c_str());
    }
    std::string Screen() { return call ? call->Screen() : std::string(); }
    std::string server, outPath;
    std::optional<CallerTerminal> call;
    pid_t probe = -1;
};

TEST_P(TelnetCaller, GreetingArrivesAndTheTypedAnswerIsReceived) {
    int port = tvtest::StartListener([&](int p) {
        pid_t pid = fork();
        if (pid == 0) {
            // Descriptor 1 stays redirected across execl, so the probe's printf lines land in
            // outPath.
            FILE* out = std::freopen(outPath.c_str(), "w", stdout);
            (void)out;
            setenv("TV_COM1", ("listen:127.0.0.1:" + std::to_string(p)).c_str(), 1);
            // Settings inherited from the developer's shell must not change what the probe does.
            unsetenv("TV_TELNET");
            unsetenv("TV_CHARSET");
            execl(COMM_DOOR_PROBE, COMM_DOOR_PROBE, GetParam(), static_cast<char*>(nullptr));
            // Reached only when execl fails; _exit skips the exit handlers and stdio buffers
            // copied from the test process.
            _exit(127);
        }
        return pid;
    }, &probe);
    ASSERT_GT(port, 0);
    // The sleep keeps the session alive after telnet exits, so its closing message can still be
    // read below.
    call.emplace(server, "telnet 127.0.0.1 " + std::to_string(port) + "; sleep 60");
    ASSERT_TRUE(WaitFor([&] { return Screen().find("Your name?") != std::string::npos; }, 10000))
        << Screen();
    EXPECT_NE(Screen().find("Hello from the door"), std::string::npos);
    // The colour came through as an SGR sequence.
    std::string coloured = call->ColouredScreen();
    // The probe sends bold yellow (1;33), which a terminal may report as bright yellow (93).
    EXPECT_TRUE(coloured.find("33m") != std::string::npos || coloured.find("93m") != std::string::npos)
        << coloured;
    call->Type("Ada Lovelace");
    int status = -1;
    ASSERT_TRUE(WaitFor([&] { return waitpid(probe, &status, WNOHANG) == probe; }, 15000));
    // waitpid has reaped the child, so its pid may be reused and TearDown must not signal it.
    probe = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(tvtest::ReadBytes(outPath), "NAME:Ada Lovelace\n");
    // Echoed as typed, then the goodbye; the door hung up.
    ASSERT_TRUE(WaitFor([&] { return Screen().find("closed by foreign host") != std::string::npos; },
                        5000))
        << Screen();
    std::string screen = Screen();
    EXPECT_NE(screen.find("Your name? Ada Lovelace"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Thanks, Ada Lovelace!"), std::string::npos) << screen;
}

// GetParam hands each name to the probe as argv[1].
INSTANTIATE_TEST_SUITE_P(Ways, TelnetCaller, ::testing::Values("COM1", "PORT1"));

}  // namespace
