// Door kit: child programs and the sysop shell.
#include "door/shell.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "door/caller_input.h"
#include "door/caller_log.h"
#include "door/caller_output.h"
#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "door/door_startup.h"
#include "door/memory_pool.h"
#include "door/saved_screens.h"
#include "door/sysop_keys.h"
#include "door/video/local_video.h"
#include "platform/console.h"
#include "platform/cpu.h"
#include "platform/exec.h"
#include "platform/line.h"
#include "util/break_handlers.h"
#include "util/dos_file.h"
#include "util/simple_file.h"
#include "util/strings.h"

ShellState shellState;

namespace {

constexpr int kRecordShellEntered = 436;    // told to the caller before the shell
constexpr int kRecordShellBack = 327;       // and after it, followed by the first name
constexpr int32_t kIdleShellTicks = 3276;   // inactivity after a shell without a caller

uint8_t CurrentDrive() {
    pc::Regs r;
    r.setAh(0x19);
    pc::Int86(0x21, r);
    return r.al();
}

// "\" and the current directory of the current drive.
void CurrentDir(char* out, int size) {
    char dir[64] = {};
    pc::Regs r;
    r.setAh(0x47);
    r.setDl(0);
    r.ptr = dir;
    pc::Int86(0x21, r);
    if (r.cf) dir[0] = 0;
    std::snprintf(out, size_t(size), "\\%s", dir);
}

void SelectDrive(uint8_t drive) {
    pc::Regs r;
    r.setAh(0x0E);
    r.setDl(drive);
    pc::Int86(0x21, r);
}

void ChangeDir(const char* dir) {
    pc::Regs r;
    r.setAh(0x3B);
    r.ptr = const_cast<char*>(dir);
    pc::Int86(0x21, r);
}

ExecFailure FailureOf(int dosError) {
    switch (dosError) {
        case 2: case 3: return ExecFailure::NotFound;
        case 8: return ExecFailure::NoMemory;
        case 10: return ExecFailure::TooLong;
        case 11: return ExecFailure::BadFormat;
        default: return ExecFailure::Other;
    }
}

// The caller's line as the child's standard input and output. The sysop's
// shell is the sysop's: it keeps the door's own standard input and output
// (the sysop's terminal), and gets /dev/null where those are the caller's
// line, so a caller is never handed a shell.
void GiveLine(pc::ExecRequest& req) {
    if (door.callMode != kCallRemote || door.commPort == 0) return;
    req.childLine = pc::OpenedLineForPort(door.commPort);
    req.childLineUse = shellState.sysopShell ? pc::ChildLineUse::KeptAway : pc::ChildLineUse::Given;
}

// Runs the request; the exit code, or kRunRefused.
int Execute(const char* program, const std::string& args) {
    pc::ExecRequest req;
    req.program = program;
    req.args = args.c_str();
    GiveLine(req);
    // A child still running when the caller hangs up is ended; after the
    // caller has gone (GOODBYE, a failed callback) children run for the
    // script. The sysop's own shell is left to the sysop.
    if (door.callMode == kCallRemote && door.commPort != 0 && !door.carrierLost && !shellState.sysopShell)
        req.watchLine = pc::OpenedLineForPort(door.commPort);
    pc::SuspendConsole();
    pc::Regs r;
    r.ax = 0x4B00;
    r.ptr = &req;
    pc::Int86(0x21, r);
    bool refused = r.cf;
    int dosError = r.ax;
    pc::ResumeConsole();
    if (refused) {
        shellState.lastFailure = FailureOf(dosError);
        shellState.lastDosError = dosError;
        return kRunRefused;
    }
    shellState.lastFailure = ExecFailure::None;
    shellState.lastDosError = 0;
    pc::Regs c;
    c.setAh(0x4D);
    pc::Int86(0x21, c);
    return c.al();
}

// After a child: the line back, and the call ended when the caller left meanwhile.
void TakeLineBack() {
    OpenCallerLine();
    if (door.callMode != kCallRemote) return;
    CarrierDetect();
    if (CarrierPresent() == 0) {
        door.carrierLost = true;
        if (!door.keepOnCarrierLoss) ShutDownDoor(true);
    }
}

}  // namespace

