// Call timing of the tolvane program itself, on each kind of line: how long
// a remote call takes from the start to the caller's first byte and to the
// script's first prompt, and how long the door takes to end (drop files
// written, process gone) after the caller hangs up and after the host sends
// SIGTERM or SIGHUP. Runs the tolvane beside this program's directory
// (build-release/tolvane), or the one TV_TOLVANE names, on a board made in
// a scratch directory; prints one line per line kind and way of ending.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/door_board.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// The kinds differ in who sets up the line. For kTcp and kUnix the door connects to a socket held
// here, for kListen it listens and this program connects, for kFd and the stdio kinds it inherits
// a ready descriptor, and for kSerialPty it gets a device name to open.
enum class Kind { kTcp, kListen, kUnix, kFd, kStdioSocket, kStdioPty, kSerialPty };
const char* KindName(Kind k) {
    switch (k) {
    case Kind::kTcp: return "tcp:";
    case Kind::kListen: return "listen:";
    case Kind::kUnix: return "unix:";
    case Kind::kFd: return "fd: (socket)";
    case Kind::kStdioSocket: return "stdio (socket)";
    case Kind::kStdioPty: return "stdio (PTY)";
    case Kind::kSerialPty: return "serial: (PTY)";
    }
    return "?";
}

enum class End { kHangUp, kSigterm, kSighup };
const char* EndName(End e) { return e == End::kHangUp ? "hang-up" : e == End::kSigterm ? "SIGTERM" : "SIGHUP"; }

// Times are in milliseconds: firstByte and prompt count from before the fork, exit from the
// hang-up or signal. A stage that was not reached stays at -1 and prints so.
struct Result {
    double firstByte = -1, prompt = -1, exit = -1;
    int code = -1;
    bool dropFile = false;
};

// Binding to port 0 lets the kernel pick a free port, which getsockname then reads back; port is
// set only on success.
int ListenTcp(int& port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(s, 1) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return -1;
    port = ntohs(a.sin_port);
    return s;
}

// The listener is closed again because the door has to bind this port itself.
int FreePort() {
    int port = 0;
    int s = ListenTcp(port);
    close(s);
    return port;
}

// The door may not be listening yet, so refused connections are retried every 2 ms until the
// deadline. Each try takes a new socket, as one whose connect failed can't be relied on for
// another.
int ConnectTcp(int port, Clock::time_point until) {
    while (Clock::now() < until) {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
        close(s);
        usleep(2000);
    }
    return -1;
}

time_t SysTime(const std::string& board) {
    // Zeroed first, so a missing file gives time 0 and counts as not written.
    struct stat st {};
    stat((board + "/PCBOARD.SYS").c_str(), &st);
    return st.st_mtime;
}

