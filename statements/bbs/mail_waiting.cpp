// BBS statements: the mail-waiting marks in PCBoard's users file and USERS.INF.
#include "statements/bbs/mail_waiting.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "statements/bbs/range_lock.h"
#include "util/dos_file.h"
#include "util/file_retry.h"
#include "util/numbers.h"
#include "util/strings.h"

namespace {

constexpr int kPathBytes = 80;
constexpr int kIndexNameBytes = 25;
constexpr int kInfMailOffsetAt = 4, kInfApplicationsAt = 10, kInfRecordSizeAt = 12;

[[gnu::format(printf, 2, 3)]] int Fail(char* error, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(error, kMailErrorMax + 1, format, args);
    va_end(args);
    return -1;
}

struct Handles {
    int16_t h[3] = {-1, -1, -1};
    ~Handles() {
        for (int16_t x : h)
            if (x > 0) DosClose(x);
    }
};

bool ReadAt(int16_t h, int32_t at, uint8_t* buf, uint16_t n) {
    return DosSeek(h, at, 0) == at && ReadRetry(h, buf, n) == n;
}
bool WriteAt(int16_t h, int32_t at, const uint8_t* data, uint16_t n) {
    return DosSeek(h, at, 0) == at && WriteRetry(h, data, n) == 0;
}

// Where the directory part of path ends (just after its last separator).
size_t DirectoryLength(const char* path) {
    size_t end = 0;
    for (size_t i = 0; path[i]; ++i)
        if (path[i] == '\\' || path[i] == '/' || path[i] == ':') end = i + 1;
    return end;
}

// The record number of name in the open index file; 0 when it is not there,
// -1 when the file cannot be read.
int32_t FindInIndex(int16_t h, const char* name) {
    if (DosSeek(h, 0, 0) != 0) return -1;
    uint8_t entry[kUserIndexEntryBytes];
    for (;;) {
        int got = ReadRetry(h, entry, kUserIndexEntryBytes);
        if (got < 0) return -1;
        if (got < kUserIndexEntryBytes) return 0;
        char entryName[kIndexNameBytes + 1];
        std::memcpy(entryName, entry + 2, kIndexNameBytes);
        entryName[kIndexNameBytes] = 0;
        if (StrEqual(Trim(entryName), name)) return GetLe16(entry);
    }
}

// Reads n bytes at `at`, sets bit `bit` among them and writes them back,
// with the bytes locked meanwhile. 0, -1 read failure, -2 lock, -3 write.
int SetBitInPlace(int16_t h, int32_t at, uint16_t n, uint32_t bit, int32_t lockWaitMs) {
    std::vector<uint8_t> bytes(n);
    if (LockRangeWaiting(h, at, n, lockWaitMs) != 0) return -2;
    int result = 0;
    if (!ReadAt(h, at, bytes.data(), n)) {
        result = -1;
    } else {
        bytes[bit / 8] |= uint8_t(1u << (bit % 8));
        if (!WriteAt(h, at, bytes.data(), n)) result = -3;
    }
    UnlockRange(h, at, n);
    return result;
}

}  // namespace

void InfPathOf(const char* usersPath, char* out) {
    size_t dir = DirectoryLength(usersPath);
    size_t end = std::strlen(usersPath);
    const char* dot = std::strrchr(usersPath + dir, '.');
    if (dot) end = size_t(dot - usersPath);
    std::snprintf(out, kPathBytes, "%.*s.INF", int(end), usersPath);
}

void UserIndexPathOf(const char* infPath, const char* name, char* out) {
    char letter = (name[0] >= 'A' && name[0] <= 'Z') ? name[0] : 'A';
    std::snprintf(out, kPathBytes, "%.*sPCBNDX.%c", int(DirectoryLength(infPath)), infPath, letter);
}

int MarkMailWaiting(const char* usersPath, const char* name, uint16_t conference, uint16_t flagBytes,
                    int32_t lockWaitMs, char* error) {
    error[0] = 0;
    char infPath[kPathBytes], indexPath[kPathBytes];
    InfPathOf(usersPath, infPath);
    UserIndexPathOf(infPath, name, indexPath);
    const char* paths[3] = {usersPath, infPath, indexPath};
    Handles f;
    for (int i = 0; i < 3; ++i) {
        uint16_t mode = i == 2 ? kOpenRead | kDenyNone : kOpenReadWrite | kDenyNone;
        if (FindFirst(paths[i]) != kNoMatch) f.h[i] = OpenRetry(paths[i], mode);
        if (f.h[i] < 0) return Fail(error, "opening '%s'.", paths[i]);
    }
    int16_t users = f.h[0], inf = f.h[1];

    int32_t record = 1;
    if (!StrIEqual(name, "SYSOP")) {
        record = FindInIndex(f.h[2], name);
        if (record < 0) return Fail(error, "reading '%s'.", indexPath);
        if (record == 0) return Fail(error, "'%s' not found in index file.", name);
    }

    // Everything is read and checked before the first byte is written.
    int32_t recordAt = (record - 1) * kUsersRecordBytes;
    uint8_t rec[kUsersRecordBytes];
    if (!ReadAt(users, recordAt, rec, kUsersRecordBytes)) return Fail(error, "reading '%s'.", usersPath);
    uint8_t header[kInfHeaderBytes];
    if (!ReadAt(inf, 0, header, kInfHeaderBytes)) return Fail(error, "reading %s", "USERS.INF");
    uint32_t mailOffset = GetLe16(header + kInfMailOffsetAt);
    uint32_t applications = GetLe16(header + kInfApplicationsAt);
    uint32_t recordSize = GetLe32(header + kInfRecordSizeAt);
    uint32_t infRecord = GetLe32(rec + kUsersInfRecordAt);
    // A record number or layout that would put the bytes outside the user's
    // own record is refused rather than written somewhere else.
    if (infRecord == 0) return Fail(error, "'%s' has no USERS.INF record.", name);
    if (uint32_t(conference) >= uint32_t(flagBytes) * 8) {
        std::snprintf(error, kMailErrorMax + 1, "Conference %u has no mail-waiting bit in USERS.INF.", conference);
        return -1;
    }
    if (mailOffset + flagBytes > recordSize)
        return Fail(error, "'%s' has records too small for their mail-waiting field.", infPath);
    uint64_t at = kInfHeaderBytes + uint64_t(applications) * kInfApplicationBytes +
                  uint64_t(infRecord - 1) * recordSize + mailOffset;
    if (at > uint64_t(0x7FFFFFFF - flagBytes)) return Fail(error, "reading '%s'.", infPath);

    // Only the flag byte of the users file record is written back.
    static_assert(kUsersMailBit == 1 << 2);
    int step = SetBitInPlace(users, recordAt + kUsersMailByte, 1, 2, lockWaitMs);
    const char* path = usersPath;
    if (step == 0) {
        step = SetBitInPlace(inf, int32_t(at), flagBytes, conference, lockWaitMs);
        path = infPath;
    }
    if (step == -2) return Fail(error, "can't LOCK '%s'.", path);
    if (step == -1) return Fail(error, "reading '%s'.", path);
    if (step == -3) return Fail(error, "writing '%s'.", path);
    return 0;
}
