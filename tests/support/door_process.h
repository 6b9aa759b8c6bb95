// Whole runs of tolvane: a board made by boardkit in a scratch directory,
// the program started there as the board's batch file starts the door, a
// remote caller on a socket (TV_COM1=fd:N) whose side the test reads and
// answers, and the program's end.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tvtest {

// The caller's bytes without ANSI sequences (ESC [ ... final letter).
std::string PlainText(const std::string& bytes);

// A board in a new scratch directory /tmp/<prefix>XXXXXX with the remote
// caller JOHN DOE waiting; empty when boardkit failed.
std::string MakeBoard(const std::string& prefix);

struct DoorStart;
struct DoorEnd;

// A program started by StartDoor and not yet finished.
struct DoorRun {
    pid_t pid = -1;
    int callerFd = -1;          // the test's end of the caller's line; -1 without one
    std::chrono::steady_clock::time_point deadline;
    bool ended = false;         // reaped (by Running or FinishDoor)
    int status = 0;             // its wait status once ended
    bool keepOutput = false;
    std::string outPath, errPath;
};

// Whether the program is still running; an ended one is reaped here.
bool Running(DoorRun& run);

// The caller's end of the line while the program runs.
class CallerEnd {
public:
    explicit CallerEnd(DoorRun& run) : run_(run) {}
    // Every byte received so far.
    const std::string& received() const { return received_; }
    // False when the bytes could not be written.
    bool Send(const std::string& bytes) const;
    // Whether the program is still running; an ended one is reaped here.
    bool Running() { return tvtest::Running(run_); }

private:
    friend DoorEnd RunDoor(const DoorStart& start);
    DoorRun& run_;
    std::string received_;
};

struct DoorStart {
    std::string board;                           // working directory, drive P:
    std::vector<std::string> args;               // after the program name
    std::map<std::string, std::string> env;      // added to (or replacing) the board's
    bool withCaller = true;                      // false: no caller line (TV_COM1=none)
    std::optional<std::string> stdinText;        // a pipe with this text, then its end; none: /dev/null
    bool keepOutput = false;                     // standard output and error kept (else /dev/null)
    int seconds = 20;                            // a run that takes longer has hung
    // Called after each read from the line; false stops reading (the line
    // is closed and the program's end awaited).
    std::function<bool(CallerEnd&)> onCaller;
};

struct DoorEnd {
    int exitCode = -1;    // -1 when it did not end by itself in time (or by a signal)
    int signal = 0;       // the signal that ended it, 0 for none
    bool hung = false;    // killed at the deadline
    std::string caller;   // every byte the caller received
    std::string out;      // standard output (keepOutput)
    std::string err;      // standard error (keepOutput)
};

// Starts tolvane as start says (all but onCaller): the host's environment
// without this system's and PCBoard's settings, then the board's as its
// batch file sets them, then start.env. The program's standard output and
// error go to files in the board when keepOutput. False when it could not
// be started.
bool StartDoor(const DoorStart& start, DoorRun& run);

// Closes the test's end of the line, waits for the program's end until the
// deadline (killing a program still running then) and collects its output.
DoorEnd FinishDoor(DoorRun& run);

// Starts tolvane as start says, answers the door's cursor position request
// on the line, and waits for the end (killing a program still running at
// the deadline).
DoorEnd RunDoor(const DoorStart& start);

}  // namespace tvtest
