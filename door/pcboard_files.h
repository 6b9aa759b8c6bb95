// Door kit: PCBoard's data files.
// PCBOARD.DAT into door.board, PCBOARD.SYS and USERS.SYS into and out of
// DoorContext, the conference names file. The layouts have encode/decode
// functions of their own, shared with the PCBoard stand-in (tools/).
#pragma once
#include <cstdint>

#include "door/pcboard_records.h"

// --- PCBOARD.DAT ---

constexpr int kBoardLines = 198;
constexpr int kBoardLineMax = 2047;         // longest line the reader takes

// Int16 lines are unsigned, SignedInt16 ones (the modem delay) signed; both keep 16 bits.
enum class BoardLineKind : uint8_t { String, Bool, Int8, Int16, SignedInt16, Int32, Hex };
// One kept line: where its value lives in BoardConfig.
struct BoardLineSetting {
    uint8_t line;               // 1..198
    BoardLineKind kind;
    uint16_t offset;            // offset of the member in BoardConfig
    uint8_t capacity;           // strings: bytes including the NUL
};
// The kept line, or null for a line that is only read past.
const BoardLineSetting* BoardLineOf(int line);
// Stores the text of line `line` (trailing spaces already removed) into b.
void DecodeBoardLine(BoardConfig& b, int line, const char* text);
// The text PCBOARD.DAT holds for a kept line ("-1"/"0" for bools, hex for
// line 159); out needs 80 bytes. False (out empty) for a line read past.
bool EncodeBoardLine(const BoardConfig& b, int line, char* out);
// COM1, COM2 and PORT fix the comm interrupt and base address.
void ApplyCommPortRule(BoardConfig& b);
// Reads a PCBOARD.DAT file into b (missing lines read as empty or 0).
// 0, -1 when it cannot be opened, -2 when line 1 lacks "14.5".
int LoadBoardConfig(const char* path, BoardConfig& b);
// door.pcbDatPath into door.board; fatal errors end the program.
void ReadBoardConfig();

// --- PCBOARD.SYS ---

// The 5-character speed texts: "11520" stands for 115200.
int32_t SpeedFromText(const uint8_t* five);
// Fills s from the first n bytes (n is 128, 144 or 146; s.raw keeps them).
void DecodePcboardSys(const uint8_t* bytes, int n, PcboardSys& s);
// Which fields EncodePcboardSys writes into s.raw; bytes it does not write stay.
enum class SysFields : uint8_t {
    NoCaller,   // offsets 0, 2, 6, 8, 140 and 144 (the door, without a caller)
    Door,       // every field the door writes back (all but 111)
    All,        // every field, as the host writes the file before a door
};
void EncodePcboardSys(PcboardSys& s, SysFields which);
// A blank graphics byte or first name: nobody is on the line.
bool PcboardSysHasCaller(const PcboardSys& s);
// Where the board puts the node number's extension when offset 111 is 255:
// after its conference fields, at 2 x confFlagBytes + this.
constexpr int kNodeExtensionBase = 134;
// The call part of DoorContext from pcbDir + "PCBOARD.SYS"; without a usable
// file callMode stays 0.
void ReadPcboardSys();
// Writes the call back (146 bytes); nothing when the file cannot be opened.
void WritePcboardSys();

// --- USERS.SYS ---

void DecodeUserRecord(UserRecord& r);        // fields from r.raw
void EncodeUserRecord(UserRecord& r);        // changed fields into r.raw
void DecodeUsersHeader(UsersSysHeader& h);
void EncodeUsersHeader(UsersSysHeader& h);
// Bytes of one conference bit field for L conferences: L / 8, rounded up, at
// least 5. Wide, so that the 65536 conferences of PCBOARD.DAT's highest
// number 65535 fit.
uint16_t ConfFlagBytesFor(uint32_t conferences);
// Reads USERS.SYS with InitDoorFlags (10h, 20h, 40h matter): 0, or -1 after
// printing the reason.
int ReadUsersSys(uint16_t flags);
// Writes back what was read; prints "Error updating users.sys" on failure.
void WriteUsersSys();
// Frees the kept last-read table, conference fields and TPA parts.
void ReleaseUsersSys();

// --- conference names file ---

void DecodeConference(ConferenceRecord& c);  // name and base from c.raw
void EncodeConference(ConferenceRecord& c);  // name and base into c.raw
int OpenConferenceNames();                   // 0, or -1
// 0 read, 1 n above the highest conference, -1 read error.
int ReadConference(uint16_t n, uint8_t* buf548);
void CloseConferenceNames();
