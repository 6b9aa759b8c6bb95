// Data and file statements: dBASE III data files (.DBF).
// A 32-byte header (03h, date of last update, record count, header and
// record lengths), 32-byte field descriptors, 0Dh, then the records (a
// deletion byte and the fields without separators) and 1Ah at the end.
// The record count is written after each appended record, so a reader that
// trusts it never sees a record that is not all there.
#include <cstring>

#include "platform/clock.h"
#include "statements/data/dbase_internal.h"
#include "util/numbers.h"

namespace {

constexpr uint8_t kDbfVersion = 0x03;
constexpr uint8_t kHeaderEnd = 0x0D;
constexpr uint8_t kFileEnd = 0x1A;

void PutDate(uint8_t* p) {
    pc::DosDate d = pc::GetDate();
    // The year is kept in one byte as an offset from 1900, so 2026 is stored as 126.
    p[0] = uint8_t(d.year - 1900);
    p[1] = d.month;
    p[2] = d.day;
}

// Record numbers start at 1: with a header of 97 bytes and records of 20, record 3 starts at 97 +
// 2 x 20 = 137. The product is taken in 64 bits, so a large file does not wrap. Callers must
// refuse a number below 1 first.
uint64_t RecordOffset(const DbTableFile& t, int32_t recno) {
    return uint64_t(t.headerLength) + uint64_t(recno - 1) * t.recordLength;
}

// strchr also finds the terminating NUL of its list, so a zero type byte has to be refused
// separately.
bool ValidType(char type) { return strchr("CNDLMF", type) != nullptr && type; }

// The header and field list of a file just opened; false when damaged.
bool ReadHeader(DbTableFile& t) {
    uint8_t h[32];
    // DbDamaged returns -1, so comparing it with 0 records the error and yields false in one
    // expression.
    if (!ReadAt(t.fd, 0, h, 32)) return DbDamaged(t.damageLogged, t.host, "short header") == 0;
    if (h[0] != kDbfVersion && h[0] != 0x83) return DbDamaged(t.damageLogged, t.host, "not dBASE III") == 0;
    t.count = GetLe32(h + 4);
    t.headerLength = GetLe16(h + 8);
    t.recordLength = GetLe16(h + 10);
    // The smallest header is 32 bytes, one descriptor of 32 and the end byte; the smallest record
    // is the deletion mark and one character. The check also keeps the subtraction below from
    // going under zero.
    if (t.headerLength < 32 + 32 + 1 || t.recordLength < 2)
        return DbDamaged(t.damageLogged, t.host, "header lengths") == 0;
    std::vector<uint8_t> desc(t.headerLength - 32);
    if (!ReadAt(t.fd, 32, desc.data(), desc.size())) return DbDamaged(t.damageLogged, t.host, "short header") == 0;
    t.fieldCount = 0;
    // Fields start at offset 1, behind the deletion mark. Widths of 10 and 5 give offsets 1 and 11
    // and leave 16 here, which must equal the record length in the header.
    uint32_t offset = 1;
    size_t at = 0;
    for (;; at += 32) {
        if (at >= desc.size()) return DbDamaged(t.damageLogged, t.host, "no header end") == 0;
        if (desc[at] == kHeaderEnd) break;
        // A whole descriptor must lie in the buffer and a slot must be free before the bytes below
        // are read.
        if (at + 32 > desc.size() || t.fieldCount >= kDbFieldsMax)
            return DbDamaged(t.damageLogged, t.host, "field list") == 0;
        DbField& f = t.fields[t.fieldCount++];
        memset(f.name, 0, sizeof f.name);
        // At most ten characters are copied into the cleared array, so a name that fills all ten
        // still ends in NUL.
        for (size_t i = 0; i < kDbFieldNameMax && desc[at + i]; ++i) f.name[i] = char(desc[at + i]);
        f.type = char(desc[at + 11]);
        f.width = desc[at + 16];
        f.decimals = desc[at + 17];
        f.offset = uint16_t(offset);
        if (!f.name[0] || !ValidType(f.type) || f.width == 0)
            return DbDamaged(t.damageLogged, t.host, "field descriptor") == 0;
        offset += f.width;
    }
    if (t.fieldCount == 0) return DbDamaged(t.damageLogged, t.host, "no fields") == 0;
    if (offset != t.recordLength) return DbDamaged(t.damageLogged, t.host, "record length") == 0;
    return true;
}

}  // namespace

