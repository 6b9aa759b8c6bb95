// Door kit: the PCBTEXT file.
// 80-byte records (a colour code byte, then 79 text bytes), record n at
// offset n x 80; the open file's handle is door.textHandle.
#pragma once
#include <cstdint>

constexpr int kTextRecordBytes = 80;
constexpr int kTextFileMinBytes = 49280;    // 616 records

// PC attribute of a record's colour code ("0".."8"; anything else 0: unchanged).
uint8_t TextColourAttribute(uint8_t code);
// Opens path for shared reading and makes it the current PCBTEXT (closing the
// previous one). 0, or -1 when it cannot be opened (nothing changes then).
int OpenTextFileAt(const char* path);
// buf (81 bytes): byte 0 the attribute, then the text, NUL-terminated, trailing
// spaces removed, "~" as space, @OPTEXT@ filled in. Returns text length + 2.
int ReadTextRecord(int record, char* buf81);
void CloseTextFile();
// OpenTextFile(languageExt), which builds the name from PCBOARD.DAT, belongs
// to the PCBoard data files module.
void OpenTextFile(const char* languageExt);
