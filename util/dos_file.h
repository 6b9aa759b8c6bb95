// Shared utility library: DOS file handles with error reporting.
// Every DOS call goes through INT 21h; the last failure is kept in DOS's own terms.
#pragma once
#include <cstdint>

// The one record of the last failure (code 0 after a successful open, read or write).
struct FileErrorState {
    uint16_t code;      // DOS extended error (59h), or the layer's own 39, 40, 41
    uint8_t errClass;   // DOS error class
    uint8_t locus;      // DOS error locus
    uint8_t action;     // DOS suggested action: 1 retry, 2 delay and retry, 3+ do not retry
};
extern FileErrorState fileError;

// The layer's own error codes.
constexpr uint16_t kErrShortWrite = 39;   // fewer bytes written than asked (disk full)
constexpr uint16_t kErrShortRead = 40;    // fewer bytes read than asked (end of file)
constexpr uint16_t kErrNoBuffer = 41;     // no file buffer of at least 64 bytes
constexpr uint16_t kErrCriticalFail = 83; // DOS failed the call after INT 24h answered Fail
constexpr uint8_t kActionNotOurs = 8;     // action for a handle this layer did not open

// Handle name table: entry h is the path handle h was opened under ("" = not ours).
constexpr int kMaxHandles = 21;           // DOS handles 0..20
constexpr int kHandleNameSize = 66;       // paths of at most 65 characters
extern char handleNames[kMaxHandles][kHandleNameSize];
extern int16_t lastHandle;                // most recent handle from DosOpen / DosDup

// Open modes (AL of 3Dh): access in bits 0-2, sharing in bits 4-6.
constexpr uint16_t kOpenRead = 0x00, kOpenWrite = 0x01, kOpenReadWrite = 0x02;
constexpr uint16_t kDenyAll = 0x10, kDenyWrite = 0x20, kDenyRead = 0x30, kDenyNone = 0x40;
constexpr uint8_t kNoMatch = 0xFF;        // FindFirst: nothing found

// Fetch the extended error (59h) into fileError; called after each failing DOS call.
void CaptureDosError();
// Set an error of the layer's own (class and locus 0).
void SetFileError(uint16_t code, uint8_t action);

int16_t DosOpen(const char* path, uint16_t mode);                  // handle or -1
int16_t DosDup(int16_t handle);                                    // new handle or -1
int16_t DosCreateOpen(const char* path, uint16_t mode, uint16_t attributes);
// Opens the file, or creates it when it does not exist, in one DOS call
// (6Ch, "open if exists, else create"): never truncates, so nodes creating one
// shared file at the same time all land in the same file. Handle or -1.
int16_t DosOpenCreate(const char* path, uint16_t mode, uint16_t attributes);
int DosClose(int16_t handle);                                      // 0, or -1 (not ours / DOS error)
int DosRead(int16_t handle, void* buf, uint16_t n);                // count, or -1
int DosWrite(int16_t handle, const void* data, uint16_t n);        // count, or -1; n = 0 truncates
int32_t DosSeek(int16_t handle, int32_t offset, int whence);       // new position or -1
// The same with the whole unsigned 32-bit position, as DOS gives it: files
// of 2 GiB and more have positions DosSeek's result cannot tell from -1.
// 0, or -1 (the error state is not touched).
int DosSeekPos(int16_t handle, int32_t offset, int whence, uint32_t* pos);
int DosCommit(int16_t handle);                                     // 0 or -1
// Locks (or with unlock, unlocks) a byte range (5Ch): 0 or -1. A refused lock
// leaves the error state alone: callers that share a file retry on their own.
int DosLock(int16_t handle, int32_t offset, uint32_t length, bool unlock);
// Claims the end of a file that other processes append to: the end rounded
// down to a multiple of align, with length bytes there locked once the file
// is seen not to have grown meanwhile. Returns that offset with the file
// positioned there (unlock it with DosLock after writing), or -1 when no lock
// could be had in about a second: the file is then at the rounded end all the
// same, unlocked.
int32_t ClaimFileEnd(int16_t handle, uint32_t length, uint32_t align);
// Deletes a file (41h): 0, or -1 with the error captured (a read-only file,
// one open anywhere, no such file). No retries.
int DosDelete(const char* path);
uint8_t FindFirst(const char* path);                               // attribute of the match or FFh

// The path handle h was opened under; "" for a handle outside 0..20 or not ours.
const char* HandleName(int16_t handle);
// Text of an error code ("unknown error" above 88).
const char* ErrorTextOf(uint16_t code);
// Null: text of the current code. Otherwise prefix + ": " + that text (static buffer).
const char* ErrorText(const char* prefix);

void ResetDosFile();   // error state, name table, last handle
// Every module of the file layer back to its start (tests): handles, retry
// guard, buffer table, break vectors record, door hooks left as they are.
void ResetFileLayer();
