// Idle cost of whole doors: the tolvane program in a remote call on a tcp:
// line, waiting at a PROMPT for the caller's key. For one door and for 200
// at once, counts over a few seconds the wake-ups (voluntary context
// switches in /proc/<pid>/status) and the CPU time (utime + stime in
// /proc/<pid>/stat) and prints them per second and as a share of a core.
// Runs the tolvane beside this program's directory (build-release/tolvane),
// or the one TV_TOLVANE names; IDLE_SECONDS sets the measured time (10).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/door_board.h"
#include "bench/remote_call.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Door {
    pid_t pid = -1;
    int caller = -1;      // our end of the call
    std::string got;      // what the door sent
    bool prompting = false;
};

// Voluntary context switches of a process: each is a sleep it went into.
long WakeUps(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
    return -1;
}

long CpuTicks(pid_t pid);

// CPU time of a process in nanoseconds: the scheduler's run time
// (/proc/<pid>/schedstat), else utime + stime in clock ticks.
long long CpuNs(pid_t pid) {
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = -1;
    if (sched >> ns) return ns;
    long ticks = CpuTicks(pid);
    return ticks < 0 ? -1 : ticks * (1000000000LL / sysconf(_SC_CLK_TCK));
}

// utime + stime of a process, in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close = all.rfind(')');   // the command may hold blanks
    if (close == std::string::npos) return -1;
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::atol(field.c_str());
        if (i == 15) stime = std::atol(field.c_str());
    }
    return utime + stime;
}

// Starts a door whose COM1 calls the listening socket and takes the call.
bool StartDoor(const std::string& board, int listenFd, int port, Door& d) {
    d.pid = fork();
    if (d.pid == 0) {
        if (chdir(board.c_str()) != 0) _exit(126);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        close(listenFd);
        std::string line = "tcp:127.0.0.1:" + std::to_string(port);
        bench::ExecBenchDoor(line);
    }
    pollfd p{listenFd, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) return false;
    d.caller = accept(listenFd, nullptr, nullptr);
    return d.caller >= 0;
}

// Reads what the doors send until each shows its prompt (the cursor position
// request answered as a terminal would); false on a time-out.
bool WaitForPrompts(std::vector<Door>& doors) {
    auto until = Clock::now() + std::chrono::seconds(60);
    for (;;) {
        std::vector<pollfd> p;
        std::vector<Door*> who;
        for (Door& d : doors) {
            if (d.prompting) continue;
            p.push_back(pollfd{d.caller, POLLIN, 0});
            who.push_back(&d);
        }
        if (p.empty()) return true;
        if (Clock::now() > until) return false;
        if (poll(p.data(), nfds_t(p.size()), 100) <= 0) continue;
        for (size_t i = 0; i < p.size(); ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
            Door& d = *who[i];
            char buf[4096];
            ssize_t n = read(d.caller, buf, sizeof buf);
            if (n <= 0) return false;
            d.got.append(buf, size_t(n));
            size_t ask = d.got.find("\x1b[6n");
            if (ask != std::string::npos && d.got.find("ANSWERED") == std::string::npos) {
                if (write(d.caller, "\x1b[24;80R", 8) != 8) return false;
                d.got += "ANSWERED";
            }
            if (d.got.find("Name? ") != std::string::npos) d.prompting = true;
        }
    }
}

// Ends every call as a caller's hang-up does and waits for the doors.
void EndCalls(std::vector<Door>& doors) {
    for (Door& d : doors)
        if (d.caller >= 0) close(d.caller);
    auto until = Clock::now() + std::chrono::seconds(30);
    for (Door& d : doors) {
        if (d.pid <= 0) continue;
        int status = 0;
        while (waitpid(d.pid, &status, WNOHANG) == 0) {
            if (Clock::now() > until) {
                kill(d.pid, SIGKILL);
                waitpid(d.pid, &status, 0);
                break;
            }
            usleep(2000);
        }
    }
}

void Measure(const std::string& board, int count, double seconds) {
    int port = 0;
    int listenFd = bench::ListenOnLoopback(port);
    std::vector<Door> doors(static_cast<size_t>(count));
    bool started = listenFd >= 0;
    for (int i = 0; started && i < count; ++i) started = StartDoor(board, listenFd, port, doors[size_t(i)]);
    if (!started || !WaitForPrompts(doors)) {
        std::printf("idle_door: %d door(s): did not all reach the prompt\n", count);
        EndCalls(doors);
        if (listenFd >= 0) close(listenFd);
        return;
    }
    usleep(300000);   // the prompt's own output and the line's settling are over
    std::vector<long> wake0;
    std::vector<long long> cpu0;
    for (Door& d : doors) {
        wake0.push_back(WakeUps(d.pid));
        cpu0.push_back(CpuNs(d.pid));
    }
    auto t0 = Clock::now();
    usleep(useconds_t(seconds * 1e6));
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    long wakes = 0, stillWaiting = 0;
    long long cpu = 0;
    for (size_t i = 0; i < doors.size(); ++i) {
        long w = WakeUps(doors[i].pid);
        long long c = CpuNs(doors[i].pid);
        if (w < 0 || c < 0) continue;
        ++stillWaiting;
        wakes += w - wake0[i];
        cpu += c - cpu0[i];
    }
    double cpuSeconds = double(cpu) / 1e9;
    std::printf("idle_door: %3d door(s) at a PROMPT for %.1f s: %.2f wake-ups/s a door, %.4f%% of a core a door, "
                "%.3f%% of a core together (%ld still waiting)\n",
                count, wall, double(wakes) / wall / count, 100.0 * cpuSeconds / wall / count,
                100.0 * cpuSeconds / wall, stillWaiting);
    std::fflush(stdout);
    EndCalls(doors);
    close(listenFd);
}

}  // namespace

int main() {
    std::string board = bench::MakeDoorBoard("tv-bench-idle");
    if (board.empty()) return 1;
    double seconds = 10;
    if (const char* s = std::getenv("IDLE_SECONDS")) seconds = std::atof(s) > 0 ? std::atof(s) : seconds;

    std::printf("idle_door: %s, COM1 (UART way) on tcp:\n", bench::Tolvane().c_str());
    Measure(board, 1, seconds);
    Measure(board, 200, seconds);
    std::string rm = "rm -rf '" + board + "'";
    return std::system(rm.c_str()) == 0 ? 0 : 1;
}
