#include "tests/robustness/robust_run.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

std::string RobustRunTest::root;
std::string RobustRunTest::templ;

namespace {

int Shell(const std::string& command) { return std::system(command.c_str()); }

int64_t MillisLeft(std::chrono::steady_clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
}

// A loopback port the door connects to; -1 when none could be had.
int ListenLoopback(int& port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 1) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(s);
        return -1;
    }
    port = ntohs(a.sin_port);
    return s;
}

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

testing::AssertionResult EndedSanely(const RunResult& r, const std::vector<int>& codes) {
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:"}) {
        size_t at = r.err.find(report);
        if (at != std::string::npos)
            return testing::AssertionFailure() << "sanitizer report: " << r.err.substr(at > 200 ? at - 200 : 0, 1500);
    }
    if (r.hung) return testing::AssertionFailure() << "did not end in time";
    if (r.signal) return testing::AssertionFailure() << "ended by signal " << r.signal;
    for (int c : codes)
        if (r.exitCode == c) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "exit code " << r.exitCode << "; standard error: " << r.err.substr(0, 400);
}

RunResult RunDoor(const RunSpec& spec) {
    RunResult r;
    int line[2] = {-1, -1};
    int listener = -1, port = 0;
    if (spec.line == LineKind::Socket && socketpair(AF_UNIX, SOCK_STREAM, 0, line) != 0) return r;
    if (spec.line == LineKind::Tcp && (listener = ListenLoopback(port)) < 0) return r;
    std::string errPath = spec.dir + "/.run.err", outPath = spec.dir + "/.run.out";

    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        size_t eq = kv.find('=');
        if (eq != std::string::npos && kv.compare(0, 3, "TV_") != 0 && kv.compare(0, 8, "TVERRLOG") != 0 &&
            kv.compare(0, 3, "PCB") != 0)
            env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    env["TV_DRIVE_P"] = spec.dir;
    env["PCBDAT"] = "P:\\PCBOARD.DAT";
    env["PCBDRIVE"] = "P:";
    env["PCBDIR"] = "\\";
    env["TV_CONSOLE"] = "none";
    env["TV_CLOCK_RATE"] = "20";
    if (spec.line == LineKind::Socket) env["TV_COM1"] = "fd:" + std::to_string(line[1]);
    else if (spec.line == LineKind::Tcp) env["TV_COM1"] = "tcp:127.0.0.1:" + std::to_string(port);
    else env["TV_COM1"] = "none";
    for (const auto& [k, v] : spec.env) env[k] = v;
    std::vector<std::string> envText;
    for (const auto& [k, v] : env) envText.push_back(k + "=" + v);

    std::string program = std::string(TV_BIN_DIR) + "/tolvane";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(spec.dir.c_str()) != 0) _exit(120);
        int devnull = open("/dev/null", O_RDWR);
        int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(devnull, 0);
        dup2(o, 1);
        dup2(e, 2);
        if (line[0] >= 0) close(line[0]);
        if (listener >= 0) close(listener);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : spec.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& kv : envText) envp.push_back(kv.data());
        envp.push_back(nullptr);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    if (line[1] >= 0) close(line[1]);

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(spec.seconds);
    int fd = line[0];
    if (spec.line == LineKind::Tcp) {
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, int(MillisLeft(deadline))) > 0) fd = accept(listener, nullptr, nullptr);
        close(listener);
    }
    if (fd >= 0) {
        std::string urgent;                 // answers to the door's position probe go first
        std::string pending = spec.send;
        size_t flood = spec.floodBytes;
        if (flood == 0) pending += spec.sendLast;
        size_t probed = 0;
        bool started = spec.startAfter.empty();
        auto sentAt = std::chrono::steady_clock::time_point::max();
        for (;;) {
            int64_t left = MillisLeft(deadline);
            if (left <= 0) break;
            if (!started && PlainText(r.caller).find(spec.startAfter) != std::string::npos) started = true;
            if (spec.hangUpWhenSent && started && pending.empty() && urgent.empty() && flood == 0) {
                if (sentAt == std::chrono::steady_clock::time_point::max())
                    sentAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
                if (std::chrono::steady_clock::now() >= sentAt) break;
                left = std::min<int64_t>(left, 20);
            }
            if (pending.size() < 512 && flood > 0) {
                size_t n = flood < 4096 ? flood : 4096;
                pending.append(n, spec.floodByte);
                flood -= n;
                if (flood == 0) pending += spec.sendLast;
            }
            bool haveOut = !urgent.empty() || (started && !pending.empty());
            pollfd p{fd, short(POLLIN | (haveOut ? POLLOUT : 0)), 0};
            int ready = poll(&p, 1, int(left));
            if (ready < 0) break;
            if (ready == 0) continue;
            if (p.revents & POLLIN) {
                char buf[4096];
                ssize_t n = read(fd, buf, sizeof buf);
                if (n <= 0) break;
                r.caller.append(buf, size_t(n));
                size_t probe = r.caller.find("\x1b[6n", probed);
                if (probe != std::string::npos) {
                    probed = probe + 4;
                    urgent += "\x1b[1;1R";
                }
            } else if (p.revents & (POLLHUP | POLLERR)) {
                break;
            }
            if (p.revents & POLLOUT) {
                std::string& out = urgent.empty() ? pending : urgent;
                if (out.empty()) continue;
                size_t chunk = out.size() < 256 ? out.size() : 256;
                ssize_t n = send(fd, out.data(), chunk, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) out.erase(0, size_t(n));
                else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) pending.clear(), urgent.clear(), flood = 0;
            }
        }
        close(fd);
    }
    int status = 0;
    bool ended = false;
    while (MillisLeft(deadline) > 0) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        usleep(5000);
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        r.hung = true;
    } else if (WIFEXITED(status)) {
        r.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.signal = WTERMSIG(status);
    }
    auto slurp = [](const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        unlink(path.c_str());
        return s.str();
    };
    r.err = slurp(errPath);
    r.out = slurp(outPath);
    return r;
}

