// Door kit: USERS.SYS, the caller's user record and conference tables.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "door/caller_output.h"
#include "door/door_context.h"
#include "door/pcboard_files.h"
#include "util/dates.h"
#include "util/dos_file.h"
#include "util/file_retry.h"
#include "util/numbers.h"
#include "util/strings.h"
#include "util/tracked_memory.h"

namespace {

// Level of the tracked blocks that hold the USERS.SYS tables.
constexpr uint16_t kUsersSysLevel = 2;
constexpr uint16_t kChunk = 32768;      // largest single read or write

// Fixes how many bytes DecodeField and EncodeField move for a number: 1, 2 or 4, low byte first in
// the file. Texts take their length from the layout's size instead.
enum class Kind : uint8_t { Text, Byte, Word, Long };
// One row serves both directions, so reading and writing cannot disagree about where a field lies.
struct FieldLayout {
    uint16_t at;        // offset in the file's bytes
    uint8_t size;       // bytes in the file (texts: including their NUL)
    Kind kind;
    uint16_t member;    // offset of the decoded member
};

// The size comes from the member, not from the file, so widening a text member also widens the
// bytes it claims in the record; the static_assert below stops the build if it then runs into its
// neighbour.
#define TEXT(at, m) {at, uint8_t(sizeof(UserRecord::m)), Kind::Text, uint16_t(offsetof(UserRecord, m))}
#define NUM(at, kind, m) {at, uint8_t(sizeof(UserRecord::m)), Kind::kind, uint16_t(offsetof(UserRecord, m))}
// Bytes that no row names, such as 102 to 104, are not decoded. They stay in the raw record and go
// back to the file as they came.
constexpr FieldLayout kUserFields[] = {
    TEXT(0, name),          TEXT(26, city),           TEXT(51, password),
    TEXT(64, dataPhone),    TEXT(78, homePhone),      NUM(92, Word, lastDateOn),
    TEXT(94, lastTimeOn),   NUM(100, Byte, expertMode), NUM(101, Byte, protocol),
    NUM(105, Word, securityLevel), NUM(107, Word, timesOn), NUM(109, Byte, pageLength),
    NUM(110, Word, filesUploaded), NUM(112, Word, filesDownloaded), NUM(114, Long, bytesToday),
    TEXT(118, comment1),    TEXT(149, comment2),      NUM(180, Word, minutesToday),
    NUM(182, Word, expiryDay), NUM(184, Word, expiredSecurity), NUM(188, Long, bytesDownloaded),
    NUM(192, Long, bytesUploaded), NUM(210, Long, messagesRead), NUM(214, Long, messagesLeft),
};
#undef TEXT
#undef NUM

#define HNUM(at, kind, m) {at, uint8_t(sizeof(UsersSysHeader::m)), Kind::kind, \
                           uint16_t(offsetof(UsersSysHeader, m))}
constexpr FieldLayout kHeaderFields[] = {
    HNUM(0, Word, version),    HNUM(6, Word, recordSize), HNUM(8, Word, conferences),
    HNUM(14, Byte, tpaPresent), HNUM(31, Word, tpaSize1), HNUM(33, Word, tpaSize2),
    HNUM(39, Byte, written),
};
#undef HNUM

// Every field lies inside its record, and no two overlap.
template <size_t N>
constexpr bool FieldsFit(const FieldLayout (&fields)[N], int bytes) {
    for (size_t i = 0; i < N; ++i) {
        // Start plus size is the first byte after a field, so neighbours may touch: the word at
        // 110 ends at 112, where the next one begins, and the overlap test finds 112 < 112 false.
        if (fields[i].size == 0 || fields[i].at + fields[i].size > bytes) return false;
        for (size_t j = 0; j < i; ++j)
            if (fields[i].at < fields[j].at + fields[j].size && fields[j].at < fields[i].at + fields[i].size) return false;
    }
    return true;
}
// The raw records are read and written as whole blocks, so a wrong size here would shift
// everything that follows them in the file.
static_assert(FieldsFit(kUserFields, kUserRecordBytes) && kUserRecordBytes == 218, "the 218-byte fixed record");
static_assert(FieldsFit(kHeaderFields, kUsersHeaderBytes) && kUsersHeaderBytes == 40, "the 40-byte header");

// The value of a field as its bytes hold it, into out (the member's size).
void DecodeField(const uint8_t* raw, const FieldLayout& f, uint8_t* out) {
    const uint8_t* p = raw + f.at;
    switch (f.kind) {
    case Kind::Text:
        CopyPadded(reinterpret_cast<char*>(out), reinterpret_cast<const char*>(p), f.size - 1);
        break;
    case Kind::Byte:
        out[0] = p[0];
        break;
    case Kind::Word: {
        // The value is put together in host order and then copied bytewise, since out is a plain
        // byte pointer with no promise of alignment.
        uint16_t v = GetLe16(p);
        std::memcpy(out, &v, 2);
        break;
    }
    case Kind::Long: {
        uint32_t v = GetLe32(p);
        std::memcpy(out, &v, 4);
        break;
    }
    }
}

