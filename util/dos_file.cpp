// Shared utility library: DOS file handles with error reporting.
#include "util/dos_file.h"

#include <cstdio>
#include <cstring>

#include "platform/cpu.h"
#include "platform/idle.h"
#include "util/break_handlers.h"
#include "util/buf_file.h"
#include "util/file_retry.h"
#include "util/strings.h"

// Each wrapper loads a register set, runs INT 21h and turns a set carry flag into -1 or a neutral
// answer. Calls made through Dos fetch the extended error into fileError at once, while seeks,
// locks and FindFirst run the interrupt directly and leave that record alone. Successful opens and
// duplicates enter their path in handleNames; DosClose and HandleName read that table to tell this
// layer's handles from others. The retry layer builds on this, deciding from the code and action
// in fileError.
FileErrorState fileError{};
char handleNames[kMaxHandles][kHandleNameSize];
// A failed open leaves this as it was, so ReportFileError can log it as MaxHandle when DOS runs
// out of handles (code 4).
int16_t lastHandle = 0;

namespace {

// Layer's own transfer area for find first (DOS layout: attribute at 15h).
uint8_t transferArea[128];
constexpr int kDtaAttribute = 0x15;

// Indexed by code 0..88; an empty text is a code DOS never gives.
const char* const kErrorTexts[89] = {
    "Error 0", "Invalid function number", "File not found", "Path not found",
    "Too many open files", "Access denied", "Bad file number", "Memory arena trashed",
    "Not enough memory", "Invalid memory block address", "Invalid environment",
    "Invalid format", "Invalid access code", "Invalid data", "", "Invalid drive",
    "Attempted to remove current directory", "Not same device", "No more files",
    "Write protect fault", "Unknown unit", "Drive not ready", "Unknown command",
    "CRC error", "Bad request", "Seek error", "Unknown media type", "Sector not found",
    "Printer out of paper", "Write fault", "Read fault", "General failure",
    "Sharing violation", "Lock violation", "Invalid disk change", "FCB unavailable",
    "Sharing buffer overflow", "unknown error", "Unable to complete file operation",
    "Possible disk full condition", "Possible read past eof",
    "Insufficient memory for file operation",
    "", "", "", "", "", "", "", "",                                   // 42-49
    "Network Error", "Network Error", "Network Error", "Network Error",  // 50-53
    "Network Error", "Network Error", "Network Error", "Network Error",  // 54-57
    "Network Error", "Network Error", "Network Error", "Network Error",  // 58-61
    "Network Error", "Network Error", "Network Error", "Network Error",  // 62-65
    "Network Error", "Network Error", "Network Error", "Network Error",  // 66-69
    "Network Error", "Network Error", "Network Error",                   // 70-72
    "", "", "", "", "", "", "",                                       // 73-79
    "File Exists", "", "Cannot make directory entry", "Fail on INT 24h",
    "Network Error", "Network Error", "Network Error", "Network Error", "Network Error",  // 84-88
};
// ErrorTextOf indexes up to 88 by position, so a dropped or added entry would shift the later
// texts or read past the end.
static_assert(sizeof(kErrorTexts) / sizeof(kErrorTexts[0]) == 89);

char errorTextBuffer[160];

bool Named(int16_t h) { return h >= 0 && h < kMaxHandles && handleNames[h][0] != 0; }

// A null path is stored as "", which marks the entry as not ours.
void Remember(int16_t h, const char* path) {
    if (h < 0 || h >= kMaxHandles) return;
    CopyBounded(handleNames[h], path ? path : "", kHandleNameSize);
}

// Runs the call; on carry captures the extended error and answers false.
bool Dos(pc::Regs& r) {
    pc::Int86(0x21, r);
    if (r.cf) {
        // This must come before any other DOS call, which could replace the extended error that
        // DOS holds for the failed one.
        CaptureDosError();
        return false;
    }
    return true;
}

}  // namespace

// Uses its own register set, so the registers of the failed call stay intact for its caller.
void CaptureDosError() {
    pc::Regs r;
    r.setAh(0x59);
    r.bx = 0;
    pc::Int86(0x21, r);
    fileError.code = r.ax;
    fileError.errClass = r.bh();
    fileError.locus = r.ch();
    fileError.action = r.bl();
}

void SetFileError(uint16_t code, uint8_t action) {
    fileError.code = code;
    fileError.errClass = 0;
    fileError.locus = 0;
    fileError.action = action;
}

