/*
 * Runs the door program as a separate process on a scratch board, with a socket pair as the
 * caller's line. StartDoor forks and execs it with a built environment, and FinishDoor closes the
 * line, waits and collects the result. RunDoor joins the two with a loop that reads the line and
 * lets the test answer. DoorRun carries the process id, line and deadline between these steps, and
 * its ended flag keeps the process from being waited for twice.
 */
#include "tests/support/door_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>

#include "tests/support/host_files.h"

extern char** environ;

namespace tvtest {

std::string PlainText(const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == 27 && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            // Skips to the final letter, and the loop's own ++i then steps past it: ESC "[1;31mHi"
            // gives "Hi". A sequence cut off by the end of the input drops the rest, while an ESC
            // without "[" is kept.
            i += 2;
            while (i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~')) ++i;
            continue;
        }
        out += bytes[i];
    }
    return out;
}

std::string MakeBoard(const std::string& prefix) {
    std::string board = MakeScratchDir(prefix);
    if (board.empty()) return board;
    std::string kit = std::string(TV_BIN_DIR) + "/boardkit";
    std::string init = kit + " init " + board + " >/dev/null";
    std::string caller = kit + " caller " + board + " --user 'JOHN DOE' --remote >/dev/null";
    // The caller is added to the board that init makes, so the order matters. If either command
    // fails, the scratch directory is removed.
    if (std::system(init.c_str()) != 0 || std::system(caller.c_str()) != 0) {
        RemoveTree(board);
        return std::string();
    }
    return board;
}

bool CallerEnd::Send(const std::string& bytes) const {
    // An empty string counts as sent, and a partial write counts as failure.
    return bytes.empty() || write(run_.callerFd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
}

bool Running(DoorRun& run) {
    // WNOHANG makes waitpid return 0 while the program runs. Once it is reaped the id no longer
    // belongs to it, so ended must stop further waits.
    if (!run.ended && waitpid(run.pid, &run.status, WNOHANG) == run.pid) run.ended = true;
    return !run.ended;
}

namespace {

// The host's environment without this system's and PCBoard's settings, the
// board as its batch file starts the door (boardkit's door.sh), then the
// run's own.
std::vector<std::string> DoorEnvironment(const DoorStart& start, int callerFd) {
    // A map lets later assignments replace earlier ones, which gives start.env the last word.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        size_t eq = kv.find('=');
        // Splits at the first "=", so "A=b=c" gives the key A and the value "b=c". An entry
        // without "=" is dropped.
        if (eq != std::string::npos && kv.compare(0, 3, "TV_") != 0 && kv.compare(0, 8, "TVERRLOG") != 0 &&
            kv.compare(0, 3, "PCB") != 0)
            env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    env["TV_DRIVE_P"] = start.board;
    env["PCBDAT"] = "P:\\PCBOARD.DAT";
    env["PCBDRIVE"] = "P:";
    env["PCBDIR"] = "\\";
    env["TV_CONSOLE"] = "none";
    env["TV_CLOCK_RATE"] = "20";   // the banner pause and the Escape key's wait pass quickly
    // The socket is made without close-on-exec, so the descriptor keeps its number in the door and
    // "fd:N" is valid there.
    env["TV_COM1"] = callerFd >= 0 ? "fd:" + std::to_string(callerFd) : "none";
    for (const auto& [k, v] : start.env) env[k] = v;
    std::vector<std::string> text;
    for (const auto& [k, v] : env) text.push_back(k + "=" + v);
    return text;
}

void CloseBoth(int fds[2]) {
    // Entries still at -1 were never opened.
    for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0) close(fds[i]);
}

}  // namespace

