// Script engine: the error reporter.
// A script error is shown to the caller and on the local screen with the
// offending line, waits for a key unless NOSTOP was given, goes into the
// error log (TVERRLOG) and ends the program with exit code 1.
#pragma once

constexpr int kMessageMax = 255;

// printf-style message; never returns.
[[noreturn]] void ScriptError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The error log entry for message: "DATE:%s  TIME:%s  LINE:%s  ERROR:%s"
// (out holds at least 1100 bytes).
void FormatErrorLogEntry(char* out, int outSize, const char* line, const char* message);
// Appends one entry (and a line feed) to the log file at path; nothing when
// the file cannot be opened.
void AppendErrorLog(const char* path, const char* line, const char* message);
// Forgets an error being reported (ResetEngine): an in-process harness whose
// exit hook ended the last report gets the next one reported whole.
void ResetErrorReporter();
