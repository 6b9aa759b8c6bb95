// BBS statements: the mail-waiting marks in PCBoard's users file and USERS.INF.
// The user is found through the users index file of the name's first letter;
// only the marked bytes are read and written, in place and under a
// byte-range lock, so another node's write of a neighbouring record (or of
// another conference's bit) is never undone.
#pragma once
#include <cstdint>

constexpr int kUsersRecordBytes = 400;
constexpr int kUsersMailByte = 100;
constexpr uint8_t kUsersMailBit = 0x04;
constexpr int kUsersInfRecordAt = 385;     // 32-bit USERS.INF record number (from 1)
constexpr int kInfHeaderBytes = 16;
constexpr int kInfApplicationBytes = 34;
constexpr int kUserIndexEntryBytes = 27;   // 16-bit record number, 25-byte name
constexpr int kMailErrorMax = 200;

// USERS.INF beside the users file: its path with the extension replaced by
// ".INF" (out holds 80 bytes).
void InfPathOf(const char* usersPath, char* out);
// The users index file for name: "PCBNDX." and the name's first letter ("A"
// when that is no capital letter) in the directory of infPath.
void UserIndexPathOf(const char* infPath, const char* name, char* out);

// Marks name (upper-case) as having mail waiting in conference: the users
// file's mail flag and the conference's bit of the user's USERS.INF
// mail-waiting field (flagBytes bytes). "SYSOP" is record 1. 0, or -1 with
// the message in error (kMailErrorMax + 1 bytes).
int MarkMailWaiting(const char* usersPath, const char* name, uint16_t conference, uint16_t flagBytes,
                    int32_t lockWaitMs, char* error);
