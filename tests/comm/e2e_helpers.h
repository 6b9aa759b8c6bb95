// Helpers of the end-to-end tests: shell commands, a free loopback port,
// waiting for a listener and for a condition, tmux sessions.
#pragma once
#include <chrono>
#include <cstdio>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

inline std::string Shell(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

inline bool Have(const char* tool) { return Shell(std::string("command -v ") + tool).size() > 0; }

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

// True once something listens on 127.0.0.1:port (read from /proc, so the
// door's single accept is not used up by the check).
inline bool Listening(int port) {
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

inline std::string FileText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A detached tmux session on a private server, running one command; the
// server goes when the object does.
class TmuxSession {
public:
    // utf8: the terminal takes and shows UTF-8 (tmux -u, a UTF-8 locale).
    TmuxSession(const std::string& server, const std::string& command, bool utf8 = false)
        : server_(server) {
        std::string start = utf8 ? "LANG=C.UTF-8 tmux -u -L " : "tmux -L ";
        Shell(start + server_ + " new-session -d -s call -x 100 -y 30 '" + command + "'");
    }
    ~TmuxSession() { Shell("tmux -L " + server_ + " kill-server 2>/dev/null"); }
    std::string Screen() const { return Shell("tmux -L " + server_ + " capture-pane -p -t call"); }
    // The screen with its colours as SGR sequences.
    std::string ColouredScreen() const {
        return Shell("tmux -L " + server_ + " capture-pane -e -p -t call");
    }
    void Type(const std::string& keys) const {
        Shell("tmux -L " + server_ + " send-keys -t call '" + keys + "' Enter");
    }
private:
    std::string server_;
};
