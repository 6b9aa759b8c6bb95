// Emulated PC: program execution.
#include "platform/exec.h"
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "platform/clock.h"
#include "platform/dos_names.h"
#include "platform/line.h"
#include "platform/machine.h"

extern char** environ;

namespace pc {
namespace {

// What INT 21h 4Dh reports about the last child.
struct ExecState {
    uint8_t lastCode = 0;      // its exit code
    uint8_t lastHow = 0;       // 0 ended normally, 1 killed by a signal
};
ExecState st;

bool Exists(const std::string& p) {
    struct stat s;
    return stat(p.c_str(), &s) == 0;
}

// The existing path that matches p when case is ignored component by
// component (DOS names have no case); "" when there is none. *dirFound
// tells whether everything but the last component was found.
std::string MatchCase(const std::string& p, bool* dirFound) {
    *dirFound = true;
    if (Exists(p)) return p;
    std::string out = p[0] == '/' ? "/" : "";
    size_t i = p[0] == '/' ? 1 : 0;
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string comp = p.substr(i, j - i);
        bool last = j >= p.size();
        i = j + 1;
        if (comp.empty()) continue;
        std::string exact = out + comp;
        std::string found;
        if (Exists(exact)) {
            found = exact;
        } else if (DIR* d = opendir(out.empty() ? "." : out.c_str())) {
            while (dirent* e = readdir(d)) {
                if (strcasecmp(e->d_name, comp.c_str()) == 0) { found = out + e->d_name; break; }
            }
            closedir(d);
        }
        if (found.empty()) {
            *dirFound = last;
            return "";
        }
        out = last ? found : found + "/";
    }
    return out;
}

bool HasExeExtension(const std::string& p) {
    if (p.size() < 4) return false;
    const char* ext = p.c_str() + p.size() - 4;
    return strcasecmp(ext, ".exe") == 0 || strcasecmp(ext, ".com") == 0;
}

// A DOS program name on a host: as written, else without its .EXE/.COM.
std::string FindFile(const std::string& p, bool* dirFound) {
    std::string f = MatchCase(p, dirFound);
    if (f.empty() && HasExeExtension(p)) {
        bool d2;
        f = MatchCase(p.substr(0, p.size() - 4), &d2);
    }
    return f;
}

std::string BaseName(const std::string& p) {
    size_t s = p.find_last_of("/\\:");
    return s == std::string::npos ? p : p.substr(s + 1);
}

bool IsNamed(const std::string& p, const char* name) {
    return strcasecmp(BaseName(p).c_str(), name) == 0;
}

// A POSIX shell, which takes "-c" where a DOS command processor takes "/C".
bool IsPosixShell(const std::string& p) {
    static const char* const kShells[] = {"sh", "bash", "dash", "ash", "ksh", "mksh", "lksh", "pdksh",
                                          "zsh", "yash", "posh", "busybox"};
    for (const char* s : kShells) {
        if (IsNamed(p, s)) return true;
    }
    return false;
}

// Finds the program: a bare name in the start directory, then in PATH; a
// path as every other DOS name (drives, case-blind names). Returns the host path, or "" with the DOS error.
std::string FindProgram(const std::string& name, const char* hostDir, int* err) {
    *err = 2;
    if (name.empty()) return "";
    bool dirFound = true;
    std::string base = hostDir && *hostDir ? std::string(hostDir) + "/" : "";
    std::string found;
    if (name.find_first_of("/\\:") == std::string::npos) {
        found = FindFile(base + name, &dirFound);
        const char* path = std::getenv("PATH");
        std::string dirs = path ? path : "";
        size_t i = 0;
        while (found.empty() && path && i <= dirs.size()) {
            size_t j = dirs.find(':', i);
            if (j == std::string::npos) j = dirs.size();
            std::string d = dirs.substr(i, j - i);
            i = j + 1;
            found = FindFile((d.empty() ? "." : d) + "/" + name, &dirFound);
        }
        dirFound = true;
    } else {
        std::string host;
        if (!DosPathToHost(name.c_str(), host) || host.empty()) {
            *err = 3;
            return "";
        }
        if (host[0] != '/') host = base + host;
        found = FindFile(host, &dirFound);
    }
    // No DOS command processor on a host: its name stands for the POSIX shell.
    if (found.empty() && (IsNamed(name, "COMMAND.COM") || IsNamed(name, "CMD.EXE"))) {
        found = "/bin/sh";
    }
    if (found.empty()) *err = dirFound ? 2 : 3;
    return found;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string TrimLeft(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return s.substr(i);
}

std::string TrimRightEol(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
    return s;
}

// "/C" or "/c" as a word at the front: the text after it, else false.
bool TakeSlashC(const std::string& tail, std::string& rest) {
    std::string t = TrimLeft(tail);
    if (t.size() < 2 || t[0] != '/' || (t[1] != 'c' && t[1] != 'C')) return false;
    if (t.size() > 2 && !IsBlank(t[2])) return false;
    rest = TrimLeft(t.substr(2));
    return true;
}

// Words of a command tail as a DOS C runtime splits them: blanks separate,
// double quotes group, \" is a quote.
std::vector<std::string> SplitWords(const std::string& tail, size_t* end = nullptr, int maxWords = -1) {
    std::vector<std::string> words;
    size_t i = 0;
    while (true) {
        while (i < tail.size() && IsBlank(tail[i])) ++i;
        if (i >= tail.size() || int(words.size()) == maxWords) break;
        std::string w;
        bool quoted = false;
        while (i < tail.size() && (quoted || !IsBlank(tail[i]))) {
            if (tail[i] == '\\' && i + 1 < tail.size() && tail[i + 1] == '"') {
                w += '"';
                i += 2;
            } else if (tail[i] == '"') {
                quoted = !quoted;
                ++i;
            } else {
                w += tail[i++];
            }
        }
        words.push_back(w);
    }
    if (end) *end = i;
    return words;
}

int DosErrorFor(int e) {
    switch (e) {
    case ENOENT: return 2;
    case ENOTDIR: case ELOOP: case ENAMETOOLONG: return 3;
    case EACCES: case EPERM: case EISDIR: case ETXTBSY: return 5;
    case ENOMEM: case EAGAIN: return 8;
    case E2BIG: return 10;
    case ENOEXEC: return 11;
    default: return 1;
    }
}

// Text without NUL bytes in its first block: a script for /bin/sh.
bool LooksLikeText(const char* path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[256];
    ssize_t n = read(fd, buf, sizeof buf);
    close(fd);
    if (n <= 0) return n == 0;
    return std::memchr(buf, 0, size_t(n)) == nullptr;
}

// In the child: wire up, exec; only returns on failure. With ownGroup the
// child leads a process group of its own, so a hang-up reaches whatever it
// starts too.
int RunChild(const std::string& path, const std::vector<std::string>& args, const ExecRequest& req,
             bool ownGroup) {
    if (ownGroup) setpgid(0, 0);
    signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int want[3] = {req.stdinFd, req.stdoutFd, req.stderrFd};
    int high[3] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i) {   // move out of the way first: the fds may be 0-2 in any order
        if (want[i] >= 0 && (high[i] = fcntl(want[i], F_DUPFD, 10)) < 0) return errno;
    }
    for (int i = 0; i < 3; ++i) {
        if (high[i] >= 0 && dup2(high[i], i) < 0) return errno;
    }
    for (int i = 0; i < 3; ++i) {
        if (high[i] >= 0) close(high[i]);
    }
    if (req.hostDir && *req.hostDir && chdir(req.hostDir) != 0) return errno;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    int e = errno;
    if (e == ENOEXEC && LooksLikeText(path.c_str())) {
        std::vector<char*> sh;
        sh.push_back(const_cast<char*>("sh"));
        for (size_t i = 0; i + 1 < argv.size(); ++i) sh.push_back(i == 0 ? const_cast<char*>(path.c_str()) : argv[i]);
        sh.push_back(nullptr);
        execv("/bin/sh", sh.data());
    }
    return e;
}

std::string ShellQuoted(const std::string& s) {
    std::string quoted = "'";
    for (char c : s) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// DOS runs "/C TOOL.BAT" from the current directory; a shell looks only in
// PATH. A first word with a DOS program extension that names a file, in the
// start directory or by a DOS or host path (C:\DOORS\TOOL.BAT, without
// regard to case), becomes that file's host path (quoted for the shell). A batch file is the command processor's
// to read, so it is handed to the shell and needs no execute permission.
std::string LocalProgramFirst(const std::string& line, const char* hostDir, const std::string& shell) {
    size_t end = line.find_first_of(" \t");
    std::string word = line.substr(0, end);
    if (word.size() < 5 || word.find_first_of("'\"$`;&|<>(){}*?[]~=") != std::string::npos) return line;
    const char* ext = word.c_str() + word.size() - 4;
    bool batch = strcasecmp(ext, ".bat") == 0;
    if (!batch && strcasecmp(ext, ".exe") != 0 && strcasecmp(ext, ".com") != 0) return line;
    bool dirFound;
    std::string base = hostDir && *hostDir ? std::string(hostDir) + "/" : "./";
    std::string found;
    if (word.find_first_of("/\\:") == std::string::npos) {
        found = FindFile(base + word, &dirFound);
        if (!found.empty()) found = "./" + BaseName(found);   // the child starts in that directory
    } else {
        std::string host;
        if (!DosPathToHost(word.c_str(), host) || host.empty()) return line;
        found = FindFile(host[0] == '/' ? host : base + host, &dirFound);
    }
    if (found.empty()) return line;
    std::string reader = ShellQuoted(shell) + (IsNamed(shell, "busybox") ? " sh " : " ");
    std::string first = batch ? reader + ShellQuoted(found) : ShellQuoted(found);
    return first + (end == std::string::npos ? "" : line.substr(end));
}

void SignalChild(pid_t pid, bool ownGroup, int sig) {
    if (!ownGroup || kill(-pid, sig) != 0) kill(pid, sig);
}

bool CallerGone(LineBackend* line) { return CarrierSignalled() || (line != nullptr && !line->Carrier()); }

// Waits for the child's end, sleeping. Once the caller has gone the child
// is sent SIGHUP, and SIGKILL after the grace period. Returns waitpid's result.
pid_t WaitChild(pid_t pid, bool ownGroup, LineBackend* line, int* status) {
    int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    bool hungUp = false, killed = false, lineQuiet = false;
    int64_t hungUpAt = 0;
    pid_t r;
    for (;;) {
        r = waitpid(pid, status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) break;
        if (!hungUp && CallerGone(line)) {
            SignalChild(pid, ownGroup, SIGHUP);
            hungUp = true;
            hungUpAt = EmulatedMillis();
        } else if (hungUp && !killed && EmulatedMillis() - hungUpAt >= kChildHangUpGraceMs) {
            SignalChild(pid, ownGroup, SIGKILL);
            killed = true;
        }
        struct pollfd p[2];
        nfds_t n = 0;
        if (pidfd >= 0) p[n++] = {pidfd, POLLIN, 0};
        int lineFd = !hungUp && !lineQuiet && line != nullptr ? line->PollFd() : -1;
        if (lineFd >= 0) p[n++] = {lineFd, POLLRDHUP, 0};
        int wait = hungUp && !killed ? HostMillisFor(kChildHangUpGraceMs / 10) : HostMillisFor(55);
        poll(p, n, wait);
        // A line that reports its end while input is still unread keeps the
        // carrier; it is looked at again after a tick, not in a tight loop.
        lineQuiet = lineFd >= 0 && n > 0 && p[n - 1].revents != 0;
    }
    if (pidfd >= 0) close(pidfd);
    return r;
}

// The caller's line handed to a child (ExecRequest::childLine): the
// descriptors whose mode was switched to blocking, given back at the end.
class LineHandOver {
public:
    // Fills the child's standard descriptors in req from its childLine.
    explicit LineHandOver(ExecRequest& req) {
        if (req.childLine == nullptr) return;
        int fd = req.childLine->ChildFd();
        if (fd < 0) return;
        if (req.childLineUse == ChildLineUse::KeptAway) {
            if (fd != 0) return;   // the child keeps this process's own standard I/O
            nullFd_ = open("/dev/null", O_RDWR | O_CLOEXEC);
            req.stdinFd = req.stdoutFd = nullFd_;
            return;
        }
        if (fd == 0) {
            // The caller is on this process's standard input and output already.
            req.stdinFd = req.stdoutFd = -1;
            Block(0, 0);
            Block(1, 1);
            return;
        }
        req.stdinFd = req.stdoutFd = fd;
        Block(fd, 0);
    }
    ~LineHandOver() {
        for (int i = 0; i < 2; ++i)
            if (fds_[i] >= 0) fcntl(fds_[i], F_SETFL, savedFlags_[i]);
        if (nullFd_ >= 0) close(nullFd_);
    }
    LineHandOver(const LineHandOver&) = delete;
    LineHandOver& operator=(const LineHandOver&) = delete;

private:
    void Block(int fd, int slot) {
        int flags = fcntl(fd, F_GETFL);
        if (flags < 0) return;
        fds_[slot] = fd;
        savedFlags_[slot] = flags;
        if (flags & O_NONBLOCK) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    int fds_[2] = {-1, -1};
    int savedFlags_[2] = {0, 0};
    int nullFd_ = -1;
};

}  // namespace

int ExecProgram(const ExecRequest& given, int* exitCode) {
    ExecRequest req = given;
    LineHandOver handOver(req);
    if (!req.program) return 2;
    int err;
    std::string path = FindProgram(req.program, req.hostDir, &err);
    if (path.empty()) return err;
    std::string tail = TrimRightEol(req.args ? req.args : "");

    // A shell given "/C": the rest is one command line, unwrapping a shell
    // that the command line itself starts with "/C".
    std::vector<std::string> args;
    std::string rest;
    while (IsPosixShell(path) && TakeSlashC(tail, rest)) {
        size_t end = 0;
        std::vector<std::string> first = SplitWords(rest, &end, 1);
        std::string innerRest;
        if (!first.empty() && IsPosixShell(first[0]) && TakeSlashC(rest.substr(end), innerRest)) {
            int e2;
            std::string inner = FindProgram(first[0], req.hostDir, &e2);
            if (!inner.empty()) {
                path = inner;
                tail = rest.substr(end);
                continue;
            }
        }
        args.push_back(path);
        if (IsNamed(path, "busybox")) args.push_back("sh");
        args.push_back("-c");
        args.push_back(LocalProgramFirst(rest, req.hostDir, path));
        break;
    }
    if (args.empty()) {
        args.push_back(path);
        if (IsNamed(path, "busybox") && IsPosixShell(path) && tail.empty()) args.push_back("sh");
        for (std::string& w : SplitWords(tail)) args.push_back(w);
    }

    // A child reading a terminal stays in this process group (the terminal's
    // foreground group); any other gets one of its own.
    bool ownGroup = !isatty(req.stdinFd >= 0 ? req.stdinFd : 0);
    // A line that has no carrier before the child starts (the caller left
    // before) is not watched: the child runs for a script that goes on
    // without its caller.
    LineBackend* watch = req.watchLine != nullptr && req.watchLine->Carrier() ? req.watchLine : nullptr;
    std::fflush(nullptr);
    FlushLinesNow();   // what the door sent comes before anything the child writes
    int pfd[2];
    if (pipe2(pfd, O_CLOEXEC) != 0) return 8;
    pid_t pid = fork();
    if (pid < 0) {
        int e = errno;
        close(pfd[0]);
        close(pfd[1]);
        return DosErrorFor(e);
    }
    if (pid == 0) {
        close(pfd[0]);
        int e = RunChild(path, args, req, ownGroup);
        ssize_t w = write(pfd[1], &e, sizeof e);
        (void)w;
        _exit(127);
    }
    close(pfd[1]);
    if (ownGroup) setpgid(pid, pid);   // also here: signals may follow before the child runs
    int childErr = 0;
    ssize_t n;
    do {
        n = read(pfd[0], &childErr, sizeof childErr);
    } while (n < 0 && errno == EINTR);
    close(pfd[0]);
    int status = 0;
    pid_t r = WaitChild(pid, ownGroup, watch, &status);
    if (n == sizeof childErr) return DosErrorFor(childErr);
    if (r < 0) {                     // reaped elsewhere (SIGCHLD ignored): nothing to report
        st.lastCode = 0;
        st.lastHow = 0;
    } else if (WIFSIGNALED(status)) {
        st.lastCode = uint8_t(128 + WTERMSIG(status));
        st.lastHow = 1;
    } else {
        st.lastCode = uint8_t(WEXITSTATUS(status));
        st.lastHow = 0;
    }
    if (exitCode) *exitCode = st.lastCode;
    return 0;
}

void ExecService(Regs& r) {
    if (r.ah() == 0x4D) {
        r.ax = uint16_t((st.lastHow << 8) | st.lastCode);
        st.lastCode = 0;
        st.lastHow = 0;
        r.cf = false;
        return;
    }
    if (r.ah() != 0x4B || r.al() != 0 || !r.ptr) {
        r.cf = true;
        r.ax = 1;
        return;
    }
    int code = 0;
    int rc = ExecProgram(*static_cast<const ExecRequest*>(r.ptr), &code);
    r.cf = rc != 0;
    if (rc) r.ax = uint16_t(rc);
}

void ResetExec() {
    st.lastCode = 0;
    st.lastHow = 0;
}

}  // namespace pc
