// Shared utility library: buffered files for text lines and records.
// The record belongs to the caller; its buffer belongs to the layer while open.
#pragma once
#include <cstdint>

struct BufFile {
    int16_t handle;     // DOS handle; 0 or less: not open
    uint8_t* buffer;    // heap block owned while open
    uint16_t size;      // buffer size (2048 after opening unless memory is short)
    uint16_t pos;       // reading: next unread byte; writing: bytes waiting
    uint16_t count;     // reading: valid bytes in the buffer
    uint8_t flags;      // bits 0-1 access, kBufLinesDecided, kBufHostLines, kBufPendingLf, kBufDirty, kBufEof
    uint32_t start;     // file offset of buffer[0] (logical position = start + pos), unsigned as in DOS
};

// BufOpen flags: access (bits 0-1) and sharing (bits 4-6) go to DOS.
constexpr uint16_t kBufRead = 0x00, kBufWrite = 0x01, kBufReadWrite = 0x02;
constexpr uint16_t kBufAppend = 0x04;      // open for appending (created when missing)
constexpr uint16_t kBufCreate = 0x08;      // create or truncate
constexpr uint16_t kBufDenyAll = 0x10, kBufDenyWrite = 0x20, kBufDenyRead = 0x30, kBufDenyNone = 0x40;
constexpr uint16_t kBufDup = 0x100;        // duplicate the handle already in the record
// Record flag bits.
constexpr uint8_t kBufAccessMask = 0x03;
// Set by the caller after opening: the line ends are decided per file by its
// first buffer read. A file with no CR there was written on the host and ends
// its lines at LF; one that holds a CR is DOS text, whose lines end at CR and
// where a lone LF is data (ANSI art moves the cursor down with it), as it is
// in every file read without this flag.
constexpr uint8_t kBufHostLines = 0x10;
constexpr uint8_t kBufLinesDecided = 0x08;  // kBufHostLines was settled by the first buffer
constexpr uint8_t kBufPendingLf = 0x20;    // a line ended in CR at the buffer's end: skip one LF
constexpr uint8_t kBufDirty = 0x40;        // buffer holds unwritten data
constexpr uint8_t kBufEof = 0x80;          // end of file reached
constexpr uint16_t kBufDefaultSize = 2048;

int BufOpen(const char* path, uint16_t flags, BufFile* f);          // 0 or -1
int BufClose(BufFile* f);                                          // result of the final write
// One text line of at most bufsize-1 characters: 0 whole line, 1 piece (line
// goes on, or a last line without CR), -1 end of file or error.
int BufReadLine(char* buf, uint16_t bufsize, BufFile* f);
int BufRead(void* buf, uint16_t n, BufFile* f);                    // count, -1 when nothing came
int BufWrite(const void* data, uint16_t n, BufFile* f);            // 0 or -1
int BufWriteString(const char* text, BufFile* f);                  // 0 or -1
// New position or -1; a position of 2 GiB or more comes back negative, so
// callers that may meet such files compare with -1 only. From the start
// (whence 0) the offset is taken as unsigned: such a position seeks back.
int32_t BufSeek(BufFile* f, int32_t offset, int whence);
int BufRewind(BufFile* f);                                         // 0 or -1
int BufFlush(BufFile* f);                                          // 0 or -1
int BufSetSize(BufFile* f, uint16_t size);                         // 0, or -1 with code 41
void FreeFileBuffers();                                            // frees every registered buffer

// Tests: file buffers larger than this many bytes cannot be had (0 = no limit).
void SetFileBufferLimitForTest(uint32_t maxBytes);
void ResetBufFiles();   // frees the buffer table, lifts the test limit
