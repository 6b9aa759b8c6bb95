#include "tests/examples/example_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

extern char** environ;

std::string ExampleTest::board;

namespace {

constexpr int kRunSeconds = 30;   // a run that takes longer has hung

int RunTool(const std::string& command) { return std::system(command.c_str()); }

}  // namespace

std::string PlainText(const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == 27 && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            i += 2;
            while (i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~')) ++i;
            continue;
        }
        out += bytes[i];
    }
    return out;
}

void ExampleTest::SetUpTestSuite() {
    char tmpl[] = "/tmp/tv_examples_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    board = tmpl;
    std::string kit = std::string(TV_BIN_DIR) + "/boardkit";
    ASSERT_EQ(RunTool(kit + " init " + board + " >/dev/null"), 0);
    ASSERT_EQ(RunTool(kit + " caller " + board + " --user 'JOHN DOE' --remote >/dev/null"), 0);
    ASSERT_EQ(RunTool("cp " + std::string(TV_SOURCE_DIR) + "/examples/*.scr " + board + "/"), 0);
}

void ExampleTest::TearDownTestSuite() {
    if (!board.empty()) RunTool("rm -rf '" + board + "'");
    board.clear();
}

void ExampleTest::SetUp() { ASSERT_FALSE(board.empty()); }

std::string ExampleTest::ReadFile(const std::string& name) {
    std::ifstream f(Path(name), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void ExampleTest::RemoveFile(const std::string& name) { unlink(Path(name).c_str()); }

ExampleRun ExampleTest::Run(const std::string& script, const std::vector<CallerStep>& steps) {
    ExampleRun r{-1, "", "", 0};
    int line[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, line) != 0) return r;

    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        size_t eq = kv.find('=');
        if (eq != std::string::npos && kv.compare(0, 3, "TV_") != 0 && kv.compare(0, 8, "TVERRLOG") != 0)
            env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    // The board as its batch file starts the door.
    env["TV_DRIVE_P"] = board;
    env["PCBDAT"] = "P:\\PCBOARD.DAT";
    env["PCBDRIVE"] = "P:";
    env["PCBDIR"] = "\\";
    env["TV_CONSOLE"] = "none";
    env["TV_CLOCK_RATE"] = "20";   // the banner pause and the Escape key's wait pass quickly
    env["TV_COM1"] = "fd:" + std::to_string(line[1]);
    std::vector<std::string> envText;
    for (const auto& [k, v] : env) envText.push_back(k + "=" + v);

    std::string program = std::string(TV_BIN_DIR) + "/tolvane";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(board.c_str()) != 0) _exit(120);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        close(line[0]);
        std::string arg1 = script, arg2 = "NOSTOP";
        char* argv[] = {program.data(), arg1.data(), arg2.data(), nullptr};
        std::vector<char*> envp;
        for (std::string& kv : envText) envp.push_back(kv.data());
        envp.push_back(nullptr);
        execve(program.c_str(), argv, envp.data());
        _exit(127);
    }
    close(line[1]);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRunSeconds);
    size_t probed = 0, seen = 0;
    for (;;) {
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0) break;
        pollfd p{line[0], POLLIN, 0};
        if (poll(&p, 1, left) <= 0) break;
        char buf[4096];
        ssize_t n = read(line[0], buf, sizeof buf);
        if (n <= 0) break;
        r.caller.append(buf, size_t(n));
        // The door asks where the cursor is to find out whether ANSI works.
        size_t probe = r.caller.find("\x1b[6n", probed);
        if (probe != std::string::npos) {
            probed = probe + 4;
            if (write(line[0], "\x1b[1;1R", 6) < 0) break;
        }
        // Each step's text must appear after the previous step's.
        while (r.stepsDone < steps.size()) {
            std::string plain = PlainText(r.caller);
            size_t at = plain.find(steps[r.stepsDone].waitFor, seen);
            if (at == std::string::npos) break;
            seen = at + steps[r.stepsDone].waitFor.size();
            const std::string& keys = steps[r.stepsDone].keys;
            if (!keys.empty() && write(line[0], keys.data(), keys.size()) < 0) break;
            ++r.stepsDone;
        }
    }
    close(line[0]);
    int status = 0;
    bool ended = false;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        usleep(10000);
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    } else if (WIFEXITED(status)) {
        r.exitCode = WEXITSTATUS(status);
    }
    r.plain = PlainText(r.caller);
    return r;
}