// The reverse of DecodeField, with the value in host order; it touches only the field's own bytes
// in raw.
void EncodeField(uint8_t* raw, const FieldLayout& f, const uint8_t* value) {
    uint8_t* p = raw + f.at;
    switch (f.kind) {
    case Kind::Text:
        // The text and its NUL; the rest of the field is cleared.
        CopyPadded(reinterpret_cast<char*>(p), reinterpret_cast<const char*>(value), f.size - 1);
        break;
    case Kind::Byte:
        p[0] = value[0];
        break;
    case Kind::Word: {
        uint16_t v;
        std::memcpy(&v, value, 2);
        PutLe16(p, v);
        break;
    }
    case Kind::Long: {
        uint32_t v;
        std::memcpy(&v, value, 4);
        PutLe32(p, v);
        break;
    }
    }
}

// Normalised member bytes: a text compares only up to its NUL.
bool SameValue(const FieldLayout& f, const uint8_t* a, const uint8_t* b) {
    if (f.kind == Kind::Text)
        return std::strncmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b),
                            f.size - 1) == 0;
    // Both sides are already decoded to host order, so equal bytes mean equal numbers.
    return std::memcmp(a, b, f.size) == 0;
}

// The table must be the one built for this Record type, because its member offsets are applied to
// the address of r itself.
template <typename Record, size_t N>
void DecodeAll(Record& r, const FieldLayout (&fields)[N]) {
    for (const FieldLayout& f : fields)
        DecodeField(r.raw, f, reinterpret_cast<uint8_t*>(&r) + f.member);
}

// Only fields whose value differs from what the bytes hold are written, so
// a record read and written back unchanged keeps every byte.
template <typename Record, size_t N>
void EncodeChanged(Record& r, const FieldLayout (&fields)[N]) {
    for (const FieldLayout& f : fields) {
        // Must hold the largest field. The overlap check bounds it: comment1 starts at 118 and has
        // to end by 149, so it takes 31 bytes at most.
        uint8_t was[32];
        DecodeField(r.raw, f, was);
        const uint8_t* now = reinterpret_cast<const uint8_t*>(&r) + f.member;
        // Whatever the file holds behind a text's NUL survives until the text itself changes; then
        // EncodeField clears the rest of the field.
        if (!SameValue(f, was, now)) EncodeField(r.raw, f, now);
    }
}

// Reads n bytes in pieces; false unless every byte came.
bool ReadAll(int16_t h, uint8_t* buf, uint32_t n) {
    while (n > 0) {
        uint16_t take = n > kChunk ? kChunk : uint16_t(n);
        // A short read counts as a failure, so a file that ends too early is caught here. 160000
        // bytes take four full chunks and a last one of 28928.
        if (ReadRetry(h, buf, take) != take) return false;
        buf += take;
        n -= take;
    }
    return true;
}

bool WriteAll(int16_t h, const uint8_t* data, uint32_t n) {
    while (n > 0) {
        uint16_t take = n > kChunk ? kChunk : uint16_t(n);
        // Success is 0 here, whereas ReadRetry above gives back the number of bytes.
        if (WriteRetry(h, data, take) != 0) return false;
        data += take;
        n -= take;
    }
    return true;
}

// Moves on from the current position. Each part of the file that is not wanted has to be passed
// over this way, or the next part would be read or written at the wrong place.
bool Skip(int16_t h, int32_t n) { return n == 0 || DosSeek(h, n, 1) >= 0; }

// A size of 0 still asks for one byte, so a null result means only that memory ran out, and a
// table for no conferences still counts as loaded.
void* Take(uint32_t size) { return TrackedFarAlloc(size ? size : 1, kUsersSysLevel); }
// Accepts null but cannot clear the caller's pointer; the callers set the door's pointers to null
// themselves so that no block is given back twice.
void Give(void* block) {
    if (block) TrackedFarFree(block);
}

// The first word of name, capitalised, into door.firstName.
void SetFirstName(const char* name) {
    char word[sizeof door.firstName];
    int i = 0;
    while (*name == ' ') ++name;
    // Stops at a space, at the end or when word is full, leaving room for the NUL; an empty name
    // gives an empty word.
    for (; name[i] && name[i] != ' ' && i < int(sizeof word) - 1; ++i) word[i] = name[i];
    word[i] = 0;
    CapitalizeName(word);
    CopyBounded(door.firstName, word, sizeof door.firstName);
}