Result RunOnce(const std::string& board, Kind kind, End end) {
    Result r;
    struct utimbuf old = {946684800, 946684800};
    // Backdated before each run, so a later modification time can only come from this run's door.
    utime((board + "/PCBOARD.SYS").c_str(), &old);
    std::string line;
    int callerFd = -1, doorFd = -1, listenFd = -1, port = 0;
    std::string unixPath = board + "/door.sock";
    switch (kind) {
    case Kind::kTcp:
        listenFd = ListenTcp(port);
        line = "tcp:127.0.0.1:" + std::to_string(port);
        break;
    case Kind::kListen:
        port = FreePort();
        line = "listen:127.0.0.1:" + std::to_string(port);
        break;
    case Kind::kUnix: {
        // Runs on the same board share this path, and bind fails if the socket file of an earlier
        // run is still there.
        unlink(unixPath.c_str());
        listenFd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", unixPath.c_str());
        bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listenFd, 1);
        line = "unix:" + unixPath;
        break;
    }
    case Kind::kFd:
    case Kind::kStdioSocket: {
        int sv[2];
        socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
        callerFd = sv[0];
        doorFd = sv[1];
        // The number stays valid in the door because the descriptor survives fork and exec: if
        // doorFd is 5, the line is "fd:5".
        line = kind == Kind::kFd ? "fd:" + std::to_string(doorFd) : "stdio";
        break;
    }
    case Kind::kStdioPty:
    case Kind::kSerialPty: {
        char name[256];
        openpty(&callerFd, &doorFd, name, nullptr, nullptr);
        line = kind == Kind::kStdioPty ? std::string("stdio") : "serial:" + std::string(name);
        break;
    }
    }
    // Taken before the fork, so the figures include process creation and program start.
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(board.c_str()) != 0) _exit(126);
        int devnull = open("/dev/null", O_RDWR);
        bool stdioLine = kind == Kind::kStdioSocket || kind == Kind::kStdioPty;
        dup2(stdioLine ? doorFd : devnull, 0);
        dup2(stdioLine ? doorFd : devnull, 1);
        dup2(devnull, 2);
        // A copy of the caller's end left open in the door would keep the connection alive after
        // the parent closes its own, and the hang-up would not be seen.
        if (callerFd >= 0) close(callerFd);
        if (listenFd >= 0) close(listenFd);
        if (kind == Kind::kSerialPty) close(doorFd);   // the door opens the device itself
        bench::ExecBenchDoor(line);
    }
    // For the serial PTY the parent keeps the door's side open until the run is over; with no one
    // holding it, reads on the caller's side would fail before the door has opened the device.
    if (doorFd >= 0 && kind != Kind::kSerialPty) close(doorFd);
    auto deadline = start + std::chrono::seconds(20);
    if (kind == Kind::kTcp || kind == Kind::kUnix) {
        pollfd p{listenFd, POLLIN, 0};
        // On a time-out callerFd stays -1: the read loop is skipped, but the door is still ended
        // and timed.
        if (poll(&p, 1, 20000) > 0) callerFd = accept(listenFd, nullptr, nullptr);
    } else if (kind == Kind::kListen) {
        callerFd = ConnectTcp(port, deadline);
    }
    std::string got;
    // The search covers all text so far, so a prompt split between two reads is found. The 50 ms
    // poll lets a silent door still meet the deadline.
    while (callerFd >= 0 && Clock::now() < deadline && got.find("Name? ") == std::string::npos) {
        pollfd p{callerFd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buf[4096];
        ssize_t n = read(callerFd, buf, sizeof buf);
        if (n <= 0) break;
        if (got.empty()) r.firstByte = Ms(start, Clock::now());
        got.append(buf, size_t(n));
        // The cursor position request is answered as a terminal would.
        if (got.find("\x1b[6n") != std::string::npos && got.find("\x1b[6n") + 4 <= got.size() &&
            got.find("ANSWERED") == std::string::npos) {
            if (write(callerFd, "\x1b[24;80R", 8) != 8) break;
            // The marker in the gathered text keeps the reply from being sent twice.
            got += "ANSWERED";
        }
    }
    if (got.find("Name? ") != std::string::npos) r.prompt = Ms(start, Clock::now());
    auto ending = Clock::now();
    if (end == End::kHangUp) {
        if (callerFd >= 0) close(callerFd);
        // Cleared so the close at the end can't hit this descriptor number again.
        callerFd = -1;
    } else {
        // The caller stays connected here, so the exit time measures the signal alone.
        kill(pid, end == End::kSigterm ? SIGTERM : SIGHUP);
    }
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        // A door still running after 20 s is killed; its exit time then shows over 20000 and,
        // having died by a signal, its code is -1. The 1 ms sleep below limits how finely exit is
        // measured.
        if (Clock::now() > ending + std::chrono::seconds(20)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(1000);
    }
    r.exit = Ms(ending, Clock::now());
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.dropFile = SysTime(board) > 946684800;
    if (callerFd >= 0) close(callerFd);
    if (listenFd >= 0) close(listenFd);
    if (kind == Kind::kSerialPty && doorFd >= 0) close(doorFd);
    return r;
}

}  // namespace

int main() {
    // This also sets the environment that the forked doors inherit, so it comes before the first
    // run.
    std::string board = bench::MakeDoorBoard("tv-bench-call");
    if (board.empty()) return 1;

    std::printf("call_timing: %s, COM1 (UART way), times in ms\n", bench::Tolvane().c_str());
    std::printf("%-16s %-8s %10s %10s %10s  %s\n", "line", "end", "1st byte", "prompt", "exit", "exit code, drop file");
    const Kind kinds[] = {Kind::kTcp, Kind::kListen, Kind::kUnix, Kind::kFd, Kind::kStdioSocket, Kind::kStdioPty,
                          Kind::kSerialPty};
    for (Kind k : kinds) {
        for (End e : {End::kHangUp, End::kSigterm, End::kSighup}) {
            Result r = RunOnce(board, k, e);
            std::printf("%-16s %-8s %10.0f %10.0f %10.0f  %d, %s\n", KindName(k), EndName(e), r.firstByte, r.prompt,
                        r.exit, r.code, r.dropFile ? "written" : "NOT written");
            // Shows each row as soon as its run ends, even when the output goes to a pipe.
            std::fflush(stdout);
        }
    }
    std::string rm = "rm -rf '" + board + "'";
    return std::system(rm.c_str()) == 0 ? 0 : 1;
}