// A handle the DOS call just gave for path: the last error cleared, the handle remembered by name.
static int16_t Opened(int16_t h, const char* path) {
    // Only the code is cleared; class, locus and action keep their old values and mean nothing
    // while the code is 0.
    fileError.code = 0;
    lastHandle = h;
    Remember(h, path);
    return h;
}

int16_t DosOpen(const char* path, uint16_t mode) {
    pc::Regs r;
    r.setAh(0x3D);
    // Read-write with deny-none is 42h, so AL becomes C2h.
    r.setAl(uint8_t(mode | 0x80));   // not inherited by child programs
    r.ptr = const_cast<char*>(path);
    if (!Dos(r)) return -1;
    return Opened(int16_t(r.ax), path);
}

int16_t DosDup(int16_t handle) {
    pc::Regs r;
    r.setAh(0x45);
    r.bx = uint16_t(handle);
    if (!Dos(r)) return -1;
    int16_t h = int16_t(r.ax);
    lastHandle = h;
    Remember(h, HandleName(handle));
    return h;
}

// Function 3Ch empties an existing file and takes no sharing mode, so the new handle is closed and
// the file opened again with the wanted mode. If that second open fails, the empty file stays on
// disk.
int16_t DosCreateOpen(const char* path, uint16_t mode, uint16_t attributes) {
    pc::Regs r;
    r.setAh(0x3C);
    r.cx = attributes;
    r.ptr = const_cast<char*>(path);
    if (!Dos(r)) return -1;
    pc::Regs c;
    c.setAh(0x3E);
    c.bx = r.ax;
    // Closed by a direct call because this handle was never entered in the name table, which
    // DosClose checks first.
    pc::Int86(0x21, c);
    return DosOpen(path, mode);
}

int16_t DosOpenCreate(const char* path, uint16_t mode, uint16_t attributes) {
    pc::Regs r;
    r.ax = 0x6C00;
    r.bx = uint16_t(mode | 0x80);   // not inherited by child programs
    r.cx = attributes;
    r.dx = 0x11;                    // open if it exists, create if it does not
    r.ptr = const_cast<char*>(path);
    if (!Dos(r)) return -1;
    return Opened(int16_t(r.ax), path);
}

int DosClose(int16_t handle) {
    if (!Named(handle)) return -1;
    // The name goes before the DOS call, so even after a failed close the handle counts as not
    // ours and a second DosClose makes no DOS call.
    handleNames[handle][0] = 0;
    pc::Regs r;
    r.setAh(0x3E);
    r.bx = uint16_t(handle);
    return Dos(r) ? 0 : -1;
}

int DosRead(int16_t handle, void* buf, uint16_t n) {
    pc::Regs r;
    r.setAh(0x3F);
    r.bx = uint16_t(handle);
    r.cx = n;
    r.ptr = buf;
    if (!Dos(r)) return -1;
    fileError.code = 0;
    // With 100 bytes left, a request for 256 returns 100 and sets code 40, which ReadRetry accepts
    // as end of file.
    if (r.ax < n) SetFileError(kErrShortRead, 3);
    return r.ax;
}

int DosWrite(int16_t handle, const void* data, uint16_t n) {
    pc::Regs r;
    r.setAh(0x40);
    r.bx = uint16_t(handle);
    r.cx = n;
    r.ptr = const_cast<void*>(data);
    if (!Dos(r)) return -1;
    fileError.code = 0;
    // Action 3 makes FileRetry report the full disk and give up instead of trying again. A count
    // of 0 cannot come up short.
    if (r.ax < n) SetFileError(kErrShortWrite, 3);
    return r.ax;
}

int32_t DosSeek(int16_t handle, int32_t offset, int whence) {
    uint32_t pos = 0;
    if (DosSeekPos(handle, offset, whence, &pos) != 0) return -1;
    return int32_t(pos);
}

// The offset travels as CX:DX, so 12345h becomes 1 and 2345h, and a negative offset keeps its sign
// bits in CX. On failure pos is not written.
int DosSeekPos(int16_t handle, int32_t offset, int whence, uint32_t* pos) {
    pc::Regs r;
    r.setAh(0x42);
    r.setAl(uint8_t(whence));
    r.bx = uint16_t(handle);
    r.cx = uint16_t(uint32_t(offset) >> 16);
    r.dx = uint16_t(uint32_t(offset) & 0xFFFF);
    pc::Int86(0x21, r);   // a failed seek leaves the error state alone
    if (r.cf) return -1;
    *pos = (uint32_t(r.dx) << 16) | r.ax;
    return 0;
}

