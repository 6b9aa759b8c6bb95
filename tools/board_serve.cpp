// PCBoard stand-in: `boardkit serve`, a telnet front end without a BBS. One
// process answers; each caller gets a child process that asks the name, makes
// the node's drop files and runs the door on the caller's socket.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "tools/board_door.h"
#include "tools/board_text.h"

namespace {

constexpr int kPromptSeconds = 60;          // a caller silent this long at a prompt is hung up
constexpr int kPasswordTries = 3;
constexpr size_t kNameMax = 25;
constexpr uint8_t kIac = 255, kWill = 251, kDo = 253, kDont = 254, kSb = 250, kSe = 240;
constexpr uint8_t kEcho = 1, kSga = 3;
const char kGuest[] = "GUEST";

int wakeWrite = -1;        // the self-pipe signals write to
volatile sig_atomic_t stopAsked = 0;

void OnSignal(int sig) {
    if (sig == SIGTERM || sig == SIGINT) stopAsked = 1;
    int saved = errno;
    char b = 0;
    if (write(wakeWrite, &b, 1) < 0) {
    }
    errno = saved;
}

std::string Stamp() {
    char buf[32];
    time_t now = std::time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// One line to the call log, appended whole (several processes write it).
void Log(const std::string& path, const std::string& text) {
    std::string line = Stamp() + " " + text + "\n";
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;
    if (write(fd, line.data(), line.size()) < 0) {
    }
    close(fd);
}

std::string Peer(const sockaddr_storage& a) {
    char host[NI_MAXHOST], port[NI_MAXSERV];
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&a), sizeof a, host, sizeof host, port, sizeof port,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0)
        return "?";
    return std::string(host) + ":" + port;
}

int Listen(const std::string& address, std::string& error) {
    size_t colon = address.rfind(':');
    if (colon == std::string::npos || colon + 1 == address.size()) {
        error = "--listen needs HOST:PORT, not " + address;
        return -1;
    }
    std::string host = address.substr(0, colon), port = address.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    addrinfo hints{}, *list = nullptr;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    int rc = getaddrinfo(host.empty() || host == "*" ? nullptr : host.c_str(), port.c_str(), &hints, &list);
    if (rc != 0) {
        error = address + ": " + gai_strerror(rc);
        return -1;
    }
    int fd = -1;
    for (addrinfo* a = list; a && fd < 0; a = a->ai_next) {
        fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 16) != 0) {
            error = address + ": " + std::strerror(errno);
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(list);
    return fd;
}

void Send(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += size_t(n);
    }
}

// Reads a line typed by the caller: telnet commands taken out, printable
// characters echoed (or "." for hidden ones), Backspace and DEL rub out.
// false when the caller hung up or said nothing for kPromptSeconds.
bool ReadLine(int fd, bool hidden, std::string& out) {
    out.clear();
    enum { kData, kCommand, kOption, kSub, kSubIac } state = kData;
    bool lastCr = false;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, kPromptSeconds * 1000);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        uint8_t buf[256];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        for (ssize_t i = 0; i < n; ++i) {
            uint8_t c = buf[i];
            switch (state) {
            case kCommand:
                state = c == kSb ? kSub : (c >= kWill && c <= kDont) ? kOption : kData;
                continue;
            case kOption: state = kData; continue;
            case kSub: if (c == kIac) state = kSubIac; continue;
            case kSubIac: state = c == kSe ? kData : kSub; continue;
            case kData: break;
            }
            if (c == kIac) {
                state = kCommand;
                continue;
            }
            if (c == '\n' && lastCr) {
                lastCr = false;
                continue;
            }
            lastCr = c == '\r';
            if (c == '\r' || c == '\n') {
                Send(fd, "\r\n");
                return true;
            }
            if (c == 8 || c == 127) {
                if (!out.empty()) {
                    out.pop_back();
                    Send(fd, "\b \b");
                }
            } else if (c >= 32 && c < 127 && out.size() < kNameMax) {
                out.push_back(char(c));
                Send(fd, hidden ? "." : std::string(1, char(c)));
            }
        }
    }
}

