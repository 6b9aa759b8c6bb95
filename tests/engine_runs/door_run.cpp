#include "tests/engine_runs/door_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

std::string DoorRunTest::board;

namespace {

constexpr int kRunSeconds = 20;   // a run that takes longer has hung

int RunTool(const std::string& command) { return std::system(command.c_str()); }

std::string Slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The caller's bytes without ANSI sequences (ESC [ ... letter).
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

}  // namespace

testing::AssertionResult ShowsError(const std::string& caller, const std::string& message, const std::string& line) {
    std::string want = "\bError: " + message + "\r\nScript Line: " + line;
    std::string plain = PlainText(caller);
    if (plain.find(want) != std::string::npos) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "caller saw: " << testing::PrintToString(plain);
}

void DoorRunTest::SetUpTestSuite() {
    char tmpl[] = "/tmp/tv_runs_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    board = tmpl;
    std::string kit = std::string(TV_BIN_DIR) + "/boardkit";
    ASSERT_EQ(RunTool(kit + " init " + board + " >/dev/null"), 0);
    ASSERT_EQ(RunTool(kit + " caller " + board + " --user 'JOHN DOE' --remote >/dev/null"), 0);
}

void DoorRunTest::TearDownTestSuite() {
    if (!board.empty()) RunTool("rm -rf '" + board + "'");
    board.clear();
}

void DoorRunTest::SetUp() { ASSERT_FALSE(board.empty()); }

void DoorRunTest::WriteScript(const std::string& name, const std::string& text) {
    std::ofstream f(Path(name), std::ios::binary);
    for (char c : text) {
        if (c == '\n') f << '\r';
        f << c;
    }
}

std::string DoorRunTest::ReadFile(const std::string& name) { return Slurp(Path(name)); }

void DoorRunTest::RemoveFile(const std::string& name) { unlink(Path(name).c_str()); }

DoorRun DoorRunTest::Run(const DoorRunOptions& options) {
    DoorRun r{-1, "", "", "", false};
    int line[2] = {-1, -1};
    if (options.withCaller && socketpair(AF_UNIX, SOCK_STREAM, 0, line) != 0) return r;
    int in[2];
    if (pipe(in) != 0) return r;
    std::string outPath = Path(".run.out"), errPath = Path(".run.err");

    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        size_t eq = kv.find('=');
        if (eq != std::string::npos && kv.compare(0, 3, "TV_") != 0 && kv.compare(0, 8, "TVERRLOG") != 0)
            env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    // The board as its batch file starts the door (boardkit's door.sh).
    env["TV_DRIVE_P"] = board;
    env["PCBDAT"] = "P:\\PCBOARD.DAT";
    env["PCBDRIVE"] = "P:";
    env["PCBDIR"] = "\\";
    env["TV_CONSOLE"] = "none";
    env["TV_CLOCK_RATE"] = "20";   // the one-second banner pause takes a twentieth
    env["TV_COM1"] = options.withCaller ? "fd:" + std::to_string(line[1]) : "none";
    for (const auto& [k, v] : options.env) env[k] = v;
    std::vector<std::string> envText;
    for (const auto& [k, v] : env) envText.push_back(k + "=" + v);

    std::string program = std::string(TV_BIN_DIR) + "/tolvane";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(board.c_str()) != 0) _exit(120);
        dup2(in[0], 0);
        close(in[0]);
        close(in[1]);
        int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, 1);
        dup2(e, 2);
        if (options.withCaller) close(line[0]);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& kv : envText) envp.push_back(kv.data());
        envp.push_back(nullptr);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(in[0]);
    if (!options.stdinText.empty() && write(in[1], options.stdinText.data(), options.stdinText.size()) < 0) {
    }
    close(in[1]);
    if (options.withCaller) close(line[1]);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kRunSeconds);
    bool keysSent = options.keys.empty();
    size_t probed = 0;
    int status = 0;
    bool ended = false;
    if (options.withCaller) {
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
                if (write(line[0], "\x1b[1;1R", 6) < 0) {
                }
            }
            if (!keysSent && PlainText(r.caller).find("Press any key") != std::string::npos) {
                keysSent = true;
                usleep(100000);   // time enough to end, were the program not waiting
                pid_t w = waitpid(pid, &status, WNOHANG);
                if (w == pid) ended = true;
                r.waitedForKey = w == 0;
                if (write(line[0], options.keys.data(), options.keys.size()) < 0) {
                }
            }
        }
        close(line[0]);
    }
    while (!ended && std::chrono::steady_clock::now() < deadline) {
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
    r.out = Slurp(outPath);
    r.err = Slurp(errPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    return r;
}

DoorRun DoorRunTest::RunScript(const std::string& text) {
    WriteScript("main.scr", text);
    DoorRunOptions o;
    o.args = {"main.scr", "NOSTOP"};
    return Run(o);
}
