// Door kit: door start-up and shutdown.
#include "door/door_startup.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "door/caller_input.h"
#include "door/caller_log.h"
#include "door/caller_output.h"
#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "door/door_hooks_install.h"
#include "door/door_kit_hooks.h"
#include "door/memory_pool.h"
#include "door/pcboard_files.h"
#include "door/pcboard_text.h"
#include "door/saved_screens.h"
#include "door/shell.h"
#include "door/line_input.h"
#include "door/status_line.h"
#include "door/video/local_video.h"
#include "platform/console.h"
#include "platform/cpu.h"
#include "platform/environment.h"
#include "platform/line.h"
#include "util/break_handlers.h"
#include "util/buf_file.h"
#include "util/door_hooks.h"
#include "util/dos_file.h"
#include "util/simple_file.h"
#include "util/strings.h"

namespace {

constexpr uint8_t kMessageAttribute = 0x0F;
constexpr int kLogoffRecord = 166;           // PCBTEXT: the caller is logged off
constexpr int kCommandProcessorMax = 65;
constexpr uint8_t kStuffBytes[7] = {'\r', '\n', '\r', '\n', 'B', 'Y', 'E'};

// The DOS Ctrl-Break checking switch (INT 21h 33h).
uint8_t BreakCheck() {
    pc::Regs r;
    r.ax = 0x3300;
    pc::Int86(0x21, r);
    return r.dl();
}

void SetBreakCheck(uint8_t on) {
    pc::Regs r;
    r.ax = 0x3301;
    r.setDl(on);
    pc::Int86(0x21, r);
}

// The line behind serial port n is this process's standard input and output.
bool LineIsStdio(int port) {
    if (port < 1 || port > 8) port = 1;
    return pc::LineKindForPort(port) == pc::LineKind::StandardIo;
}

// The local console, once per process. A remote caller on standard I/O
// owns the terminal; a local call or no caller leaves it to the sysop.
// Before PCBOARD.SYS is read a caller may still be on standard I/O.
void StartDoorConsole(bool callKnown) {
    if (pc::CurrentConsoleKind() != pc::ConsoleKind::NotStarted) return;
    bool callerOnStdio = (!callKnown || door.callMode == kCallRemote) && LineIsStdio(door.commPort);
    pc::StartConsole(callerOnStdio);
}

// Standard error is the line of a remote caller: the call is known to be
// remote on standard I/O and standard error is the same file as standard
// output. Before PCBOARD.SYS is read nobody is known to be on the line, and
// the person at the terminal is the sysop.
bool ErrorIsCallersLine() {
    return door.callMode == kCallRemote && LineIsStdio(door.commPort) && pc::ErrorSharesStandardOutput();
}

// A fatal message also goes to standard error, after the local console has
// given the terminal back, so that a headless door does not fail silently.
// Then the program ends with code 99.
[[noreturn]] void EndFatally(const char* first, const char* second) {
    SayAtProgramEnd(first);
    if (second != nullptr) SayAtProgramEnd(second);
    pc::Exit(99);
}

void FatalFromComm(const char* message) { FatalExit(message); }
bool CarrierKnownLost() { return door.carrierLost; }
void EndCallWithoutHangUp() { ShutDownDoor(false); }

// The door kit's upward calls and handlers, before anything can fail.
void InstallHandlers() {
    InstallDoorHooks();
    doorHooks.logEntry = LogEntryIndented;
    doorHooks.endCall = EndCallWithoutHangUp;
    commHooks.fatal = FatalFromComm;
    commHooks.carrierLost = CarrierLostWhileSending;
    commHooks.carrierKnownLost = CarrierKnownLost;
    commHooks.waitKey = PollLocalKeyWhileSending;
}

void CopyEnv(char* out, const char* name, int size) {
    const char* v = pc::EnvGet(name);
    CopyBounded(out, v != nullptr ? v : "", size);
}

}  // namespace

void SayAtProgramEnd(const char* text) {
    if (text == nullptr || ErrorIsCallersLine()) return;
    pc::SayAtExit(std::string(text) + "\n");
}

