// Emulated PC: DOS files (INT 21h).
// Handles with sharing modes and byte-range locks that hold between host processes.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/cpu.h"

namespace pc {

constexpr int kDosHandles = 20;              // handles per process; 0-4 are the standard ones

// Find first / find next write this DOS transfer-area layout (43 bytes) into
// the area set with 1Ah, or into Regs::ptr2 when that is given.
constexpr int kDtaSize = 43;
constexpr int kDtaSearch = 0x00;             // 21 bytes: search state for find next
constexpr int kDtaAttribute = 0x15;          // attribute byte of the match
constexpr int kDtaTime = 0x16;               // DOS time: hour << 11 | minute << 5 | second / 2
constexpr int kDtaDate = 0x18;               // DOS date: (year - 1980) << 9 | month << 5 | day
constexpr int kDtaSize32 = 0x1A;             // file size, 32-bit little-endian
constexpr int kDtaName = 0x1E;               // 13 bytes: upper-case name, NUL-terminated

// File attributes (find first, create, 43h).
constexpr uint8_t kAttrReadOnly = 0x01, kAttrHidden = 0x02, kAttrSystem = 0x04;
constexpr uint8_t kAttrVolume = 0x08, kAttrDirectory = 0x10, kAttrArchive = 0x20;

// The InDOS flag (34h returns its address in ES:BX). The 24 bytes before it
// hold no entry point: this DOS runs under no multitasker.
constexpr uint16_t kInDosSegment = 0x00C0;
constexpr uint16_t kInDosOffset = 0x0020;

// A find-first match, decoded from a transfer area.
struct DosFindData {
    uint8_t attribute;   // kAttr* bits
    uint16_t time;       // DOS packed time
    uint16_t date;       // DOS packed date
    uint32_t size;       // bytes
    char name[13];       // 8.3 name, NUL-terminated
};
DosFindData DecodeFindData(const uint8_t* dta);

// Extended error (59h): the last failure, kept until the next one.
struct DosError {
    uint16_t code;       // DOS error code
    uint8_t errClass;    // 1 out of resource ... 8 not found, 10 locked, 12 exists, 13 unknown
    uint8_t action;      // 1 retry, 2 delay and retry, 3 ask the user, 4 abort, 7 retry after intervention
    uint8_t locus;       // 1 unknown, 2 block device, 4 serial device, 5 memory
};

// Console handles read host descriptor 0 and write fd (1, or 2 for stderr);
// NUL (and AUX, which has no port behind it) takes everything and gives nothing.
enum class DosHandleKind : uint8_t { File, Console, Nul, Printer };

// One open file or device (what DOS keeps in its system file table); handles
// made by 45h/46h share it, and it goes when the last of them is closed.
struct DosOpenFile {
    DosHandleKind kind;
    int fd;                  // host descriptor: the file, or a console's output (-1 for NUL and printers)
    int printer;             // 1..3 for LPT1-LPT3
    uint8_t access;          // 0 read, 1 write, 2 read/write
    uint8_t sharing;         // 0 compatibility, 1 deny all, 2 deny write, 3 deny read, 4 deny none
    bool noInherit;          // bit 7 of the open mode
    int drive;               // 0 = A:, for the critical-error handler
    int refs;                // handles referring to it
    std::string hostPath;    // where it lives on the host
    std::vector<std::pair<uint32_t, uint32_t>> locks;   // byte ranges (offset, length) locked through it
};

// A find-first search that find next goes on with; the transfer area names
// it by slot and serial.
struct DosSearch {
    uint16_t serial;                  // 0 = slot free
    std::string dir;                  // host directory searched
    std::vector<std::string> names;   // host names of the matches, in byte order
    size_t next;                      // index of the next match to give
};
constexpr int kDosSearches = 8;

// DOS's state in this process.
struct DosState {
    DosOpenFile* handles[kDosHandles];   // null = handle free
    DosError lastError;                  // what 59h reports
    uint8_t* dta;                        // transfer area set with 1Ah (null: none yet)
    bool breakCheck;                     // Ctrl-Break checking (33h)
    uint32_t shareSerial;                // makes each open's sharing-lock bytes its own
    uint16_t searchSerial;               // tells find-next states of earlier searches apart
    DosSearch searches[kDosSearches];    // recent searches, reused round-robin
    uint8_t defaultDta[128];             // the transfer area until 1Ah sets one
};

// The INT 21h service that ResetDos installs.
void DosService(Regs& r);

int DosOpenHandles();                    // handles in use, standard ones included

void ResetDos();                         // close every handle, forget locks and errors, install 21h

}  // namespace pc