bool RefreshTable(DbTableFile& t) {
    uint8_t h[12];
    if (!ReadAt(t.fd, 0, h, 12)) return DbDamaged(t.damageLogged, t.host, "short header") == 0;
    // Record offsets and the record buffer rest on the lengths read at opening. If the file has
    // been replaced by one with another layout, going on would read and write at the wrong places.
    if (GetLe16(h + 8) != t.headerLength || GetLe16(h + 10) != t.recordLength)
        return DbDamaged(t.damageLogged, t.host, "header changed") == 0;
    uint32_t count = GetLe32(h + 4);
    // The file is measured again only when the count is not one seen to fit.
    if (count != t.verifiedCount) {
        int64_t size = HostSize(t.fd);
        // Only the records must fit, not the end mark: 5 records of 20 after a header of 97 need
        // 197 bytes. A failed size is caught before the cast would turn it into a huge number.
        if (size < 0 || uint64_t(size) < t.headerLength + uint64_t(count) * t.recordLength)
            return DbDamaged(t.damageLogged, t.host, "shorter than its count") == 0;
        t.verifiedCount = count;
    }
    // Set last, so a failed check leaves the former count in place.
    t.count = count;
    return true;
}

// The caller must hold the exclusive header lock and have refreshed the count, or two nodes could
// choose the same record number.
int32_t AppendLocked(DbTableFile& t) {
    if (t.readOnly) return DbFail(kDbIoError, "read-only file");
    if (t.count >= 0x7FFFFFF0u) return DbFail(kDbIoError, "file full");
    int32_t recno = int32_t(t.count + 1);
    std::vector<uint8_t> out(t.record.begin(), t.record.end());
    // The new record overwrites the old end mark, so a new one goes out behind it in the same
    // write.
    out.push_back(kFileEnd);
    if (!WriteAt(t.fd, RecordOffset(t, recno), out.data(), out.size())) return -1;
    uint8_t h[7];
    PutDate(h);
    PutLe32(h + 3, uint32_t(recno));
    // Date and count are neighbours (bytes 1-7) and go out together. If this write fails, the
    // count in memory is unchanged and the next append uses the same place again.
    if (!WriteAt(t.fd, 1, h, 7)) return -1;
    t.count = uint32_t(recno);
    t.verifiedCount = t.count;
    return recno;
}

// Takes the record's lock itself, unlike ReadRecordLocked, which leaves that to its caller. The
// count is not refreshed here, so a record appended by another node is refused unless the caller
// has read the count again.
bool WriteRecordLocked(DbTableFile& t, int32_t recno) {
    if (t.readOnly) return DbFail(kDbIoError, "read-only file") == 0;
    if (recno < 1 || uint32_t(recno) > t.count) return DbFail(kDbNoEntry, "no record %d", recno) == 0;
    if (!LockByte(t.fd, uint32_t(recno), true, t.host)) return false;
    bool ok = WriteAt(t.fd, RecordOffset(t, recno), t.record.data(), t.recordLength);
    UnlockByte(t.fd, uint32_t(recno));
    return ok;
}

bool ReadRecordLocked(DbTableFile& t, int32_t recno) {
    // Numbers below 1 skip the refresh, since no count could make them valid.
    if (recno >= 1 && uint32_t(recno) > t.count && !RefreshTable(t)) return false;
    if (recno < 1 || uint32_t(recno) > t.count) return DbFail(kDbNoEntry, "no record %d", recno) == 0;
    if (!ReadAt(t.fd, RecordOffset(t, recno), t.record.data(), t.recordLength))
        return DbDamaged(t.damageLogged, t.host, "short record") == 0;
    return true;
}