int RunProgram(const char* program, const char* args, RunForm form) {
    if (args == nullptr) args = "";
    if (program == nullptr || program[0] == 0) {
        shellState.lastFailure = ExecFailure::InvalidArgument;
        shellState.lastDosError = 0;
        return kRunRefused;
    }
    door.savedDrive = CurrentDrive();
    CurrentDir(door.savedDir, sizeof door.savedDir);
    if (door.logHandle > 0) DosCommit(door.logHandle);
    RestoreBreakHandlers();
    CommClose(false);

    int result;
    uint32_t freeBytes = FarMemoryFree();
    if (freeBytes < kShellMemoryNeeded) {
        char message[80];
        std::snprintf(message, sizeof message, "Insufficient memory for SHELL operation! (need 48000, have %ld)",
                      long(freeBytes));
        PrintLine(message);
        Tone(800, 20);
        Delay10ms(80);
        result = kRunNoMemory;
    } else if (form == RunForm::Direct) {
        result = Execute(program, args);
    } else {
        std::string tail = std::string("/c ") + program;
        if (args[0]) tail += std::string(" ") + args;
        result = Execute(door.commandProcessor[0] ? door.commandProcessor : "COMMAND.COM", tail);
    }

    TakeLineBack();
    ReinstallBreakHandlers();
    SeekLogEnd();
    SelectDrive(door.savedDrive);
    ChangeDir(door.savedDir);
    return result;
}

const char* ExecFailureText(ExecFailure failure) {
    switch (failure) {
        case ExecFailure::NotFound: return "Path or filename not found!";
        case ExecFailure::NoMemory: return "Insufficient memory";
        case ExecFailure::InvalidArgument: return "Invalid argument";
        case ExecFailure::TooLong: return "Argument list too long";
        case ExecFailure::BadFormat: return "Exec format error";
        default: return "";
    }
}

void SysopShell() {
    int32_t noted = TimerRemaining(kTimerLogon);
    int cursorKind = CursorShapeKind();
    static uint8_t screen[kScreenSaveBytes];
    SaveScreen(screen);
    CursorPos cursor = LocalCursor();

    bool remote = door.callMode == kCallRemote;
    bool pushed = false;
    if (remote) {
        pushed = PushScreen(ScriptColour());
        NewLine();
        PrintTextRecord(kRecordShellEntered, 0);
    }

    // The command processor as found on PATH; a name found nowhere is left to
    // the platform, which knows the host's stand-in for COMMAND.COM.
    char found[kHandleNameSize];
    const char* program = SearchPath(door.commandProcessor, found);
    if (program == nullptr) program = door.commandProcessor;
    char path[kHandleNameSize];
    CopyBounded(path, program, sizeof path);

    ClearLocalScreen();
    WriteAt(31, 0, "(PCBoard Shell)", 0x0F);
    LocalGotoXY(0, 1);
    SetCursorShape(kCursorShapeUnderline);
    CommClose(false);

    shellState.sysopShell = true;
    int result = RunProgram(path, "", RunForm::Direct);
    shellState.sysopShell = false;

    if (door.localDisplayOff) {
        LocalDisplayOn(false);
        ClearLocalScreen();
        LocalDisplayOff(false);
        door.localDisplayOff = true;
    }
    StartTimer(kTimerInactivity, door.callMode == kCallNone ? kIdleShellTicks : int32_t(door.inactivityTicks));
    RestoreScreen(screen);
    LocalGotoXY(cursor.col, cursor.row);
    SetCursorShape(cursorKind);
    if (door.graphics) SetAttribute(0);
    TakeLineBack();

    SetDefaultColour();
    if (remote) {
        PrintTextRecord(kRecordShellBack, kRecBreakBefore);
        PrintText(door.firstName);
        NewLine();
        if (pushed) PopScreen();
    }
    if (result == kRunRefused) PrintLine(ExecFailureText(shellState.lastFailure));
    AddCredit((noted - TimerRemaining(kTimerLogon)) * 10 / 182);
}

void ResetShell() {
    shellState = ShellState{};
}
