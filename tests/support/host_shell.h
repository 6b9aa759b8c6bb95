// The host's shell, loopback ports and a private tmux server for tests that
// drive programs from outside: a door listening for its caller, a program on
// a real terminal. Header-only on purpose: the platform tests, which link
// nothing but their own layer, use it too.
#pragma once
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tvtest {

// The text as one word for sh: in single quotes, its own quotes escaped.
inline std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the command with sh; what it wrote on standard output (its wait
// status in status, when given and the shell started).
inline std::string Shell(const std::string& command, int* status = nullptr) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        int st = pclose(p);
        if (status) *status = st;
    }
    return out;
}

// The same with standard error in the text too (error messages show up in
// the test's report).
inline std::string ShellWithErrors(const std::string& command) { return Shell(command + " 2>&1"); }

// Whether the host has this program on its PATH.
inline bool Have(const std::string& tool) { return !Shell("command -v " + tool).empty(); }

// A loopback port nobody listens on at the moment of asking.
inline int FreePort() {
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

// True once something listens on 127.0.0.1:port. Read from /proc, so that a
// door's single accept is not used up by the check.
inline bool Listening(int port) {
    std::ifstream f("/proc/net/tcp");
    std::string line;
    char want[16];
    std::snprintf(want, sizeof want, ":%04X", port);
    while (std::getline(f, line))
        if (line.find(std::string("0100007F") + want) != std::string::npos && line.find(" 0A ") != std::string::npos)
            return true;
    return false;
}

// The inodes of the sockets listening on 127.0.0.1:port (/proc/net/tcp).
inline std::vector<unsigned long> ListenerInodes(int port) {
    std::vector<unsigned long> inodes;
    std::ifstream f("/proc/net/tcp");
    std::string line;
    std::getline(f, line);   // the heading
    while (std::getline(f, line)) {
        unsigned addr = 0, p = 0, state = 0;
        unsigned long inode = 0;
        if (std::sscanf(line.c_str(), " %*d: %8X:%4X %*X:%*X %X %*X:%*X %*X:%*X %*X %*u %*u %lu", &addr, &p,
                        &state, &inode) == 4 &&
            addr == 0x0100007Fu && int(p) == port && state == 0x0A && inode != 0)
            inodes.push_back(inode);
    }
    return inodes;
}

// Whether one of process pid's descriptors is one of these sockets.
inline bool HoldsSocket(pid_t pid, const std::vector<unsigned long>& inodes) {
    std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        char target[64];
        ssize_t n = readlink((dir + "/" + e->d_name).c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        std::string t(target, size_t(n));
        for (unsigned long inode : inodes)
            if (t == "socket:[" + std::to_string(inode) + "]") found = true;
    }
    closedir(d);
    return found;
}

// True once process pid itself listens on 127.0.0.1:port: the socket is one
// of its descriptors. Another program that took the port does not count.
inline bool ListeningIn(pid_t pid, int port) {
    std::vector<unsigned long> inodes = ListenerInodes(port);
    return !inodes.empty() && HoldsSocket(pid, inodes);
}

// The same for pid or any process under it (a door a shell started).
inline bool ListeningUnder(pid_t root, int port) {
    std::vector<unsigned long> inodes = ListenerInodes(port);
    if (inodes.empty()) return false;
    DIR* d = opendir("/proc");
    if (!d) return false;
    bool found = false;
    while (dirent* e = readdir(d)) {
        pid_t pid = pid_t(std::atoi(e->d_name));
        if (pid <= 0 || found) continue;
        // Under root: root is on the way up its parents.
        bool under = false;
        for (pid_t p = pid; p > 1 && !under;) {
            if (p == root) under = true;
            std::ifstream stat("/proc/" + std::to_string(p) + "/stat");
            std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
            size_t close = text.rfind(')');
            int parent = 0;
            if (close == std::string::npos || std::sscanf(text.c_str() + close + 1, " %*c %d", &parent) != 1) break;
            p = pid_t(parent);
        }
        if (under && HoldsSocket(pid, inodes)) found = true;
    }
    closedir(d);
    return found;
}

// Starts a program that listens on a loopback port: start(port) forks it on
// a port FreePort picked. Between the pick and the program's bind another
// program may take the port (an outgoing connection's local port, another
// test's listener); the program then fails or listens nowhere, and is ended
// and started again on a new port. The port, with the program's pid in
// *pid, once the program itself listens; -1 after five tries or ms.
inline int StartListener(const std::function<pid_t(int port)>& start, pid_t* pid, int ms = 20000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (int attempt = 0; attempt < 5; ++attempt) {
        int port = FreePort();
        *pid = start(port);
        if (*pid <= 0) return -1;
        for (;;) {
            if (ListeningIn(*pid, port)) return port;
            int status = 0;
            bool ended = waitpid(*pid, &status, WNOHANG) == *pid;
            bool taken = !ended && Listening(port) && !ListeningIn(*pid, port);
            if (ended || taken || std::chrono::steady_clock::now() >= end) {
                if (!ended) {
                    kill(*pid, SIGKILL);
                    waitpid(*pid, nullptr, 0);
                }
                *pid = -1;
                if (std::chrono::steady_clock::now() >= end) return -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    return -1;
}

// A socket connected to 127.0.0.1:port; -1 when nothing answered.
inline int ConnectLoopback(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(s);
        return -1;
    }
    return s;
}

// Asks done() every 20 ms until it holds or ms have passed; its last answer.
inline bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// A tmux server of its own (a private socket, no configuration file, UTF-8
// terminals); the server and its sessions go when the object does.
class TmuxServer {
public:
    explicit TmuxServer(std::string name) : name_(std::move(name)) {}
    ~TmuxServer() { Kill(); }
    TmuxServer(const TmuxServer&) = delete;
    TmuxServer& operator=(const TmuxServer&) = delete;

    // tmux with these arguments on this server; what it wrote.
    std::string Run(const std::string& args) const {
        return ShellWithErrors("tmux -u -L " + name_ + " -f /dev/null " + args);
    }
    // Ends the server and every program in its sessions.
    void Kill() const { Run("kill-server"); }
    // The text on a session's screen, a line for each row.
    std::string Pane(const std::string& session) const { return Run("capture-pane -p -t " + session); }

    const std::string& name() const { return name_; }

private:
    std::string name_;
};

}  // namespace tvtest
