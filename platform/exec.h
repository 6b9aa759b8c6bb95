// Emulated PC: program execution (INT 21h 4Bh run and wait, 4Dh exit code).
// A child is a real host process (fork/exec); this process waits for it.
#pragma once
#include <cstdint>
#include <string>
#include "platform/cpu.h"

namespace pc {

class LineBackend;

// How a child program stands to the caller's line (ExecRequest::childLine).
enum class ChildLineUse : uint8_t {
    Given,      // the line is the child's standard input and output
    KeptAway,   // the child never reaches the line (the sysop's own shell): where
                // the line is this process's standard I/O, the child gets /dev/null
};

// What to run. INT 21h AH=4Bh AL=00h takes one of these in Regs::ptr.
struct ExecRequest {
    const char* program = nullptr;   // DOS path ("C:\DOORS\X.EXE") or host path; a bare name is searched in PATH
    const char* args = "";           // the command tail: one text, split into words as a DOS C runtime does
    // Descriptors the child gets as its standard input, output and error;
    // -1 keeps this process's own (so a socket or stdio line can be handed on).
    int stdinFd = -1;
    int stdoutFd = -1;
    int stderrFd = -1;
    const char* hostDir = nullptr;   // directory the child starts in; null = this process's current one
    // The caller's line (socket and standard I/O lines; others have no
    // descriptor for a child and change nothing). Given: its descriptor is
    // the child's standard input and output, in place of stdinFd and
    // stdoutFd, and what the door sent is written out first. The line keeps
    // its descriptors non-blocking; a child expects blocking ones, so they
    // block for the child's run and get their mode back afterwards.
    LineBackend* childLine = nullptr;
    ChildLineUse childLineUse = ChildLineUse::Given;
    // The caller's line, watched while the child runs: when its carrier goes
    // (or the host signals a hang-up) the child is sent SIGHUP, and SIGKILL
    // kChildHangUpGraceMs emulated milliseconds later if it is still there,
    // so no child outlives its caller. A line without carrier as the child
    // starts is not watched. Null: only the host's signal counts.
    LineBackend* watchLine = nullptr;
};

constexpr int kChildHangUpGraceMs = 3000;

// Runs the program and waits. Returns 0 and stores the child's exit code
// (0-255) in *exitCode, or returns a DOS error code and leaves *exitCode:
//   2 file not found, 3 path not found, 5 access denied, 8 not enough memory,
//   10 argument list too long (bad environment), 11 not an executable
//   (invalid format), 1 anything else.
// "/C" or "/c" at the front of the tail of a POSIX shell (sh, bash, dash,
// ksh, zsh, ash, busybox ...) becomes "-c" and the rest of the tail is one
// command line for it; a command line that itself starts with a shell and
// "/C" is handled the same way, and a first word such as TOOL.BAT that names
// a file in the start directory runs that file (DOS looks there before PATH).
// COMMAND.COM or CMD.EXE that the host does not have stands for /bin/sh.
int ExecProgram(const ExecRequest& req, int* exitCode);

// INT 21h service part: AH=4Bh AL=00h (r.ptr = ExecRequest*): CF clear on
// success, else CF set and AX = the DOS error code. AH=4Dh: AL = exit code
// of the last child, AH = how it ended (0 normal, 1 killed by a signal);
// reading it clears it. Other AL values of 4Bh fail with AX = 1.
// The DOS dispatcher forwards AH=4Bh and AH=4Dh here.
void ExecService(Regs& r);

void ResetExec();    // forget the last exit code

}  // namespace pc
