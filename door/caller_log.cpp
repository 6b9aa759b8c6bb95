// Door kit: the caller log and its printer echo.
#include "door/caller_log.h"

#include <cstdio>
#include <cstring>

#include "door/caller_input.h"
#include "door/door_context.h"
#include "door/door_startup.h"
#include "door/video/local_video.h"
#include "platform/cpu.h"
#include "util/dos_file.h"
#include "util/file_retry.h"
#include "util/lpt.h"

namespace {

constexpr uint16_t kLogOpenMode = kOpenReadWrite | kDenyNone;   // 42h
constexpr uint8_t kPaperOut = 0x20;
constexpr uint8_t kNotBusy = 0x80;
constexpr int32_t kPrinterWaitTicks = 182;                      // 10 seconds

}  // namespace

void CallerLogName(char* out, int size) {
    if (size <= 0) return;
    if (door.board.multiNode)
        std::snprintf(out, size_t(size), "%s%d", door.board.callerLog, int(door.nodeNumber));
    else
        std::snprintf(out, size_t(size), "%s", door.board.callerLog);
}

void FormatLogEntry(const char* text, LogForm form, uint8_t out[kLogEntryBytes]) {
    std::memset(out, ' ', kLogTextBytes);
    int at = 0;
    int room = kLogTextBytes;
    if (form == LogForm::Indented) {
        at = kLogIndent;
        room -= kLogIndent;
    }
    for (int i = 0; text != nullptr && text[i] != 0 && i < room; ++i) out[at + i] = uint8_t(text[i]);
    out[kLogTextBytes] = '\r';
    out[kLogTextBytes + 1] = '\n';
}

void OpenCallerLog() {
    if (door.logHandle > 0) return;
    char name[48];
    CallerLogName(name, sizeof name);
    // Open or create in one step, never truncating: other nodes may be
    // creating the same log at this moment.
    int16_t h = DosOpenCreate(name, kLogOpenMode, 0);
    if (h < 0) {
        char message[80];
        std::snprintf(message, sizeof message, "Can't create caller log: [%s]", name);
        FatalExit(message);
    }
    door.logHandle = h;
    SeekLogEnd();
}

void SeekLogEnd() {
    if (door.logHandle <= 0) return;
    int32_t size = DosSeek(door.logHandle, 0, 2);
    if (size < 0) return;
    DosSeek(door.logHandle, size - size % kLogEntryBytes, 0);
}

void LogEntry(const char* text, LogForm form) {
    if (door.logHandle <= 0) return;
    uint8_t entry[kLogEntryBytes];
    FormatLogEntry(text, form, entry);
    // Other nodes may write the same log, and a child program may have
    // appended to it: each entry goes at the entry-aligned end as it is now,
    // with its bytes locked while it is written, so two writers never take
    // the same place.
    int32_t locked = ClaimFileEnd(door.logHandle, kLogEntryBytes, kLogEntryBytes);
    if (door.board.logThroughDup) {
        // Each entry through a handle of its own, closed at once, so that DOS
        // updates the directory entry and other nodes see it.
        int16_t dup = DosDup(door.logHandle);
        if (dup >= 0) {
            WriteRetry(dup, entry, kLogEntryBytes);
            DosClose(dup);
        }
    } else {
        WriteRetry(door.logHandle, entry, kLogEntryBytes);
    }
    if (locked >= 0) DosLock(door.logHandle, locked, kLogEntryBytes, true);
    if (door.printerOn && door.printerHandle > 0 && PrinterWrite(entry, kLogEntryBytes) != 0)
        door.printerOn = false;
}

void LogEntryIndented(const char* text) { LogEntry(text, LogForm::Indented); }

void CloseCallerLog() {
    if (door.logHandle <= 0) return;
    DosClose(door.logHandle);
    door.logHandle = 0;
}

int PrinterWrite(const void* data, int n) {
    uint8_t status = LptStatusByNumber(door.board.printerPort);
    if (status & kPaperOut) return -1;
    bool timing = false;
    TickSlices watchingPrinter;   // a busy printer tells no descriptor when it is ready
    while (!(status & kNotBusy)) {
        if (!timing) {
            StartTimer(kTimerShort, kPrinterWaitTicks);
            timing = true;
        }
        status = LptStatusByNumber(door.board.printerPort);
        if (status & kNotBusy) break;
        if (TimerExpired(kTimerShort)) return -1;
        GiveTimeSlice();
        GiveTimeSlice();
    }
    if (n <= 0) return 0;
    return DosWrite(door.printerHandle, data, uint16_t(n)) < 0 ? -1 : 0;
}