void ResetDoorKit() {
    ResetScreenStack();
    ResetShell();
    ResetLineInput();
    ResetDoorContext();
    ResetMemoryPool();
    ResetLocalVideo();
    ResetCommDriver();
    doorKitHooks = DoorKitHooks{};
}

int OpenCallerLine() {
    commSettings.port = door.commPort;
    commSettings.portSpeed = door.portSpeed;
    commSettings.connectSpeed = door.connectSpeed;
    commSettings.remoteCall = door.callMode == kCallRemote;
    return CommOpen();
}

void CarrierLostWhileSending() {
    door.carrierLost = true;
    if (!door.keepOnCarrierLoss) ShutDownDoor(true);
}

uint8_t CommPortFromText(const char* text) {
    if (text == nullptr) return 0;
    if (std::strncmp(text, "COM", 3) == 0 && text[3] >= '0' && text[3] <= '9') {
        int n = text[3] - '0';
        return uint8_t(n > 8 ? 0 : n);
    }
    if (std::strncmp(text, "PORT", 4) == 0) {
        int n = 0;
        for (const char* p = text + 4; *p >= '0' && *p <= '9' && n < 256; ++p) n = n * 10 + (*p - '0');
        // A number that does not fit the port byte is no port.
        return uint8_t(n > 255 ? 0 : n);
    }
    return 0;
}

uint8_t DefaultColourFrom(uint8_t ansiColour, uint8_t bright) {
    // Outside 30..37 there is no ANSI colour to convert: plain white.
    uint8_t colour = 7;
    if (ansiColour >= 30 && ansiColour <= 37) colour = uint8_t(kColourDigits[ansiColour - 30] - '0');
    return uint8_t(colour + (bright == 1 ? 8 : 0));
}

void PcbDirFrom(const char* drive, const char* dir, char* out) {
    out[0] = 0;
    if (drive == nullptr || drive[0] == 0) return;   // empty: the current directory
    char text[66];
    // Cut to the record's 65 characters, as the board's own paths are.
    if (std::snprintf(text, sizeof text, "%s%s", drive, dir != nullptr ? dir : "") < 0) text[0] = 0;
    size_t n = std::strlen(text);
    // A separator whenever it fits, so that file names can follow; a host
    // path gets the host's separator.
    if (n > 0 && text[n - 1] != '\\' && text[n - 1] != '/' && n + 1 < sizeof text) {
        text[n] = text[0] == '/' ? '/' : '\\';
        text[n + 1] = 0;
    }
    CopyBounded(out, text, 66);
}

uint8_t ColourStatusFrom(const char* pcb, uint8_t fallback) {
    if (pcb == nullptr) return fallback;
    char upper[256];
    UpperCase(CopyBounded(upper, pcb, sizeof upper));
    uint8_t scheme = fallback;
    if (std::strstr(upper, "/COLOR") != nullptr) scheme = 1;
    if (std::strstr(upper, "/MONO") != nullptr) scheme = 0;
    return scheme;
}

void LocateBoardFiles() {
    InitVideo();
    SetBreakCheck(0);
    InstallBreakHandlers();

    const char* pcb = pc::EnvGet("PCB");
    if (pcb != nullptr && std::strstr(pcb, "/NMT") != nullptr) door.noMultitasker = true;

    const char* comspec = pc::EnvGet("COMSPEC");
    CopyBounded(door.commandProcessor, comspec != nullptr && comspec[0] ? comspec : "COMMAND.COM",
                kCommandProcessorMax + 1);

    door.pcbDir[0] = 0;
    if (FileExists("PCBOARD.DAT")) {
        CopyBounded(door.pcbDatPath, "PCBOARD.DAT", sizeof door.pcbDatPath);
    } else {
        const char* dat = pc::EnvGet("PCBDAT");
        if (dat == nullptr || dat[0] == 0 || !FileExists(dat)) {
            StartDoorConsole(false);
            ClearLocalScreen();
            WriteAt(0, 0, "Can't find pcboard.dat", kMessageAttribute);
            SetCursorPos(1, 0);
            pc::ConsoleRefresh();
            EndFatally("Can't find pcboard.dat", nullptr);
        }
        CopyBounded(door.pcbDatPath, dat, sizeof door.pcbDatPath);
        char drive[66], dir[66];
        CopyEnv(drive, "PCBDRIVE", sizeof drive);
        CopyEnv(dir, "PCBDIR", sizeof dir);
        PcbDirFrom(drive, dir, door.pcbDir);
    }
    DetectMultitasker(door.noMultitasker);
    ReadBoardConfig();
}

