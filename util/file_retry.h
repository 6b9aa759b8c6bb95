// Shared utility library: the retry policy for busy files and the one-line failure report.
// Sharing and lock conflicts with other nodes are retried here, nowhere else.
#pragma once
#include <cstdint>

// Called after each failure with the attempt number (0 for the first failure):
// the next attempt number to go on with, or -1 to give up. The verb ("Opening",
// "Reading", "Writing") and path name the failure in the report.
int FileRetry(int attempt, const char* verb, const char* path);
// Report the current failure once (caller log, caller, PCBTEXT 326/37); a report
// raised while another is being written is dropped.
void ReportFileError(const char* verb, const char* path);

int16_t OpenRetry(const char* path, uint16_t mode);
int16_t CreateRetry(const char* path, uint16_t mode, uint16_t attributes);
int16_t AppendRetry(const char* path, uint16_t mode);
// Open, or create when missing, in one step that never truncates (DosOpenCreate).
int16_t OpenCreateRetry(const char* path, uint16_t mode, uint16_t attributes);
// Open for appending to a DOS text file: created when missing, trailing Ctrl-Z fill cut off.
int16_t DosAppendOpen(const char* path, uint16_t mode);
// Count read (short only at end of file), or -1 when the policy gives up.
int ReadRetry(int16_t handle, void* buf, uint16_t n);
// 0 when all n bytes went, -1 when the policy gives up.
int WriteRetry(int16_t handle, const void* data, uint16_t n);

void ResetFileRetry();   // report guard and the stand-in busy timer