// The board's user of that name ("SYSOP": record 1); false when none.
bool FindUser(const std::string& board, const std::string& name, BoardUser& found) {
    BoardSite site;
    std::string error;
    Bytes users;
    if (AttachBoard(board, site, error) < 0 || !ReadBoardFile(site.board.usersFile, users)) return false;
    return FindBoardUser(users, name, found) != 0;
}

// One caller, in the child process: the name, the drop files, the door.
int Call(const ServeOptions& o, const std::string& log, int fd, int node, const std::string& peer) {
    // Character at a time with our echo while we ask; the door negotiates again.
    const uint8_t hello[] = {kIac, kWill, kEcho, kIac, kWill, kSga, kIac, kDo, kSga};
    Send(fd, std::string(reinterpret_cast<const char*>(hello), sizeof hello));
    Send(fd, "\r\nWelcome to node " + std::to_string(node) + ".\r\n\r\nYour name (Enter for guest): ");
    std::string typed;
    if (!ReadLine(fd, false, typed)) return 1;
    std::string name = Upper(Trimmed(typed));
    if (name.empty()) name = kGuest;

    // A name two callers give at once is added once (BoardAddUser locks).
    BoardUser user;
    if (FindUser(o.board, name, user)) {
        std::string password = Upper(Trimmed(user.password));
        if (!password.empty() && name != kGuest) {
            bool ok = false;
            for (int t = 0; t < kPasswordTries && !ok; ++t) {
                Send(fd, "Password: ");
                std::string given;
                if (!ReadLine(fd, true, given)) return 1;
                ok = Upper(Trimmed(given)) == password;
                if (!ok) Send(fd, "Wrong password.\r\n");
            }
            if (!ok) {
                Log(log, "node " + std::to_string(node) + ": " + peer + " gave a wrong password for " + name);
                Send(fd, "Goodbye.\r\n");
                return 1;
            }
        }
    } else {
        UserOptions add;
        add.name = name;
        add.existingOk = true;
        std::string error;
        if (BoardAddUser(o.board, add, error) < 0) {
            Send(fd, "Sorry, that name cannot be used.\r\n");
            Log(log, "node " + std::to_string(node) + ": " + error);
            return 1;
        }
        Send(fd, "Welcome, new user " + name + ".\r\n");
    }

    std::string nodeDir, error;
    CallerOptions c;
    c.user = name;
    c.local = false;
    c.node = node;
    c.boardDir = o.board;
    if (PrepareNode(o.board, node, nodeDir, error) < 0 || BoardCaller(nodeDir, c, error) < 0) {
        Log(log, "node " + std::to_string(node) + ": " + error);
        Send(fd, "Sorry, the board cannot take calls now.\r\n");
        return 1;
    }
    Log(log, "node " + std::to_string(node) + ": " + name + " from " + peer);
    std::vector<std::string> env = {"TV_COM1=fd:" + std::to_string(fd), "TV_TELNET=on", "TV_CONSOLE=none"};
    int code = RunDoor(o.board, nodeDir, o.script, {}, env, o.self, error);
    if (code < 0) Log(log, "node " + std::to_string(node) + ": " + error);
    return code < 0 ? 1 : code;
}

}  // namespace