std::string RobustRunTest::Kit() { return std::string(TV_BIN_DIR) + "/boardkit"; }

void RobustRunTest::SetUpTestSuite() {
    char tmpl[] = "/tmp/tv_robust_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    templ = root + "/clean";
    ASSERT_EQ(Shell(Kit() + " init " + templ + " >/dev/null"), 0);
    ASSERT_EQ(Shell(Kit() + " caller " + templ + " --user 'JOHN DOE' --remote >/dev/null"), 0);
}

void RobustRunTest::TearDownTestSuite() {
    if (!root.empty()) Shell("rm -rf '" + root + "'");
    root.clear();
}

std::string RobustRunTest::FreshBoard(const std::string& name) {
    std::string dir = root + "/" + name;
    Shell("rm -rf '" + dir + "' && cp -r '" + templ + "' '" + dir + "'");
    return dir;
}

void RobustRunTest::WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

void RobustRunTest::SetBoardLine(const std::string& dir, int n, const std::string& text) {
    std::string dat = ReadBytes(dir + "/PCBOARD.DAT"), out;
    int at = 1;
    size_t from = 0;
    while (from < dat.size()) {
        size_t end = dat.find("\r\n", from);
        if (end == std::string::npos) end = dat.size();
        out += (at == n ? text : dat.substr(from, end - from)) + "\r\n";
        from = end + 2;
        ++at;
    }
    WriteBytes(dir + "/PCBOARD.DAT", out);
}

std::string RobustRunTest::ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

RunResult RobustRunTest::RunScriptIn(const std::string& dir, const std::string& text, bool raw) {
    std::string bytes;
    for (char c : text) {
        if (c == '\n' && !raw) bytes += '\r';
        bytes += c;
    }
    WriteBytes(dir + "/main.scr", bytes);
    RunSpec spec;
    spec.dir = dir;
    spec.args = {"main.scr", "NOSTOP"};
    return RunDoor(spec);
}
