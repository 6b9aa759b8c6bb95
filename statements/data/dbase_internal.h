// Data and file statements: the dBASE III library's own records and host I/O.
// Shared by the data-file and index modules of the library only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "statements/data/dbase_files.h"

// An open data file.
struct DbTableFile {
    bool open;
    int fd;                           // host descriptor of our own (pread/pwrite, OFD locks)
    bool readOnly;
    std::string host;                 // host path, for log lines
    uint16_t headerLength;
    uint16_t recordLength;            // deletion mark included
    uint32_t count;                   // record count as last read under a lock
    uint32_t verifiedCount;           // a count the file was seen to hold (~0: none yet)
    int16_t fieldCount;
    DbField fields[kDbFieldsMax];
    std::vector<uint8_t> record;      // the record buffer
    DbTableInfo info;                 // what DbTable hands out
    bool damageLogged;                // one log line per open for a damaged file
};

// An open index file.
struct DbIndexFile {
    bool open;
    int fd;
    bool readOnly;
    std::string host;
    int16_t data;                     // the data file it indexes
    uint16_t keyLength;
    uint16_t entrySize;               // key length + 8, rounded up to 4
    uint16_t keysPerPage;             // most keys on one page
    uint8_t unique;
    char expression[kDbExpressionMax + 1];
    uint32_t root, pages, counter;    // header as last read under a lock
    // Pages read since the header last changed: page n at n * 512.
    std::vector<uint8_t> cache;
    std::vector<uint8_t> cached;      // 1 = cache holds page n
    bool damageLogged;
};

extern DbTableFile dbTables[kDbDataHandles];
extern DbIndexFile dbIndexes[kDbIndexHandles];

DbTableFile* TableOf(int16_t data);   // null unless open
DbIndexFile* IndexOf(int16_t index);

// Error variable and log lines.
int DbFail(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));   // -1
void DbNotice(const char* format, ...) __attribute__((format(printf, 1, 2)));           // caller log
// Damage: the error (kDbDamaged) and, once per open file, a log line.
int DbDamaged(bool& logged, const std::string& host, const char* what);

// Host files named by DOS names. ext is ".DBF" or ".NDX".
int HostOpen(const char* name, const char* ext, bool create, std::string& host, bool& readOnly);
bool ReadAt(int fd, uint64_t offset, void* buf, size_t n);           // all n bytes
bool WriteAt(int fd, uint64_t offset, const void* data, size_t n);
int64_t HostSize(int fd);                                            // -1 on failure
bool HostTruncate(int fd, uint64_t size);
void HostClose(int fd);

// Node locks on one byte at kDbLockBase - n (n = 0 for the header), retried
// with short sleeps for dbOptions.lockWaitMs. False (dbError kDbBusy) when
// another node held it throughout.
bool LockByte(int fd, uint32_t n, bool exclusive, const std::string& host);
void UnlockByte(int fd, uint32_t n);

// Data file under the caller's exclusive header lock: the record count read
// again and checked against the file; false when it lies (damaged).
bool RefreshTable(DbTableFile& t);
// Appends the record buffer under the caller's locks: record first, then the count.
int32_t AppendLocked(DbTableFile& t);
bool WriteRecordLocked(DbTableFile& t, int32_t recno);
bool ReadRecordLocked(DbTableFile& t, int32_t recno);
bool MarkDeletedLocked(DbTableFile& t, int32_t recno);