int BoardServe(const ServeOptions& given, std::string& error) {
    ServeOptions o = given;
    // The board first, so a caller never waits for it and a bad one is told now.
    std::string nodeDir;
    if (PrepareNode(o.board, 1, nodeDir, error) < 0) return -1;
    BoardSite site;
    if (AttachBoard(o.board, site, error) < 0) return -1;
    o.board = site.dir;
    // The door runs in the node directory: a script named relative to here
    // is given by its full path.
    char real[PATH_MAX];
    if (!o.script.empty() && o.script[0] != '/' && realpath(o.script.c_str(), real)) o.script = real;
    std::string log = o.log.empty() ? site.dir + "/serve.log" : o.log;

    int server = Listen(o.listen, error);
    if (server < 0) return -1;
    int wake[2];
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        close(server);
        return -1;
    }
    wakeWrite = wake[1];
    struct sigaction sa{};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGCHLD, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGHUP, SIG_IGN);

    std::vector<pid_t> nodes(size_t(o.nodes) + 1, 0);     // [node] the caller's process, 0 free
    std::vector<time_t> since(nodes.size(), 0);
    Log(log, "serving " + o.listen + " on " + std::to_string(o.nodes) + " nodes");
    std::fprintf(stderr, "boardkit: serving %s on %d nodes (log %s)\n", o.listen.c_str(), o.nodes, log.c_str());

    auto reap = [&](bool block) {
        for (;;) {
            int status = 0;
            pid_t pid = waitpid(-1, &status, block ? 0 : WNOHANG);
            if (pid < 0 && errno == EINTR) continue;
            if (pid <= 0) return;
            for (size_t n = 1; n < nodes.size(); ++n) {
                if (nodes[n] != pid) continue;
                nodes[n] = 0;
                int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                Log(log, "node " + std::to_string(n) + ": call ended, exit code " + std::to_string(code) + " after " +
                             std::to_string(long(std::time(nullptr) - since[n])) + " s");
            }
        }
    };

    while (!stopAsked) {
        pollfd p[2] = {{server, POLLIN, 0}, {wake[0], POLLIN, 0}};
        int r = poll(p, 2, -1);
        if (r < 0 && errno != EINTR) break;
        if (p[1].revents & POLLIN) {
            char drain[64];
            while (read(wake[0], drain, sizeof drain) > 0) {
            }
        }
        reap(false);
        if (stopAsked || !(p[0].revents & POLLIN)) continue;
        sockaddr_storage from{};
        socklen_t len = sizeof from;
        // Not close-on-exec: the door inherits the caller's socket.
        int fd = accept(server, reinterpret_cast<sockaddr*>(&from), &len);
        if (fd < 0) continue;
        std::string peer = Peer(from);
        size_t node = 1;
        while (node < nodes.size() && nodes[node] != 0) ++node;
        if (node == nodes.size()) {
            Send(fd, "\r\nAll nodes are busy; please call again later.\r\n");
            close(fd);
            Log(log, "all nodes busy: " + peer + " hung up");
            continue;
        }
        std::fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            close(server);
            close(wake[0]);
            close(wake[1]);
            signal(SIGTERM, SIG_DFL);
            signal(SIGINT, SIG_DFL);
            signal(SIGCHLD, SIG_DFL);
            // Its own process group: the server's terminal keys do not reach it.
            setpgid(0, 0);
            int null = open("/dev/null", O_RDONLY);
            if (null >= 0) {
                dup2(null, 0);
                close(null);
            }
            _exit(Call(o, log, fd, int(node), peer));
        }
        close(fd);
        if (pid < 0) {
            Log(log, std::string("cannot take a call: ") + std::strerror(errno));
            continue;
        }
        nodes[node] = pid;
        since[node] = std::time(nullptr);
        Log(log, "node " + std::to_string(node) + ": call from " + peer);
    }

    // Stop: no more callers; every call is hung up as a lost caller and its
    // door writes its files; then the server ends.
    close(server);
    for (size_t n = 1; n < nodes.size(); ++n)
        if (nodes[n] > 0) kill(nodes[n], SIGTERM);
    bool any = true;
    while (any) {
        reap(true);
        any = false;
        for (size_t n = 1; n < nodes.size(); ++n) any |= nodes[n] != 0;
    }
    close(wake[0]);
    close(wake[1]);
    Log(log, "stopped");
    return 0;
}
