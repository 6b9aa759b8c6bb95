// Door kit: child programs and the sysop shell.
// RunProgram suspends the door around a child: the line (without hanging
// up), the break and critical-error handlers and the current directory are
// given up and taken back; the child gets the caller's line as its standard
// input and output where the line allows it (socket and standard I/O lines).
#pragma once
#include <cstdint>

enum class RunForm : uint8_t { Direct, CommandProcessor };

// Why DOS refused to start the last child.
enum class ExecFailure : uint8_t { None, NotFound, NoMemory, InvalidArgument, TooLong, BadFormat, Other };

constexpr uint32_t kShellMemoryNeeded = 48000;   // far memory a child needs
constexpr int kRunRefused = -1;                  // RunProgram: DOS refused to start it
constexpr int kRunNoMemory = 8;                  // RunProgram: too little memory to try

// State of the shell module.
struct ShellState {
    ExecFailure lastFailure;    // reason of the last refused start (None after a start)
    int lastDosError;           // the DOS error code behind it (0 none)
    bool sysopShell;            // the sysop's shell runs: it never gets the caller's line
};
extern ShellState shellState;

// Runs program and waits: direct (the argument text as its only argument) or
// through door.commandProcessor ("/c", program, argument text). Returns the
// child's exit code (0-255), kRunRefused with shellState.lastFailure set, or
// kRunNoMemory when less than kShellMemoryNeeded bytes of far memory are free.
int RunProgram(const char* program, const char* args, RunForm form);
// The F5 shell: the command processor with the local screen saved and the
// caller told; the time in the shell is given back to the caller's limit.
void SysopShell();
// What SysopShell prints for a refused start ("" for a reason without text).
const char* ExecFailureText(ExecFailure failure);

void ResetShell();
