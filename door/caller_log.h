// Door kit: the caller log.
// PCBoard's log file of the node: fixed 64-byte entries (62 characters of
// text padded with spaces, CR, LF), plain or indented, echoed to the printer.
// The open log's handle is door.logHandle (0: none).
#pragma once
#include <cstdint>

constexpr int kLogEntryBytes = 64;
constexpr int kLogTextBytes = 62;
constexpr int kLogIndent = 6;

enum class LogForm : uint8_t { Plain, Indented };

// PCBOARD.DAT line 30, with the node number appended on a multi-node system
// (line 90); out needs at least 40 bytes.
void CallerLogName(char* out, int size);
// The 64 bytes of one entry.
void FormatLogEntry(const char* text, LogForm form, uint8_t out[kLogEntryBytes]);

// Opens or creates the log (InitDoor); FatalExit when neither works.
void OpenCallerLog();
// Positions at the last whole entry, so that a partial entry at the end is
// overwritten by the next one.
void SeekLogEnd();
// Appends one entry (nothing while no log is open) and echoes it to the printer.
void LogEntry(const char* text, LogForm form);
// The indented form, for the hooks of the file layer, the comm driver and LOG_MSG.
void LogEntryIndented(const char* text);
void CloseCallerLog();

// n bytes to the caller-log printer (PCBOARD.DAT line 119, door.printerHandle):
// 0, or -1 when it is out of paper, busy for 10 seconds or the write fails.
int PrinterWrite(const void* data, int n);
