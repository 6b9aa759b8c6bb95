// Door kit: reading PCBTEXT records.
#include "door/pcboard_text.h"

#include <cstring>

#include "door/door_context.h"
#include "util/dos_file.h"
#include "util/file_retry.h"
#include "util/strings.h"

// Keeps at most one PCBTEXT file open through door.textHandle, where 0 means none, and turns its
// fixed-size records into an attribute byte followed by a C string. ReadTextRecord seeks and reads
// anew on each call, then maps the record's first byte through TextColourAttribute.
uint8_t TextColourAttribute(uint8_t code) {
    static const uint8_t kAttributes[9] = {0x00, 0x0C, 0x0A, 0x0E, 0x09, 0x0D, 0x0B, 0x0F, 0x03};
    // Codes outside "0".."8" leave the colour as it is.
    return code >= '0' && code <= '8' ? kAttributes[code - '0'] : 0;
}

int OpenTextFileAt(const char* path) {
    int16_t handle = DosOpen(path, kOpenRead | kDenyNone);
    if (handle < 0) return -1;
    // Closed only once the new handle is in hand, and before it is stored, because CloseTextFile
    // closes and zeroes whatever door.textHandle holds.
    CloseTextFile();
    door.textHandle = handle;
    return 0;
}

void CloseTextFile() {
    if (door.textHandle > 0) DosClose(door.textHandle);
    door.textHandle = 0;
}

int ReadTextRecord(int record, char* buf81) {
    uint8_t raw[kTextRecordBytes];
    // With no open file, a negative record or a failed seek these defaults stand: attribute 0,
    // empty text, return value 2.
    std::memset(raw, ' ', sizeof raw);
    raw[0] = '0';
    if (door.textHandle > 0 && record >= 0 &&
        DosSeek(door.textHandle, int32_t(record) * kTextRecordBytes, 0) >= 0) {
        int got = ReadRetry(door.textHandle, raw, kTextRecordBytes);
        // A short or failed read (already reported) leaves blanks behind it.
        if (got < 0) got = 0;
        for (int i = got; i < kTextRecordBytes; ++i) raw[i] = ' ';
        if (got == 0) raw[0] = '0';
    }
    buf81[0] = char(TextColourAttribute(raw[0]));
    char* text = buf81 + 1;
    std::memcpy(text, raw + 1, kTextRecordBytes - 1);
    text[kTextRecordBytes - 1] = 0;
    TrimRight(text);
    for (char* p = text; *p; ++p)
        if (*p == '~') *p = ' ';
    // These two records keep their number but take fixed wording and colour, whatever the file
    // holds.
    if (record == 17 || record == 19) {
        std::strcpy(text, record == 17 ? "Local Download Path" : "Local Upload Path or Filename");
        buf81[0] = 0x0E;
    }
    char* at = FindSub(text, "@OPTEXT@");
    if (at != nullptr) {
        size_t opLen = strnlen(door.opText, sizeof door.opText - 1);
        // The marker is 8 characters long, and buf81 has room for 79 characters between attribute
        // and NUL. A 75-character text with a 12-character opText gives 79 and fits; with 13 the
        // marker stays.
        size_t newLen = std::strlen(text) - 8 + opLen;
        if (newLen <= 79) {
            std::memmove(at + opLen, at + 8, std::strlen(at + 8) + 1);
            std::memcpy(at, door.opText, opLen);
        }
    }
    return int(std::strlen(text)) + 2;
}
