// Shared utility library: the retry policy for busy files and the failure report.
#include "util/file_retry.h"

#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/idle.h"
#include "util/break_handlers.h"
#include "util/door_hooks.h"
#include "util/dos_file.h"
#include "util/strings.h"

namespace {

constexpr int kBusyTimer = 4;          // door kit timer slot for the busy-file wait
constexpr int kQuickRetries = 7;       // attempts 0..6 wait a quarter second each
constexpr int kQuickWaitTicks = 4;
constexpr int kSecondTicks = 18;
constexpr int kTextFileBusy = 356;     // PCBTEXT: file in use, please wait
constexpr int kTextNotFound = 326;     // PCBTEXT: file not found (@OPTEXT@)
constexpr int kTextDiskFull = 37;      // PCBTEXT: disk full

bool reporting = false;                // a report is being written
int64_t standInDeadlineMs = -1;        // busy timer when the program has no door kit timers

// Emulated milliseconds of a count of BIOS ticks.
int64_t TicksToMs(int32_t ticks) { return int64_t(ticks * 1000.0 / pc::kTicksPerSecond); }

// The hooks may be null (pagemill, tests): waits then sleep in the platform,
// the busy timer runs on the emulated clock, output goes nowhere.
void Delay(int ticks) {
    if (doorHooks.delayTicks) {
        doorHooks.delayTicks(ticks);
        return;
    }
    int64_t until = pc::EmulatedMillis() + TicksToMs(ticks);
    while (pc::EmulatedMillis() < until) pc::IdleWait(int(until - pc::EmulatedMillis()));
}

void StartBusyTimer(int32_t ticks) {
    if (doorHooks.startTimer) {
        doorHooks.startTimer(kBusyTimer, ticks);
        return;
    }
    standInDeadlineMs = pc::EmulatedMillis() + TicksToMs(ticks);
}

bool BusyTimerExpired() {
    if (doorHooks.timerExpired) return doorHooks.timerExpired(kBusyTimer);
    return pc::EmulatedMillis() >= standInDeadlineMs;
}

void ExpireBusyTimer() {
    if (doorHooks.expireTimer) doorHooks.expireTimer(kBusyTimer);
    standInDeadlineMs = -1;
}

void Print(const char* text) {
    if (doorHooks.printText) doorHooks.printText(text);
}
void NewLine() {
    if (doorHooks.newLine) doorHooks.newLine();
}
void Log(const char* text) {
    if (doorHooks.logEntry) doorHooks.logEntry(text);
}
void ShowText(int record, bool logIt) {
    if (doorHooks.showTextRecord) doorHooks.showTextRecord(record, logIt);
}
bool CallerIsSysop() { return doorHooks.callerIsSysop && doorHooks.callerIsSysop(); }

}  // namespace

void ReportFileError(const char* verb, const char* path) {
    if (reporting) return;
    reporting = true;
    // The door kit's output and log writes below are file calls of their
    // own: the failure being reported stays the last one when they are done.
    const FileErrorState failure = fileError;
    if (!path) path = "";
    if (!verb) verb = "";
    char line[200];
    std::snprintf(line, sizeof line, "(%d:%d:%d:%d) Error %s File %.80s (%s)", fileError.code,
                  fileError.errClass, fileError.locus, fileError.action, verb, path,
                  ErrorTextOf(fileError.code));
    if (fileError.code == 2) {
        // opText holds 79 characters and its NUL.
        char name[80];
        CopyBounded(name, path, sizeof name);
        if (doorHooks.setOptionText) doorHooks.setOptionText(name);
        if (CallerIsSysop())
            ShowText(kTextNotFound, true);
        else
            Log(line);
    } else if (fileError.code == kErrShortWrite) {
        Log(line);
        ShowText(kTextDiskFull, false);
    } else {
        if (CallerIsSysop() || fileError.code > 2) {
            NewLine();
            Print(line);
            NewLine();
        }
        Log(line);
        if (fileError.code == 4) {
            char max[32];
            std::snprintf(max, sizeof max, "MaxHandle = %d", lastHandle);
            Log(max);
            fileError = failure;
            reporting = false;
            if (doorHooks.endCall) doorHooks.endCall();
            return;
        }
    }
    fileError = failure;
    reporting = false;
}

