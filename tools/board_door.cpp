// PCBoard stand-in: `boardkit door`, the door for a modern BBS host's caller.
// The host's drop file becomes the node's PCBOARD.SYS and USERS.SYS, the door
// runs on the line the drop file names, and what the door changed goes back
// into the drop file's own lines.
#include "tools/board_door.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "door/pcboard_files.h"
#include "tools/drop_files.h"
#include "util/numbers.h"

namespace {

constexpr int32_t kTelnetSpeed = 38400;     // a socket has no speed: what PCBOARD.SYS shows

volatile sig_atomic_t doorChild = 0;

// The host's SIGTERM or SIGHUP is the door's: it ends the call as a lost
// caller and writes its files; the wrapper waits for it and writes back.
void PassOn(int sig) {
    if (doorChild > 0) kill(pid_t(doorChild), sig);
}

bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool ReadText(const std::string& path, std::string& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return true;
}

// Written whole beside the file, then renamed over it: the host never reads
// half a drop file.
bool WriteText(const std::string& path, const std::string& text) {
    std::string temp = path + ".new";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

int32_t Speed(int32_t s) { return s < 300 ? kTelnetSpeed : s > 115200 ? 115200 : s; }

}  // namespace

int PrepareNode(const std::string& board, int node, std::string& nodeDir, std::string& error) {
    if (!Exists(board + "/PCBOARD.DAT")) {
        InitOptions init;
        if (BoardInit(board, init, error) < 0) return -1;
    }
    BoardSite site;
    if (AttachBoard(board, site, error) < 0) return -1;
    if (nodeDir.empty()) nodeDir = site.dir + "/node" + std::to_string(node);
    if (mkdir(nodeDir.c_str(), 0777) != 0 && errno != EEXIST) {
        error = nodeDir + ": " + std::strerror(errno);
        return -1;
    }
    std::string kept = nodeDir + "/" + kKeptDir;
    mkdir(kept.c_str(), 0777);
    // The board's PCBOARD.DAT, as the sysop has it now, with this node's number.
    BoardConfig b = site.board;
    b.nodeNumber = uint16_t(node);
    b.multiNode = true;
    if (!WriteBoardFile(nodeDir + "/PCBOARD.DAT", EncodeBoardDat(b)) ||
        !WriteBoardFile(kept + "/" + kBoardLink, Bytes(site.dir.begin(), site.dir.end()))) {
        error = "cannot write the node's PCBOARD.DAT in " + nodeDir;
        return -1;
    }
    // The node's caller log, beside the board's.
    std::string log = std::string(b.callerLog) + std::to_string(node);
    Bytes none;
    if (!ReadBoardFile(log, none) && !WriteBoardFile(log, {})) {
        error = "cannot make the caller log " + log;
        return -1;
    }
    return 0;
}

int StartDoor(const std::string& board, const std::string& nodeDir, const std::string& script,
              const std::vector<std::string>& extra, const std::vector<std::string>& env, const std::string& self,
              std::string& error) {
    RunPlan plan;
    if (PlanRun(nodeDir, script, extra, self, plan, error, board) < 0) return -1;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        error = std::string("cannot start the door: ") + std::strerror(errno);
        return -1;
    }
    if (pid == 0) {
        for (const std::vector<std::string>* list : std::initializer_list<const std::vector<std::string>*>{&plan.env, &env}) {
            for (const std::string& e : *list) {
                size_t eq = e.find('=');
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
            }
        }
        signal(SIGTERM, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        signal(SIGCHLD, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (chdir(plan.workDir.c_str()) != 0) _exit(99);
        std::vector<char*> argv;
        for (std::string& s : plan.argv) argv.push_back(s.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        std::fprintf(stderr, "boardkit: cannot start %s: %s\n", plan.argv[0].c_str(), std::strerror(errno));
        _exit(127);
    }
    return int(pid);
}

int RunDoor(const std::string& board, const std::string& nodeDir, const std::string& script,
            const std::vector<std::string>& extra, const std::vector<std::string>& env, const std::string& self,
            std::string& error) {
    struct sigaction pass{}, oldTerm{}, oldHup{}, oldInt{};
    pass.sa_handler = PassOn;
    sigemptyset(&pass.sa_mask);
    sigaction(SIGTERM, &pass, &oldTerm);
    sigaction(SIGHUP, &pass, &oldHup);
    sigaction(SIGINT, &pass, &oldInt);
    int pid = StartDoor(board, nodeDir, script, extra, env, self, error);
    int status = 0;
    if (pid > 0) {
        doorChild = pid;
        while (waitpid(pid_t(pid), &status, 0) < 0 && errno == EINTR) {
        }
        doorChild = 0;
    }
    sigaction(SIGTERM, &oldTerm, nullptr);
    sigaction(SIGHUP, &oldHup, nullptr);
    sigaction(SIGINT, &oldInt, nullptr);
    if (pid < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool ReadBack(const std::string& nodeDir, int& minutesLeft, int& security) {
    Bytes pcb, users;
    // 146 bytes once the door wrote it back.
    if (!ReadBoardFile(nodeDir + "/PCBOARD.SYS", pcb) || pcb.size() < size_t(kPcboardSysWritten) ||
        !ReadBoardFile(nodeDir + "/USERS.SYS", users) || users.size() < size_t(kUsersHeaderBytes + kUserRecordBytes))
        return false;
    minutesLeft = int16_t(GetLe16(&pcb[109]));
    security = int16_t(GetLe16(&users[kUsersHeaderBytes + 105]));
    return true;
}

int BoardDoor(const DoorOptions& o, std::string& error) {
    DropKind kind;
    if (!DropKindFromName(o.dropFile, kind)) {
        error = o.dropFile + ": not a DOOR32.SYS, DOOR.SYS or DORINFOn.DEF";
        return -1;
    }
    std::string text;
    if (!ReadText(o.dropFile, text)) {
        error = o.dropFile + ": " + std::strerror(errno);
        return -1;
    }
    DropCaller drop;
    if (!ParseDropFile(kind, text, drop, error)) {
        error = o.dropFile + ": " + error;
        return -1;
    }
    int node = o.node ? o.node : drop.node;
    if (kind == DropKind::DorInfo && !o.node) {
        // DORINFOn.DEF: the digit names the node (DORINFO1.DEF every node's on many hosts).
        size_t slash = o.dropFile.rfind('/');
        char digit = o.dropFile[(slash == std::string::npos ? 0 : slash + 1) + 7];
        node = digit >= '1' && digit <= '9' ? digit - '0' : 1;
    }
    std::string nodeDir = o.nodeDir;
    if (PrepareNode(o.board, node, nodeDir, error) < 0) return -1;

    // The caller is a user of the board; one it does not know yet is added.
    UserOptions user;
    user.name = drop.name;
    user.city = drop.city;
    user.password = drop.password;
    user.security = drop.security;
    user.existingOk = true;
    if (BoardAddUser(o.board, user, error) < 0) return -1;

    CallerOptions c;
    c.user = drop.name;
    c.local = drop.local && o.line.empty();
    c.graphics = drop.graphics;
    c.minutes = drop.minutesLeft;
    c.speed = Speed(drop.speed);
    c.portSpeed = c.local ? c.speed : (drop.speed >= 300 ? Speed(drop.speed) : kTelnetSpeed);
    c.errorCorrected = true;
    c.node = node;
    c.security = drop.security;
    c.boardDir = o.board;
    if (BoardCaller(nodeDir, c, error) < 0) return -1;

    std::vector<std::string> env;
    if (!o.line.empty()) {
        env.push_back("TV_COM1=" + o.line);
    } else if (kind == DropKind::Door32 && !drop.local) {
        env.push_back("TV_COM1=fd:" + std::to_string(drop.handle));
        // A telnet host's socket still carries telnet commands.
        if (drop.commType == 2 && !std::getenv("TV_TELNET")) env.push_back("TV_TELNET=on");
    }
    // Otherwise TV_COM1 as the host's environment has it: standard I/O when unset.

    time_t started = std::time(nullptr);
    int code = RunDoor(o.board, nodeDir, o.script, o.extra, env, o.self, error);
    if (code < 0) return -1;

    // What the door wrote; a door that wrote nothing used the call's minutes.
    int minutes = 0, security = drop.security;
    if (!ReadBack(nodeDir, minutes, security)) {
        long used = long((std::time(nullptr) - started + 59) / 60);
        minutes = int(drop.minutesLeft - used);
    }
    if (!WriteText(o.dropFile, WriteBackDropFile(drop, minutes, security))) {
        error = o.dropFile + ": cannot be written back: " + std::strerror(errno);
        return -1;
    }
    return code;
}
