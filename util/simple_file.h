// Shared utility library: small routines on raw handles and paths.
// Used by pagemill and the interpreter's error log; no retries, no reports.
#pragma once
#include <cstdint>

int16_t CreateFile(const char* path);                  // create/truncate, read/write, deny none; -1
int16_t OpenFile(const char* path);                    // existing file, read/write, deny none; -1
int16_t OpenCreateFile(const char* path);              // existing or new (never truncated), as OpenFile; -1
int WriteText(int16_t handle, const char* text);       // count written, or -1
int WriteLine(int16_t handle, const char* text);       // text and LF; returns 1
// One line of at most max characters (buf needs max+1): its length, -1 at end or on error.
int ReadTextLine(int16_t handle, char* buf, int max);
int FileExists(const char* path);                      // 1 or 0
// drive + directory + name of path, then ext, into out; returns out.
char* ChangeExtension(const char* path, char* out, const char* ext);
// name itself when it exists (copied to out), else out holding the first PATH
// directory + name that exists; null when nothing matches.
const char* SearchPath(const char* name, char* out);
