// Data and file statements: LUNs on dBASE files (CREATE, OPEN, CLOSE, READ,
// READF, READL, READN, READP, WRITE, DELETE).
// A LUN (0..9) refers to a reading position on an open data file and index
// pair; LUNs opened on the same name share the pair, each with its own last key.
#pragma once
#include <cstdint>
#include <string>

constexpr int kLunCount = 10;
constexpr int kOpenFilesMax = 10;
constexpr int kReadingPositionsMax = 32;
constexpr int kLunNameMax = 64;          // characters of a file name as written
constexpr int kLunRecordMax = 1024;      // characters of a record without its deletion mark

struct LunOpenFile {
    bool used;
    std::string name;                    // as written in OPEN (compared exactly)
    int16_t data, index;                 // library handles
    int16_t openCount;                   // LUNs using it
    uint16_t recordLength;               // without the deletion mark
    uint16_t keyLength;
};

struct ReadingPosition {
    bool used;
    int16_t file;                        // slot in files
    std::string lastKey;                 // key last read, written or deleted through it
};

struct LunState {
    LunOpenFile files[kOpenFilesMax];
    ReadingPosition positions[kReadingPositionsMax];
    int16_t lun[kLunCount];              // reading position, -1 = not open
    bool closeAtExit;                    // the exit action is arranged
};

extern LunState lunState;

void CloseAllLuns();                     // at program end: every pair closed
void ResetLuns();                        // tests: all closed, nothing arranged