bool StartDoor(const DoorStart& start, DoorRun& run) {
    run = DoorRun();
    int line[2] = {-1, -1};
    if (start.withCaller && socketpair(AF_UNIX, SOCK_STREAM, 0, line) != 0) return false;
    int in[2] = {-1, -1};
    if (start.stdinText && pipe(in) != 0) {
        CloseBoth(line);
        return false;
    }
    run.keepOutput = start.keepOutput;
    run.outPath = start.board + "/.run.out";
    run.errPath = start.board + "/.run.err";
    std::vector<std::string> envText = DoorEnvironment(start, line[1]);
    std::string program = std::string(TV_BIN_DIR) + "/tolvane";

    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        CloseBoth(line);
        CloseBoth(in);
        return false;
    }
    if (pid == 0) {
        // Exit code 120 means the board directory could not be entered, and 127 that the program
        // could not be executed.
        if (chdir(start.board.c_str()) != 0) _exit(120);
        // Close-on-exec applies to this descriptor but not to its dup2 copies, so 0, 1 and 2 stay
        // open in the program.
        int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (start.stdinText) {
            dup2(in[0], 0);
            close(in[0]);
            // Without this the program would itself hold a write end of its standard input and
            // never see it end.
            close(in[1]);
        } else {
            dup2(null, 0);
        }
        if (start.keepOutput) {
            dup2(open(run.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), 1);
            dup2(open(run.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644), 2);
        } else {
            dup2(null, 1);
            dup2(null, 2);
        }
        // If the door kept a copy of the test's end, closing that end in FinishDoor would not
        // reach it as a hang-up.
        if (line[0] >= 0) close(line[0]);
        std::vector<char*> argv{program.data()};
        std::vector<std::string> args = start.args;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& kv : envText) envp.push_back(kv.data());
        envp.push_back(nullptr);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    if (start.stdinText) {
        close(in[0]);
        const std::string& text = *start.stdinText;
        if (!text.empty() && write(in[1], text.data(), text.size()) < 0) {
            // a program that ended early reads nothing; its end tells the test
        }
        // Closing the write end is what gives the program end of input after the text.
        close(in[1]);
    }
    // The door must be the holder of its end, so that the test's read returns 0 once the door
    // closes it.
    if (line[1] >= 0) close(line[1]);
    run.pid = pid;
    run.callerFd = line[0];
    run.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(start.seconds);
    return true;
}

DoorEnd FinishDoor(DoorRun& run) {
    DoorEnd r;
    // The line is closed before the wait, so a door that is still serving the caller can notice
    // the loss and end.
    if (run.callerFd >= 0) close(run.callerFd);
    run.callerFd = -1;
    while (Running(run) && std::chrono::steady_clock::now() < run.deadline) usleep(5000);
    if (Running(run)) {
        kill(run.pid, SIGKILL);
        // SIGKILL cannot be caught, so this wait without WNOHANG comes back.
        waitpid(run.pid, &run.status, 0);
        run.ended = true;
        r.hung = true;
    } else if (WIFEXITED(run.status)) {
        r.exitCode = WEXITSTATUS(run.status);
    } else if (WIFSIGNALED(run.status)) {
        r.signal = WTERMSIG(run.status);
    }
    if (run.keepOutput) {
        // Read only now, when the program has ended and writes no more.
        r.out = ReadBytes(run.outPath);
        r.err = ReadBytes(run.errPath);
        unlink(run.outPath.c_str());
        unlink(run.errPath.c_str());
    }
    return r;
}

DoorEnd RunDoor(const DoorStart& start) {
    DoorRun run;
    // A failed start gives the default result: exit code -1, no signal and not hung.
    if (!StartDoor(start, run)) return DoorEnd();
    CallerEnd caller(run);
    if (run.callerFd >= 0) {
        // Where the search for the next request begins. It moves only past a request already
        // answered, so one split across two reads is still found.
        size_t probed = 0;
        for (;;) {
            // Worked out anew each round, so the deadline limits the whole conversation and not
            // each single wait.
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(run.deadline - std::chrono::steady_clock::now()).count());
            if (left <= 0) break;
            pollfd p{run.callerFd, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) break;
            char buf[4096];
            ssize_t n = read(run.callerFd, buf, sizeof buf);
            if (n <= 0) break;
            caller.received_.append(buf, size_t(n));
            // The door asks where the cursor is to find out whether ANSI works.
            size_t probe = caller.received_.find("\x1b[6n", probed);
            if (probe != std::string::npos) {
                probed = probe + 4;
                // Reports row 1, column 1. The answer goes out before onCaller runs for the same
                // bytes.
                if (!caller.Send("\x1b[1;1R")) break;
            }
            if (start.onCaller && !start.onCaller(caller)) break;
        }
    }
    DoorEnd r = FinishDoor(run);
    r.caller = caller.received_;
    return r;
}

}  // namespace tvtest