int DosLock(int16_t handle, int32_t offset, uint32_t length, bool unlock) {
    pc::Regs r;
    r.ax = unlock ? 0x5C01 : 0x5C00;
    r.bx = uint16_t(handle);
    r.cx = uint16_t(uint32_t(offset) >> 16);
    r.dx = uint16_t(uint32_t(offset) & 0xFFFF);
    r.si = uint16_t(length >> 16);
    r.di = uint16_t(length & 0xFFFF);
    pc::Int86(0x21, r);
    return r.cf ? -1 : 0;
}

// With a size of 1000 and align 128, the remainder is 104 and the claim starts at 896.
int32_t ClaimFileEnd(int16_t handle, uint32_t length, uint32_t align) {
    constexpr int kTries = 500;   // about a second of 2 ms waits
    constexpr int kWaitMs = 2;
    if (align == 0) align = 1;
    for (int tries = 0; tries < kTries; ++tries) {
        int32_t size = DosSeek(handle, 0, 2);
        if (size < 0) return -1;
        int32_t at = size - int32_t(uint32_t(size) % align);
        if (DosLock(handle, at, length, false) == 0) {
            // Another process may append between measuring and locking, so the end is measured
            // again under the lock. The seek to the claimed offset comes last, leaving the file
            // ready for the write.
            if (DosSeek(handle, 0, 2) == size && DosSeek(handle, at, 0) == at) return at;
            DosLock(handle, at, length, true);   // someone wrote meanwhile: look again
        }
        pc::IdleWait(kWaitMs);
    }
    // Measured afresh, since the file may have grown during the waits.
    int32_t size = DosSeek(handle, 0, 2);
    if (size >= 0) DosSeek(handle, size - int32_t(uint32_t(size) % align), 0);
    return -1;
}

int DosCommit(int16_t handle) {
    pc::Regs v;
    v.setAh(0x30);
    pc::Int86(0x21, v);
    // AL is the major version and AH the minor, so 3.30 passes and 3.20 returns 0 without a
    // commit.
    if (v.al() < 3 || (v.al() == 3 && v.ah() < 30)) return 0;   // before DOS 3.30: nothing to do
    pc::Regs r;
    r.setAh(0x68);
    r.bx = uint16_t(handle);
    return Dos(r) ? 0 : -1;
}

int DosDelete(const char* path) {
    pc::Regs r;
    r.setAh(0x41);
    r.ptr = const_cast<char*>(path);
    return Dos(r) ? 0 : -1;
}

uint8_t FindFirst(const char* path) {
    std::memset(transferArea, 0, sizeof transferArea);
    // The area goes with the call (ES:DI), leaving the process's 1Ah area alone.
    pc::Regs r;
    r.setAh(0x4E);
    // These bits widen the search and ordinary files still match, so callers must test the
    // returned attribute to tell a directory from a file.
    r.cx = 0x17;   // read-only, hidden, system, directory
    r.ptr = const_cast<char*>(path);
    r.ptr2 = transferArea;
    pc::Int86(0x21, r);
    if (r.cf) return kNoMatch;
    return transferArea[kDtaAttribute];
}

const char* HandleName(int16_t handle) { return Named(handle) ? handleNames[handle] : ""; }

const char* ErrorTextOf(uint16_t code) { return code <= 88 ? kErrorTexts[code] : "unknown error"; }

const char* ErrorText(const char* prefix) {
    const char* text = ErrorTextOf(fileError.code);
    if (!prefix) return text;
    // The prefix is cut to 100 characters, so even the longest table text fits the buffer whole.
    // The next call with a prefix overwrites the result.
    std::snprintf(errorTextBuffer, sizeof errorTextBuffer, "%.100s: %s", prefix, text);
    return errorTextBuffer;
}

// Forgets the handles without closing them; DosClose then refuses any that are still open.
void ResetDosFile() {
    fileError = FileErrorState{};
    std::memset(handleNames, 0, sizeof handleNames);
    lastHandle = 0;
    std::memset(transferArea, 0, sizeof transferArea);
}

void ResetFileLayer() {
    ResetDosFile();
    ResetFileRetry();
    ResetBufFiles();
    ResetBreakHandlers();
}