bool MarkDeletedLocked(DbTableFile& t, int32_t recno) {
    if (t.readOnly) return DbFail(kDbIoError, "read-only file") == 0;
    if (recno < 1 || uint32_t(recno) > t.count) return DbFail(kDbNoEntry, "no record %d", recno) == 0;
    if (!LockByte(t.fd, uint32_t(recno), true, t.host)) return false;
    // Only the deletion byte changes: the fields stay readable and the record keeps its number.
    uint8_t mark = '*';
    bool ok = WriteAt(t.fd, RecordOffset(t, recno), &mark, 1);
    UnlockByte(t.fd, uint32_t(recno));
    return ok;
}

namespace {

// The header's record count read again under a shared lock on its first byte.
bool RefreshShared(DbTableFile& t) {
    if (!LockByte(t.fd, 0, false, t.host)) return false;
    bool ok = RefreshTable(t);
    UnlockByte(t.fd, 0);
    return ok;
}

// A record number past the count last read may be one another node has
// appended since: the count is read again before the record is refused.
bool CountReaches(DbTableFile& t, int32_t recno) {
    // True does not mean that the record exists, only that no refresh failed. The function called
    // next tests the range again and reports kDbNoEntry.
    return recno < 1 || uint32_t(recno) <= t.count || RefreshShared(t);
}

}  // namespace

// The whole header is built and checked in memory before the file is opened, so bad arguments
// leave an existing file untouched.
int DbCreateData(const char* name, int fieldCount, const DbFieldDef* fields) {
    if (fieldCount < 1 || fieldCount > kDbFieldsMax) return DbFail(kDbBadArgument, "%d fields", fieldCount);
    std::vector<uint8_t> file(32 + 32 * size_t(fieldCount) + 1, 0);
    uint32_t recordLength = 1;
    for (int i = 0; i < fieldCount; ++i) {
        const DbFieldDef& f = fields[i];
        // The search stops after eleven characters, so a name without a NUL is refused instead of
        // being read past its array.
        size_t len = strnlen(f.name, kDbFieldNameMax + 1);
        if (len == 0 || len > size_t(kDbFieldNameMax)) return DbFail(kDbBadArgument, "field name");
        if ((f.type != 'C' && f.type != 'N') || f.width == 0 || (f.type == 'N' && f.decimals >= f.width))
            return DbFail(kDbBadArgument, "field %s", f.name);
        uint8_t* d = &file[32 + 32 * size_t(i)];
        memcpy(d, f.name, len);
        DbUpperKey(reinterpret_cast<char*>(d), int(len));
        d[11] = uint8_t(f.type);
        d[16] = f.width;
        d[17] = f.type == 'N' ? f.decimals : 0;
        recordLength += f.width;
    }
    if (recordLength > 0xFFFF) return DbFail(kDbBadArgument, "record too long");
    file[0] = kDbfVersion;
    PutDate(&file[1]);
    // Taken before the end mark is added, which is not part of the header: two fields give 32 + 64
    // + 1 = 97.
    PutLe16(&file[8], uint16_t(file.size()));
    PutLe16(&file[10], uint16_t(recordLength));
    file.back() = kHeaderEnd;
    file.push_back(kFileEnd);
    std::string host;
    bool readOnly;
    int fd = HostOpen(name, ".DBF", true, host, readOnly);
    if (fd < 0) return -1;
    // Replacing a file that another node has open: under its header lock.
    bool ok = LockByte(fd, 0, true, host);
    if (ok) {
        ok = HostTruncate(fd, 0) && WriteAt(fd, 0, file.data(), file.size());
        UnlockByte(fd, 0);
        // WriteAt records its own error, HostTruncate none.
        if (!ok && dbError.code != kDbIoError) DbFail(kDbIoError, "cannot write %s", name);
    }
    HostClose(fd);
    return ok ? 0 : -1;
}

