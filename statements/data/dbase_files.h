// Data and file statements: the dBASE III library.
// Data files (.DBF) and their index files (.NDX), named by DOS names without
// the extension. Knows nothing of scripts: the LUN statements are its user.
//
// Several nodes may use one pair at once. Locks are open file description
// locks on bytes far beyond the end of the files (4026531838 for the header
// of the data file and of the index, 4026531838 - N for record N), taken DBF
// before NDX with bounded retries; after each lock the record count and the
// index root are read again. Every change of the index runs under an odd
// update counter in the index header (bytes 8-11, zero in a fresh index),
// so an update cut short by a crash is seen by the next user and the index
// rebuilt from the data file through its key expression.
#pragma once
#include <cstdint>

constexpr int kDbFieldNameMax = 10;       // characters of a field name
constexpr int kDbFieldsMax = 128;         // fields of a data file (dBASE III)
constexpr int kDbKeyMax = 100;            // characters of an index key
constexpr int kDbExpressionMax = 220;     // characters of a key expression
constexpr int kDbPageBytes = 512;
constexpr int kDbDataHandles = 16;        // open data files at once
constexpr int kDbIndexHandles = 16;       // open index files at once
constexpr uint32_t kDbLockBase = 4026531838u;   // EFFFFFFEh

// Codes in dbError (the library's error variable).
constexpr int kDbOk = 0;
constexpr int kDbInexact = 2102;          // seek: the entry found has another key
constexpr int kDbNoFile = 1;              // cannot open or create the file
constexpr int kDbBusy = 2;                // another node held a lock too long
constexpr int kDbDamaged = 3;             // the file is not a sound dBASE III file
constexpr int kDbIoError = 4;             // a read or write failed
constexpr int kDbNoEntry = 5;             // no entry there (end of the index, key absent)
constexpr int kDbBadArgument = 6;         // bad handle, field list, key length
constexpr int kDbDuplicate = 7;           // add key: the key is there already

struct DbError {
    int code;
    char text[96];       // what went wrong, for a log line
};
extern DbError dbError;

// Settings; tests shorten the lock wait.
struct DbOptions {
    int lockWaitMs;      // emulated milliseconds to retry a lock before kDbBusy (default 3000)
    bool locking;        // take node locks (default on; off only for measuring their cost)
};
extern DbOptions dbOptions;

// One field of a data file as passed to DbCreateData.
struct DbFieldDef {
    char name[kDbFieldNameMax + 1];   // NUL-terminated, stored in upper case
    char type;                        // 'C' or 'N'
    uint8_t width;
    uint8_t decimals;
};

// One field of an open data file.
struct DbField {
    char name[kDbFieldNameMax + 1];
    char type;
    uint16_t offset;                  // 1-based offset in the record (0 is the deletion mark)
    uint8_t width;
    uint8_t decimals;
};

// What the caller reads of an open data file.
struct DbTableInfo {
    uint16_t recordLength;            // deletion mark included
    int16_t fieldCount;
    const DbField* fields;
    uint8_t* record;                  // the record buffer, recordLength bytes, deletion mark first
};

// Creating: a new empty file (an existing one is replaced). 0 or -1.
int DbCreateData(const char* name, int fieldCount, const DbFieldDef* fields);
// keyLength 1..100, keyType 'C'; flag 0 marks the index unique.
int DbCreateIndex(const char* name, int keyLength, char keyType, int flag, const char* expression);

// Opening: a handle or -1. An index is opened for its data file: its tree is
// walked, and an index found inconsistent (an update cut short, a tree that
// does not hold) is rebuilt from the data file with a caller-log line.
int16_t DbOpenData(const char* name);
int16_t DbOpenIndex(const char* name, int16_t data);
void DbCloseData(int16_t data);
void DbCloseIndex(int16_t index);

// Null for a handle that is not open.
const DbTableInfo* DbTable(int16_t data);
int DbKeyLength(int16_t index);      // -1 for a handle that is not open
// The field's 1-based offset in the record, -1 when there is none.
int DbFieldOffset(int16_t data, const char* fieldName);

// Records by number (1-based), through the record buffer. 0 or -1. Each
// takes the record's own lock only; WRITE and DELETE go through DbPut and
// DbRemove, which also hold the index so that readers see whole records.
int DbReadRecord(int16_t data, int32_t recno);
int DbWriteRecord(int16_t data, int32_t recno);
// Appends the record buffer as a new record: its number, or -1.
int32_t DbAppendRecord(int16_t data);
int DbMarkDeleted(int16_t data, int32_t recno);
int32_t DbRecordCount(int16_t data);  // -1 on failure

// Index entries. key holds DbKeyLength + 1 bytes; a shorter key text is
// blank-filled. Each returns the entry's record number with its key written
// back into key, or -1 (kDbNoEntry when there is no such entry).
// Seek: the first entry at or after key (dbError.code kDbInexact when its
// key is another). Next / Prev: the entry after / before key.
int32_t DbSeek(int16_t index, char* key);
int32_t DbFirst(int16_t index, char* key);
int32_t DbLast(int16_t index, char* key);
int32_t DbNext(int16_t index, char* key);
int32_t DbPrev(int16_t index, char* key);
int DbAddKey(int16_t index, const char* key, int32_t recno);
int DbDeleteKey(int16_t index, const char* key, int32_t recno);

// The operations the LUN statements use, each whole under the node locks.
enum class DbStep : uint8_t { AtOrAfter, First, Last, After, Before };
// Finds an entry and reads its record into the record buffer of the index's
// data file: its record number and key, or -1.
int32_t DbFetch(int16_t index, DbStep step, char* key);
// Writes the record buffer under key: over the record of the entry with
// exactly that key, or appended with the key added. The record number or -1.
int32_t DbPut(int16_t index, const char* key);
// Removes the entry with exactly key and marks its record deleted. 0, or -1
// (kDbNoEntry when no entry has the key).
int DbRemove(int16_t index, const char* key);

// Rebuilds the index from its data file through the key expression. 0 or -1.
int DbReindex(int16_t index);
// Walks the whole tree: page numbers, key counts, order, separators (the
// largest key of their left subtree), leaf depth, record numbers. The number
// of entries, or -1 with the fault in dbError.text.
int32_t DbCheckIndex(int16_t index);

// Upper case as the keys use it (ASCII letters only), n bytes in place.
void DbUpperKey(char* key, int n);

void ResetDbase();   // close everything, default options