int InitDoor(const char* title, uint16_t maxMinutes, uint16_t keyboardTimeout, uint16_t flags) {
    InstallHandlers();
    // SIGHUP and SIGTERM end every call in order, a local one too: the drop
    // files are written back (a line opened later installs the same).
    pc::InstallCarrierSignals();
    door.initFlags = flags;
    door.savedBreakState = BreakCheck();
    // The break state goes back on every way out, not only through ShutDownDoor.
    uint8_t found = door.savedBreakState;
    pc::AtExit([found] { SetBreakCheck(found); });

    LocateBoardFiles();
    InitMemoryPool();

    door.colourStatus = ColourStatusFrom(pc::EnvGet("PCB"), video.colourFlag);

    ClearCallState();
    door.displayOn = true;
    door.outputEnabled = true;
    door.screenRows = 25;
    door.pageLength = 23;
    SetScreenRows(25);

    OpenTextFile("");
    CopyBounded(door.title, title != nullptr ? title : "", sizeof door.title);

    if (door.board.printerPort != 0) {
        char device[6];
        std::snprintf(device, sizeof device, "LPT%u", unsigned(door.board.printerPort % 10));
        int16_t h = DosOpen(device, kOpenWrite);
        if (h < 0) door.board.printerPort = 0;
        else door.printerHandle = h;
    }

    if (video.biosAssist && !door.board.keepSnowCheck) video.biosAssist = 0;
    door.defaultColour = DefaultColourFrom(door.board.defaultColourAnsi, door.board.defaultBright);

    if (keyboardTimeout != 0) door.board.keyboardTimeout = uint8_t(keyboardTimeout);
    // 60 minutes is the most the 16-bit tick count holds; longer timeouts
    // stay at that instead of wrapping to a few minutes.
    uint32_t ticks = uint32_t(door.board.keyboardTimeout) * uint32_t(kTicksPerMinute);
    door.inactivityTicks = uint16_t(ticks > 0xFFFF ? 0xFFFF : ticks);
    door.inactivityActive = (flags & kInitInactivity) != 0 && door.inactivityTicks != 0;
    door.timeCheckActive = (flags & kInitTimeCheck) != 0;

    door.stopAllowed = true;
    door.callMode = kCallNone;
    door.dataBits = 8;
    StartTimer(kTimerInactivity, door.inactivityTicks);

    door.commPort = CommPortFromText(door.board.commPortText);
    CopyBounded(commSettings.portText, door.board.commPortText, sizeof commSettings.portText);
    commSettings.irq = door.board.commIrq;
    commSettings.base = door.board.commBase;
    commSettings.flowControl = !door.board.noFlowControl;
    commSettings.chainUnclaimed = door.board.chainSharedIrq;
    commSettings.modemDelay = door.board.modemDelay;

    door.confFlagBytes = ConfFlagBytesFor(uint32_t(door.board.highestConference) + 1);

    ReadPcboardSys();
    // Reading the call restarts the inactivity timer; a door started
    // without the inactivity flag keeps it off.
    if (!(flags & kInitInactivity)) door.inactivityActive = false;

    if (maxMinutes != 0 && MinutesLeft() > int(maxMinutes)) {
        door.limitSavedMinutes = uint16_t(MinutesLeft());
        SetTimeLimit(int32_t(maxMinutes) * 60);
        door.limitSetMinutes = uint16_t(MinutesLeft());
    }

    StartDoorConsole(true);
    if (door.callMode == kCallRemote) {
        // A port the driver cannot open leaves the call to the local screen.
        if (OpenCallerLine() == 0) door.callMode = kCallLocal;
    }
    if (door.callMode == kCallRemote) {
        CommStartCall();
        if (CarrierDetect()) ProbeAnsi();
    } else {
        door.ansiPositioning = true;
    }

    OpenCallerLog();

    if (flags & kInitUsersSys) {
        if (ReadUsersSys(flags) != 0) return -1;
    }

    if (flags & kInitKeepScreen) {
        CursorPos at = GetCursorPos();
        LocalGotoXY(0, at.row);
    } else {
        ClearLocalScreen();
        LocalGotoXY(0, 2);
    }
    SetAttribute(0x07);

    if (flags & kInitStatusLine) {
        door.screenRows = 23;
        door.pageLength = int16_t(door.screenRows - 2);
        SetScreenRows(23);
        PrepareStatusLine();
        ResetStatusLine();
    }
    return 0;
}

