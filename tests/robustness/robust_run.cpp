/*
 * Runs one door process against a scripted caller and judges how it ended. RunDoor starts the
 * process, takes the caller's descriptor from StartDoor or, for a tcp line, from its own loopback
 * listener, lets Converse play the caller until the line ends or the deadline passes, and then has
 * FinishDoor collect the result. EndedSanely turns that result into a test verdict. The fixture's
 * static root and templ must be filled by SetUpTestSuite before FreshBoard can copy a board.
 */
#include "tests/robustness/robust_run.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <random>

std::string RobustRunTest::root;
std::string RobustRunTest::templ;

namespace {

int Shell(const std::string& command) { return std::system(command.c_str()); }

// Rounds toward zero and goes negative once the deadline has passed. Converse stops at 0 or less,
// because poll takes a negative timeout as "wait without limit".
int64_t MillisLeft(std::chrono::steady_clock::time_point deadline) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
}

// A loopback port the door connects to; -1 when none could be had. Closed on
// exec, so the door does not hold it.
int ListenLoopback(int& port) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    // The port stays 0, so bind picks a free one; getsockname below reads back which.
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

// The caller's side of the run: sends the run's bytes (the flood in pieces,
// so the door's output is read all the while), answers the door's position
// probe first, and keeps every byte received in `caller`.
void Converse(const RunSetup& setup, int fd, std::chrono::steady_clock::time_point deadline, std::string& caller) {
    std::string urgent;                 // answers to the door's position probe go first
    std::string pending = setup.send;
    size_t flood = setup.floodBytes;
    if (flood == 0) pending += setup.sendLast;
    // Offset just past the last answered probe. The search runs over the whole of `caller`, so a
    // probe split between two reads is still found, and none is answered twice.
    size_t probed = 0;
    bool started = setup.startAfter.empty();
    auto sentAt = std::chrono::steady_clock::time_point::max();
    for (;;) {
        int64_t left = MillisLeft(deadline);
        if (left <= 0) break;
        if (!started && PlainText(caller).find(setup.startAfter) != std::string::npos) started = true;
        if (setup.hangUpWhenSent && started && pending.empty() && urgent.empty() && flood == 0) {
            // max() means the last byte has only just gone. The line is then held for another 500
            // ms, with poll cut to 20 ms so that the time is checked often while output is still
            // read.
            if (sentAt == std::chrono::steady_clock::time_point::max())
                sentAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            if (std::chrono::steady_clock::now() >= sentAt) break;
            left = std::min<int64_t>(left, 20);
        }
        // Tops up in blocks of at most 4096, so pending stays small however large the flood. A
        // flood of 10000 goes in as 4096, 4096 and 1808, and sendLast follows the last block.
        if (pending.size() < 512 && flood > 0) {
            size_t n = flood < 4096 ? flood : 4096;
            pending.append(n, setup.floodByte);
            flood -= n;
            if (flood == 0) pending += setup.sendLast;
        }
        // POLLOUT is asked for only when something may go out; an idle socket is nearly always
        // writable and would turn the loop into a busy one.
        bool haveOut = !urgent.empty() || (started && !pending.empty());
        pollfd p{fd, short(POLLIN | (haveOut ? POLLOUT : 0)), 0};
        int ready = poll(&p, 1, int(left));
        if (ready < 0) break;
        if (ready == 0) continue;
        // Input is looked at before a hangup, so what the door wrote just before closing is still
        // kept.
        if (p.revents & POLLIN) {
            char buf[4096];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) break;
            caller.append(buf, size_t(n));
            size_t probe = caller.find("\x1b[6n", probed);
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
            // MSG_NOSIGNAL makes a closed line an error here instead of a SIGPIPE that would end
            // the test program.
            ssize_t n = send(fd, out.data(), chunk, MSG_NOSIGNAL | MSG_DONTWAIT);
            // A hard send error drops everything still to be sent but keeps the loop reading. A
            // full buffer only means trying again.
            if (n > 0) out.erase(0, size_t(n));
            else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) pending.clear(), urgent.clear(), flood = 0;
        }
    }
}

}  // namespace

