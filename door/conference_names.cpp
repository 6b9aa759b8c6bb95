// Door kit: the conference names file (PCBOARD.DAT line 31 + ".@@@").
// A 2-byte header, then one 548-byte record per conference.
#include <cstdio>
#include <cstring>

#include "door/door_context.h"
#include "door/pcboard_files.h"
#include "util/dos_file.h"
#include "util/file_retry.h"
#include "util/strings.h"

namespace {

// Reads board conference records by number through one handle kept in the shared door record, and
// converts their name and message base between raw bytes and C strings. Reading needs a successful
// open first.
constexpr int kHeaderBytes = 2;

void GetText(const uint8_t* p, int size, char* out) {
    CopyBounded(out, reinterpret_cast<const char*>(p), size);
}

// The text and NULs to the end of the size bytes.
void PutText(uint8_t* p, int size, const char* text) {
    CopyPadded(reinterpret_cast<char*>(p), text, size - 1);
}

}  // namespace

void DecodeConference(ConferenceRecord& c) {
    GetText(c.raw, kConferenceNameBytes, c.name);
    GetText(c.raw + kConferenceBaseOffset, kConferenceBaseBytes, c.messageBase);
}

// Overwrites only the two text fields; the other bytes of c.raw stay as they were, so raw must
// already hold the record.
void EncodeConference(ConferenceRecord& c) {
    PutText(c.raw, kConferenceNameBytes, c.name);
    PutText(c.raw + kConferenceBaseOffset, kConferenceBaseBytes, c.messageBase);
}

int OpenConferenceNames() {
    CloseConferenceNames();
    char path[66];
    std::snprintf(path, sizeof path, "%s.@@@", door.board.confNamesFile);
    // A missing file returns here, before the retrying open is tried.
    if (FindFirst(path) == kNoMatch) return -1;
    int16_t h = OpenRetry(path, kOpenRead | kDenyNone);
    if (h < 0) return -1;
    door.confNamesHandle = h;
    return 0;
}

// Returns 1 for a number past the highest conference, even with no file open, and -1 for a closed
// file, failed seek or short read.
int ReadConference(uint16_t n, uint8_t* buf548) {
    if (n > door.board.highestConference) return 1;
    if (door.confNamesHandle <= 0) return -1;
    // Conference 0 sits right after the header; conference 2 starts at 2 + 2 * 548 = 1098.
    int32_t at = kHeaderBytes + int32_t(n) * kConferenceRecordBytes;
    if (DosSeek(door.confNamesHandle, at, 0) != at) return -1;
    return ReadRetry(door.confNamesHandle, buf548, kConferenceRecordBytes) == kConferenceRecordBytes ? 0 : -1;
}

void CloseConferenceNames() {
    if (door.confNamesHandle > 0) DosClose(door.confNamesHandle);
    // Zero means closed, so a repeated close does nothing.
    door.confNamesHandle = 0;
}