int FileRetry(int attempt, const char* verb, const char* path) {
    if (fileError.code == kErrCriticalFail) {
        fileError.code = uint16_t(criticalError.code + 19);
        fileError.action = criticalError.action;
    }
    if (fileError.action > 2) {
        ReportFileError(verb, path);
        return -1;
    }
    Delay(kQuickWaitTicks);
    if (attempt < kQuickRetries) return attempt + 1;
    if (attempt == kQuickRetries) {
        // Showing the notice reads PCBTEXT and the waits poll the line: the
        // report must still name this failure, not their last call.
        const FileErrorState failure = fileError;
        ShowText(kTextFileBusy, false);
        int seconds = doorHooks.busyFileSeconds ? doorHooks.busyFileSeconds() : 0;
        StartBusyTimer(int32_t(seconds * 18.2));
        Print(".");
        // One second, watching the caller's line: a lost carrier ends the wait.
        for (int t = 0; t < kSecondTicks; t++) {
            Delay(1);
            if (doorHooks.pollCarrier && !doorHooks.pollCarrier()) {
                ExpireBusyTimer();
                break;
            }
        }
        NewLine();
        fileError = failure;
        ReportFileError(verb, path);
        return kQuickRetries + 1;
    }
    Delay(kSecondTicks);
    if (BusyTimerExpired()) {
        NewLine();
        return -1;
    }
    return attempt + 1;
}

namespace {

// Runs open until it gives a handle or the policy gives up (-1).
template <typename Open>
int16_t OpenWithRetry(const char* path, Open open) {
    for (int attempt = 0;;) {
        int16_t h = open();
        if (h >= 0) return h;
        attempt = FileRetry(attempt, "Opening", path);
        if (attempt < 0) return -1;
    }
}

}  // namespace

int16_t OpenRetry(const char* path, uint16_t mode) {
    return OpenWithRetry(path, [&] { return DosOpen(path, mode); });
}

int16_t CreateRetry(const char* path, uint16_t mode, uint16_t attributes) {
    return OpenWithRetry(path, [&] { return DosCreateOpen(path, mode, attributes); });
}

int16_t OpenCreateRetry(const char* path, uint16_t mode, uint16_t attributes) {
    return OpenWithRetry(path, [&] { return DosOpenCreate(path, mode, attributes); });
}

int16_t AppendRetry(const char* path, uint16_t mode) {
    return OpenWithRetry(path, [&] { return DosAppendOpen(path, mode); });
}

int16_t DosAppendOpen(const char* path, uint16_t mode) {
    int16_t h = DosOpenCreate(path, mode, 0);
    if (h < 0) return -1;
    // Sizes are unsigned 32-bit as DOS has them; a size that cannot be had
    // fails the open (taking it as 0 would cut the whole file away).
    uint32_t size = 0, at = 0;
    if (DosSeekPos(h, 0, 2, &size) < 0) {
        SetFileError(25, 3);   // seek error
        DosClose(h);
        return -1;
    }
    // Walk back over the trailing Ctrl-Z fill, 256 bytes at a time.
    uint8_t chunk[256];
    while (size > 0) {
        uint32_t take = size < sizeof chunk ? size : uint32_t(sizeof chunk);
        if (DosSeekPos(h, int32_t(size - take), 0, &at) < 0) break;
        int got = DosRead(h, chunk, uint16_t(take));
        if (got <= 0) break;
        const void* z = std::memchr(chunk, 0x1A, size_t(got));
        if (!z) break;
        uint32_t zAt = uint32_t(static_cast<const uint8_t*>(z) - chunk);
        if (zAt == 0) {
            size -= take;
            continue;
        }
        size = size - take + zAt;
        break;
    }
    // Writing nothing at the cut truncates the file there.
    if (DosSeekPos(h, int32_t(size), 0, &at) < 0 || at != size || DosWrite(h, "", 0) < 0) {
        DosClose(h);
        return -1;
    }
    return h;
}

int ReadRetry(int16_t handle, void* buf, uint16_t n) {
    for (int attempt = 0;;) {
        int got = DosRead(handle, buf, n);
        if (got >= 0 && (got == n || fileError.code == kErrShortRead)) return got;
        // Never retry on a handle this layer did not open.
        if (HandleName(handle)[0] == 0) fileError.action = kActionNotOurs;
        attempt = FileRetry(attempt, "Reading", HandleName(handle));
        if (attempt < 0) return -1;
    }
}

int WriteRetry(int16_t handle, const void* data, uint16_t n) {
    for (int attempt = 0;;) {
        int put = DosWrite(handle, data, n);
        if (put == n) return 0;
        if (HandleName(handle)[0] == 0) fileError.action = kActionNotOurs;
        attempt = FileRetry(attempt, "Writing", HandleName(handle));
        if (attempt < 0) return -1;
    }
}

void ResetFileRetry() {
    reporting = false;
    standInDeadlineMs = -1;
}