testing::AssertionResult EndedSanely(const RunResult& r, const std::vector<int>& codes) {
    // Reports come first because a sanitizer also changes the exit code, and its text says more.
    for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:"}) {
        size_t at = r.err.find(report);
        if (at != std::string::npos)
            return testing::AssertionFailure() << "sanitizer report: " << r.err.substr(at > 200 ? at - 200 : 0, 1500);
    }
    // Must precede the signal check: a hung run is killed at the deadline and would otherwise be
    // reported as a signal.
    if (r.hung) return testing::AssertionFailure() << "did not end in time";
    if (r.signal) return testing::AssertionFailure() << "ended by signal " << r.signal;
    for (int c : codes)
        if (r.exitCode == c) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "exit code " << r.exitCode << "; standard error: " << r.err.substr(0, 400);
}

RunResult RunDoor(const RunSetup& setup) {
    tvtest::DoorStart start;
    start.board = setup.dir;
    start.args = setup.args;
    start.env = setup.env;
    start.withCaller = setup.line == LineKind::Socket;
    start.keepOutput = true;
    start.seconds = setup.seconds;
    int listener = -1, port = 0;
    if (setup.line == LineKind::Tcp) {
        if ((listener = ListenLoopback(port)) < 0) return RunResult();
        // the run's own TV_COM1 wins, as for the other lines
        start.env.emplace("TV_COM1", "tcp:127.0.0.1:" + std::to_string(port));
    }
    tvtest::DoorRun run;
    bool running = tvtest::StartDoor(start, run);
    if (running && listener >= 0) {
        // The wait for the door to connect counts against the same deadline as the rest of the
        // run.
        pollfd p{listener, POLLIN, 0};
        if (poll(&p, 1, int(MillisLeft(run.deadline))) > 0) run.callerFd = accept(listener, nullptr, nullptr);
    }
    if (listener >= 0) close(listener);
    if (!running) return RunResult();
    std::string caller;
    if (run.callerFd >= 0) Converse(setup, run.callerFd, run.deadline, caller);
    RunResult r = tvtest::FinishDoor(run);
    r.caller = caller;
    return r;
}

std::string RobustRunTest::Kit() { return std::string(TV_BIN_DIR) + "/boardkit"; }

std::string RobustRunTest::RandomBytes(size_t n, unsigned seed) {
    std::mt19937 g(seed);
    std::string s(n, '\0');
    for (char& c : s) c = char(g() & 0xFF);
    return s;
}

void RobustRunTest::SetUpTestSuite() {
    root = tvtest::MakeScratchDir("tv_robust_");
    ASSERT_FALSE(root.empty());
    templ = tvtest::MakeBoard("tv_robust_clean_");
    ASSERT_FALSE(templ.empty());
}

void RobustRunTest::TearDownTestSuite() {
    // Each is checked by itself, since a set-up that failed halfway leaves templ empty while root
    // exists.
    for (std::string* dir : {&root, &templ}) {
        if (!dir->empty()) tvtest::RemoveTree(*dir);
        dir->clear();
    }
}

std::string RobustRunTest::FreshBoard(const std::string& name) {
    std::string dir = root + "/" + name;
    // The old copy has to go first: cp -r into an existing directory would put the board inside
    // it. The quoting means a name must not contain a single quote.
    Shell("rm -rf '" + dir + "' && cp -r '" + templ + "' '" + dir + "'");
    return dir;
}

void RobustRunTest::SetBoardLine(const std::string& dir, int n, const std::string& text) {
    std::string dat = ReadBytes(dir + "/PCBOARD.DAT"), out;
    int at = 1;
    size_t from = 0;
    while (from < dat.size()) {
        size_t end = dat.find("\r\n", from);
        if (end == std::string::npos) end = dat.size();
        // Every line is written back with CR LF, even a last one that had none: "A\r\nB" with n =
        // 2 and text "X" becomes "A\r\nX\r\n". An n past the last line replaces nothing.
        out += (at == n ? text : dat.substr(from, end - from)) + "\r\n";
        from = end + 2;
        ++at;
    }
    WriteBytes(dir + "/PCBOARD.DAT", out);
}

RunSetup RobustRunTest::MainScript(const std::string& dir) {
    RunSetup setup;
    setup.dir = dir;
    setup.args = {"main.scr", "NOSTOP"};
    return setup;
}

RunResult RobustRunTest::RunScriptIn(const std::string& dir, const std::string& text, bool raw) {
    WriteBytes(dir + "/main.scr", raw ? text : tvtest::DosLines(text));
    return RunDoor(MainScript(dir));
}