// Returns -1 so that a caller can leave with one return statement. The tables loaded so far are
// released too, so a failed read leaves none half filled.
int Fail(int16_t h, const char* message) {
    PrintLine(message);
    if (h > 0) DosClose(h);
    ReleaseUsersSys();
    return -1;
}

}  // namespace

void DecodeUserRecord(UserRecord& r) { DecodeAll(r, kUserFields); }
// Has to run before the raw bytes are written, since changes to the members reach the file only
// through raw.
void EncodeUserRecord(UserRecord& r) { EncodeChanged(r, kUserFields); }
void DecodeUsersHeader(UsersSysHeader& h) { DecodeAll(h, kHeaderFields); }
void EncodeUsersHeader(UsersSysHeader& h) { EncodeChanged(h, kHeaderFields); }

uint16_t ConfFlagBytesFor(uint32_t conferences) {
    // One bit per conference, rounded up to whole bytes and at least 5: 40 conferences take 5
    // bytes, 41 take 6 and 100 take 13.
    uint32_t bytes = (conferences + 7) / 8;
    return uint16_t(bytes < 5 ? 5 : bytes);
}

// Leaves every pointer null, so it can be called again, or before anything has been loaded.
void ReleaseUsersSys() {
    Give(door.lastRead);
    door.lastRead = nullptr;
    for (uint8_t*& field : door.confFlags) {
        Give(field);
        field = nullptr;
    }
    for (uint8_t*& part : door.tpaParts) {
        Give(part);
        part = nullptr;
    }
}

// Walks the file front to back: header, fixed record, last-read numbers, conference flags, TPA
// parts. Flag 10h loads the last-read numbers, 20h the conference flags and 40h the TPA parts.
// Returns 0, or -1 after printing a message.
int ReadUsersSys(uint16_t flags) {
    char path[80];
    std::snprintf(path, sizeof path, "%s%s", door.pcbDir, "USERS.SYS");
    // The path is kept in door because WriteUsersSys opens the same file later and does nothing
    // while it is empty.
    CopyBounded(door.usersSysPath, path, sizeof door.usersSysPath);
    int16_t h = -1;
    if (FindFirst(door.usersSysPath) != kNoMatch) h = OpenRetry(door.usersSysPath, kOpenRead | kDenyNone);
    if (h < 0) {
        PrintLine("Please leave a (C)omment to the sysop that the door has problems with the");
        PrintLine("USERS.SYS file.");
        return -1;
    }
    // Gives back the tables of an earlier read before their pointers are overwritten. When the
    // file cannot be opened this is not reached, and the old tables stay.
    ReleaseUsersSys();
    const char* kReadError = "Error reading users.sys file";
    UsersSysHeader& hdr = door.usersHeader;
    UserRecord& rec = door.userRecord;
    if (!ReadAll(h, hdr.raw, kUsersHeaderBytes) || !ReadAll(h, rec.raw, kUserRecordBytes))
        return Fail(h, kReadError);
    DecodeUsersHeader(hdr);
    DecodeUserRecord(rec);
    // A record longer than the 218 known bytes has its surplus passed over: a size of 250 skips 32
    // bytes.
    if (hdr.recordSize > kUserRecordBytes && !Skip(h, hdr.recordSize - kUserRecordBytes))
        return Fail(h, kReadError);
    if (hdr.version < kUsersSysVersion) return Fail(h, "Wrong version users.sys");

    uint16_t confs = hdr.conferences;
    if (flags & 0x10) {
        uint8_t* bytes = static_cast<uint8_t*>(Take(uint32_t(confs) * 4));
        // Stored in door before it is filled, so that Fail can release it when the read goes
        // wrong.
        door.lastRead = reinterpret_cast<int32_t*>(bytes);
        if (!bytes) return Fail(h, "Unable to allocate memory for LMRs");
        if (!ReadAll(h, bytes, uint32_t(confs) * 4)) return Fail(h, kReadError);
        // Little-endian in the file, whatever the host.
        for (uint16_t i = 0; i < confs; ++i) door.lastRead[i] = int32_t(GetLe32(bytes + 4 * i));
    } else if (!Skip(h, int32_t(confs) * 4)) {
        return Fail(h, kReadError);
    }

    // Kept for WriteUsersSys, which must step through the flag fields with the same size. With 100
    // conferences each field has 13 bytes, and the seven together 91.
    door.confFlagBytes = ConfFlagBytesFor(confs);
    if (flags & 0x20) {
        for (uint8_t*& field : door.confFlags) {
            field = static_cast<uint8_t*>(Take(door.confFlagBytes));
            if (!field) return Fail(h, "Unable to allocate memory for flags");
        }
        for (uint8_t* field : door.confFlags)
            if (!ReadAll(h, field, door.confFlagBytes)) return Fail(h, kReadError);
    } else if (!Skip(h, 7 * int32_t(door.confFlagBytes))) {
        return Fail(h, kReadError);
    }

    if (flags & 0x40) {
        uint16_t sizes[2] = {hdr.tpaSize1, hdr.tpaSize2};
        // Asking for a TPA that is not there fails the whole read, and the tables loaded above are
        // released with it.
        if (hdr.tpaPresent == 0 || (sizes[0] == 0 && sizes[1] == 0)) return Fail(h, "TPA not present");
        for (int i = 0; i < 2; ++i) {
            // A part of size 0 keeps its null pointer, which WriteUsersSys takes as nothing to
            // write.
            if (sizes[i] == 0) continue;
            door.tpaParts[i] = static_cast<uint8_t*>(Take(sizes[i]));
            if (!door.tpaParts[i]) return Fail(h, "Unable to allocate memory for TPA");
            if (!ReadAll(h, door.tpaParts[i], sizes[i])) return Fail(h, kReadError);
        }
    }
    DosClose(h);

    // The values derived from the record are set only from here on, after every requested part has
    // been read.
    DaysToDate(rec.lastDateOn, door.lastDateText);
    // The normal level holds through the expiry day itself, as only a later day switches to the
    // expired one; an expiry day of 0 means no expiry.
    door.security = uint16_t(rec.securityLevel);
    if (door.board.expiredLevels && rec.expiryDay != 0 && TodayDays() > rec.expiryDay)
        door.security = uint16_t(rec.expiredSecurity);

    // Record 1 is shown as SYSOP, with the first name taken from the board's settings, unless the
    // board lets the sysop use the record's own name.
    if (door.userRecordNumber == 1 && !door.board.sysopOwnName) {
        SetFirstName(door.board.sysopName);
        CopyBounded(door.fullName, "SYSOP", sizeof door.fullName);
    } else {
        SetFirstName(rec.name);
        CopyBounded(door.fullName, rec.name, sizeof door.fullName);
    }
    return 0;
}