void ShutDownDoor(bool hangUp) {
    if (door.exiting) return;
    // Set first: a signal seen while the drop files are written must not
    // start a second shutdown.
    door.exiting = true;
    if (doorKitHooks.releaseProgram) doorKitHooks.releaseProgram();
    if (door.usersSysPath[0] != 0) WritePcboardSys();
    door.inactivityActive = false;
    door.timeCheckActive = false;
    CommClose(hangUp);
    CloseCallerLog();
    CloseTextFile();
    if (door.printerHandle > 0) {
        DosClose(door.printerHandle);
        door.printerHandle = 0;
    }
    PoolFreeAll();
    FreeFileBuffers();
    SetBreakCheck(door.savedBreakState);
    pc::Exit(0);
}

void ReturnToBoard(bool userRecordChanged) {
    if (userRecordChanged) WriteUsersSys();
    WaitOutputDrain(30);
    ShutDownDoor(false);
    pc::Exit(0);   // a shutdown already under way ends here too
}

void StuffLogoff() {
    char path[80];
    std::snprintf(path, sizeof path, "%sPCBSTUFF.KBD", door.pcbDir);
    int16_t h = DosCreateOpen(path, kOpenReadWrite | kDenyNone, 0);
    if (h < 0) return;
    DosWrite(h, kStuffBytes, sizeof kStuffBytes);
    DosClose(h);
}

void LogOffInDoor(bool userRecordChanged) {
    const BoardConfig& b = door.board;
    if (door.userRecordNumber > 1 && b.logoffScreen[0] != 0 && b.noLogoffScreen[0] == 0 &&
        FileExists(b.logoffScreen)) {
        door.keepOnCarrierLoss = true;
        DisplayFile(b.logoffScreen, 7);
    }
    PrintTextRecord(kLogoffRecord, kRecBreakBefore | kRecBreakAfter);
    SetColour(0x07);
    if (userRecordChanged) WriteUsersSys();
    LogEntry("Logged off in door", LogForm::Indented);
    StuffLogoff();
    ShutDownDoor(true);
    pc::Exit(0);
}

void FatalExit(const char* message) {
    if (message == nullptr) message = "";
    // A message may quote bytes of a damaged file: what is not printable
    // ASCII goes out as \xNN, never raw to the screen or the terminal.
    char shown[256];
    size_t at = 0;
    for (const char* p = message; *p && at + 5 < sizeof shown; ++p) {
        uint8_t c = uint8_t(*p);
        if (c >= 0x20 && c < 0x7F)
            shown[at++] = char(c);
        else
            at += size_t(std::snprintf(shown + at, sizeof shown - at, "\\x%02X", c));
    }
    shown[at] = 0;
    message = shown;
    StartDoorConsole(door.callMode != kCallNone);
    Tone(1000, 30);
    ClearLocalScreen();
    WriteAt(0, 0, message, kMessageAttribute);
    WriteAt(0, 1, "Exiting to DOS!", kMessageAttribute);
    SetCursorPos(3, 0);
    Delay10ms(300);
    EndFatally(message, "Exiting to DOS!");
}