int16_t DbOpenData(const char* name) {
    int16_t h = 0;
    while (h < kDbDataHandles && dbTables[h].open) ++h;
    if (h == kDbDataHandles) return int16_t(DbFail(kDbNoFile, "too many data files"));
    DbTableFile& t = dbTables[h];
    t = DbTableFile{};
    // No count has been checked yet, so RefreshTable measures the file.
    t.verifiedCount = ~0u;
    t.fd = HostOpen(name, ".DBF", false, t.host, t.readOnly);
    if (t.fd < 0) return -1;
    // The lock is exclusive for a writable file because the tail may be cut below; a read-only one
    // needs just a shared lock.
    bool ok = ReadHeader(t) && LockByte(t.fd, 0, !t.readOnly, t.host);
    if (ok) {
        ok = RefreshTable(t);
        // A record written by a writer that died before it counted it, or
        // junk after the end: cut so that the count and the file agree.
        uint64_t end = t.headerLength + uint64_t(t.count) * t.recordLength;
        int64_t size = HostSize(t.fd);
        // One byte past the records is the end mark. With records ending at 197, a size of 198 is
        // left alone and 218 is cut to 198, reported as 20 bytes. The header lock keeps an append
        // by DbAppendRecord from being taken for junk.
        if (ok && !t.readOnly && size > int64_t(end + 1)) {
            uint8_t eof = kFileEnd;
            if (WriteAt(t.fd, end, &eof, 1) && HostTruncate(t.fd, end + 1))
                DbNotice("%s: %lld bytes after the last record cut", t.host.substr(t.host.rfind('/') + 1).c_str(),
                         static_cast<long long>(size - int64_t(end + 1)));
        }
        UnlockByte(t.fd, 0);
    }
    if (!ok) {
        HostClose(t.fd);
        t = DbTableFile{};
        return -1;
    }
    t.record.assign(t.recordLength, ' ');
    // The info points into this slot and its buffer, so the buffer must not be resized while the
    // file is open.
    t.info = {t.recordLength, t.fieldCount, t.fields, t.record.data()};
    t.open = true;
    return h;
}

// Clearing the slot frees the record buffer; a record pointer obtained through DbTable must not be
// used afterwards.
void DbCloseData(int16_t data) {
    DbTableFile* t = TableOf(data);
    if (!t) return;
    HostClose(t->fd);
    *t = DbTableFile{};
}

const DbTableInfo* DbTable(int16_t data) {
    DbTableFile* t = TableOf(data);
    return t ? &t->info : nullptr;
}

// Letter case is ignored. A closed handle and an unknown field both give -1, and dbError is not
// set.
int DbFieldOffset(int16_t data, const char* fieldName) {
    DbTableFile* t = TableOf(data);
    if (!t) return -1;
    for (int i = 0; i < t->fieldCount; ++i)
        if (strcasecmp(t->fields[i].name, fieldName) == 0) return t->fields[i].offset;
    return -1;
}

int DbReadRecord(int16_t data, int32_t recno) {
    DbTableFile* t = TableOf(data);
    if (!t) return DbFail(kDbBadArgument, "data file not open");
    if (!LockByte(t->fd, uint32_t(recno), false, t->host)) return -1;
    bool ok = ReadRecordLocked(*t, recno);
    UnlockByte(t->fd, uint32_t(recno));
    return ok ? 0 : -1;
}

int DbWriteRecord(int16_t data, int32_t recno) {
    DbTableFile* t = TableOf(data);
    if (!t) return DbFail(kDbBadArgument, "data file not open");
    if (!CountReaches(*t, recno)) return -1;
    return WriteRecordLocked(*t, recno) ? 0 : -1;
}

int32_t DbAppendRecord(int16_t data) {
    DbTableFile* t = TableOf(data);
    if (!t) return DbFail(kDbBadArgument, "data file not open");
    if (!LockByte(t->fd, 0, true, t->host)) return -1;
    // Refresh and append share one hold of the header lock, so the number chosen is still free
    // when the record is written.
    int32_t recno = RefreshTable(*t) ? AppendLocked(*t) : -1;
    UnlockByte(t->fd, 0);
    return recno;
}

int DbMarkDeleted(int16_t data, int32_t recno) {
    DbTableFile* t = TableOf(data);
    if (!t) return DbFail(kDbBadArgument, "data file not open");
    if (!CountReaches(*t, recno)) return -1;
    return MarkDeletedLocked(*t, recno) ? 0 : -1;
}

int32_t DbRecordCount(int16_t data) {
    DbTableFile* t = TableOf(data);
    if (!t) return DbFail(kDbBadArgument, "data file not open");
    // Records marked deleted are counted too, since marking leaves the header's count alone.
    return RefreshShared(*t) ? int32_t(t->count) : -1;
}