// Rewrites the file in place, in the order ReadUsersSys reads it, and skips the parts that were
// not loaded. Last-read numbers and flags are released once written, so a second call passes over
// them; the TPA parts stay held.
void WriteUsersSys() {
    if (!door.usersSysPath[0] || FindFirst(door.usersSysPath) == kNoMatch) return;
    int16_t h = OpenRetry(door.usersSysPath, kOpenReadWrite | kDenyWrite);
    if (h < 0) return;
    UsersSysHeader& hdr = door.usersHeader;
    // Set before the header is encoded, or the mark would not reach the raw byte at 39 that is
    // written below.
    hdr.written = 1;
    EncodeUsersHeader(hdr);
    EncodeUserRecord(door.userRecord);
    uint16_t confs = hdr.conferences;
    uint16_t fieldBytes = door.confFlagBytes;
    bool ok = WriteAll(h, hdr.raw, kUsersHeaderBytes) && WriteAll(h, door.userRecord.raw, kUserRecordBytes);
    if (ok && hdr.recordSize > kUserRecordBytes) ok = Skip(h, hdr.recordSize - kUserRecordBytes);

    if (ok && door.lastRead) {
        // The numbers in door.lastRead are in host order, so they are turned into file order in a
        // separate block.
        uint8_t* bytes = static_cast<uint8_t*>(Take(uint32_t(confs) * 4));
        if (bytes) {
            for (uint16_t i = 0; i < confs; ++i) PutLe32(bytes + 4 * i, uint32_t(door.lastRead[i]));
            ok = WriteAll(h, bytes, uint32_t(confs) * 4);
            Give(bytes);
        } else {
            // Without a work block the file keeps its old numbers, but the position still has to
            // move on to the flags.
            ok = Skip(h, int32_t(confs) * 4);
        }
        Give(door.lastRead);
        door.lastRead = nullptr;
    } else if (ok) {
        ok = Skip(h, int32_t(confs) * 4);
    }

    // The first field speaks for the rest, because ReadUsersSys either loads all of them or
    // releases all of them.
    bool kept = door.confFlags[0] != nullptr;
    uint8_t* work = kept ? static_cast<uint8_t*>(Take(fieldBytes)) : nullptr;
    if (ok && work) {
        for (uint8_t*& field : door.confFlags) {
            std::memcpy(work, field, fieldBytes);
            // After a failed write the loop goes on, only to release the remaining fields.
            if (ok) ok = WriteAll(h, work, fieldBytes);
            Give(field);
            field = nullptr;
        }
    } else if (ok) {
        ok = Skip(h, 7 * int32_t(fieldBytes));
    }
    Give(work);

    uint16_t sizes[2] = {hdr.tpaSize1, hdr.tpaSize2};
    for (int i = 0; i < 2 && ok; ++i)
        if (door.tpaParts[i]) ok = WriteAll(h, door.tpaParts[i], sizes[i]);
    if (!ok) PrintLine("Error updating users.sys");
    DosClose(h);
}
