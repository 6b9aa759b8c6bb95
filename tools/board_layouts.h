// PCBoard stand-in: layouts of the board files the door kit does not read at
// start-up: message bases and their index files, the users file, USERS.INF
// and the name index files. Byte by byte, little-endian.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// --- message bases: 128-byte blocks, block 1 the base header ---

constexpr int kMsgBlock = 128;
constexpr uint8_t kMsgLineEnd = 0xE3;
constexpr uint8_t kMsgActive = 0xE1;

struct BaseHeader {
    int32_t highest;            // offset 0, MBF
    int32_t lowest;             // offset 4, MBF
    int32_t active;             // offset 8, MBF
};

struct Message {
    char status = ' ';          // '*' private, ' ' public, '~' comment
    int32_t number = 0;
    int32_t reference = 0;
    int blocks = 0;             // header included
    std::string date;           // MM-DD-YY
    std::string time;           // HH:MM
    std::string to, from, subject;
    bool active = true;
    std::vector<std::string> lines;
};

Bytes EncodeBaseHeader(const BaseHeader& h);             // one block
BaseHeader DecodeBaseHeader(const uint8_t* block);
// Header block and text blocks of one message (blocks is set from the text).
Bytes EncodeMessage(Message& m);
// Every message of a base file, in file order.
std::vector<Message> DecodeMessages(const Bytes& base);

// --- the users file: 400-byte records, record r at (r - 1) x 400 ---
// Byte 100 bit 04h (mail waiting) and offset 385 (USERS.INF record number)
// are what the door uses; the stand-in keeps its users' details in the
// other bytes as laid out in board_layouts.cpp.

constexpr int kUsersFileRecord = 400;
constexpr uint8_t kMailWaitingBit = 0x04;

struct BoardUser {
    std::string name, city, password, dataPhone, homePhone;
    uint16_t lastDateOn = 0;    // day number
    std::string lastTimeOn;     // HH:MM
    uint8_t expertMode = 0;
    char protocol = 'Z';
    uint8_t flags = 0;          // byte 100
    int16_t security = 10;
    int16_t timesOn = 0;
    uint8_t pageLength = 23;
    int16_t filesUploaded = 0, filesDownloaded = 0;
    int32_t bytesToday = 0, bytesDownloaded = 0, bytesUploaded = 0;
    std::string comment1, comment2;
    int16_t minutesToday = 0;
    uint16_t expiryDay = 0;
    int16_t expiredSecurity = 0;
    int32_t messagesRead = 0, messagesLeft = 0;
    uint32_t infRecord = 0;     // offset 385
};

Bytes EncodeBoardUser(const BoardUser& u);
BoardUser DecodeBoardUser(const uint8_t* record400);
// The record number (from 1) of the user named name in the users file, in
// any letter case and blanks around it ("SYSOP" is record 1); 0 when none.
uint16_t FindBoardUser(const Bytes& users, const std::string& name, BoardUser& found);

// --- USERS.INF: 16-byte header, 34 bytes per application, then records ---

constexpr int kInfHeader = 16;
constexpr int kInfApplication = 34;
struct InfHeader {
    uint16_t mailOffset;        // offset 4: F, bytes before the mail-waiting field
    uint16_t applications;      // offset 10: A
    uint32_t recordSize;        // offset 12: R
};
Bytes EncodeInfHeader(const InfHeader& h);
InfHeader DecodeInfHeader(const uint8_t* header16);
// Offset of user record i (from 1).
uint32_t InfRecordOffset(const InfHeader& h, uint32_t i);

// --- name index files "PCBNDX.<letter>" beside USERS.INF: 27-byte entries ---

constexpr int kIndexEntry = 27;
char IndexLetter(const std::string& name);              // 'A' for non-capitals
Bytes EncodeIndexEntry(uint16_t record, const std::string& name);
