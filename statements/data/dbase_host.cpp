// Data and file statements: the dBASE III library's host I/O.
// Files are found through the platform's DOS names (drive letters, any
// letter case) and then read and written at offsets on descriptors of the
// library's own (platform/host_file.h), since other nodes read the same
// bytes; node locks are the platform's byte locks, which hold between
// processes and survive other descriptors of the file being closed.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/dos_names.h"
#include "platform/host_file.h"
#include "statements/data/dbase_internal.h"
#include "util/door_hooks.h"

DbError dbError;
DbOptions dbOptions = {3000, true};
DbTableFile dbTables[kDbDataHandles];
DbIndexFile dbIndexes[kDbIndexHandles];

DbTableFile* TableOf(int16_t data) {
    if (data < 0 || data >= kDbDataHandles || !dbTables[data].open) return nullptr;
    return &dbTables[data];
}

DbIndexFile* IndexOf(int16_t index) {
    if (index < 0 || index >= kDbIndexHandles || !dbIndexes[index].open) return nullptr;
    return &dbIndexes[index];
}

int DbFail(int code, const char* format, ...) {
    dbError.code = code;
    va_list ap;
    va_start(ap, format);
    vsnprintf(dbError.text, sizeof dbError.text, format, ap);
    va_end(ap);
    return -1;
}

void DbNotice(const char* format, ...) {
    char text[128];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    if (doorHooks.logEntry) doorHooks.logEntry(text);
}

namespace {

const char* BaseName(const std::string& host) {
    size_t slash = host.rfind('/');
    return host.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

}  // namespace

int DbDamaged(bool& logged, const std::string& host, const char* what) {
    DbFail(kDbDamaged, "%s damaged: %s", BaseName(host), what);
    if (!logged) DbNotice("%s", dbError.text);
    logged = true;
    return -1;
}

int HostOpen(const char* name, const char* ext, bool create, std::string& host, bool& readOnly) {
    if (strlen(name) + strlen(ext) > size_t(pc::kDosMaxPath)) return DbFail(kDbNoFile, "name too long");
    std::string path = std::string(name) + ext;
    pc::DosName dn;
    if (pc::ResolveDosName(path.c_str(), dn) != 0 || dn.device != pc::DosDevice::None)
        return DbFail(kDbNoFile, "%.60s: no such path", path.c_str());
    if (create ? !dn.dirExists : !dn.exists) return DbFail(kDbNoFile, "%.60s: not found", path.c_str());
    int fd = pc::OpenHostFile(dn.host, create, readOnly);
    if (fd == pc::kHostNotAFile) return DbFail(kDbNoFile, "%.60s: not a file", path.c_str());
    if (fd < 0) return DbFail(kDbNoFile, "%.60s: %s", path.c_str(), strerror(errno));
    host = dn.host;
    return fd;
}

bool ReadAt(int fd, uint64_t offset, void* buf, size_t n) { return pc::HostReadAt(fd, offset, buf, n); }

bool WriteAt(int fd, uint64_t offset, const void* data, size_t n) {
    int e = pc::HostWriteAt(fd, offset, data, n);
    if (e == 0) return true;
    return DbFail(kDbIoError, "write: %s", e > 0 ? strerror(e) : "disk full") == 0;
}

int64_t HostSize(int fd) { return pc::HostFileSize(fd); }

bool HostTruncate(int fd, uint64_t size) { return pc::HostTruncate(fd, size); }

void HostClose(int fd) { pc::CloseHostFile(fd); }

namespace {

// A lock the filesystem cannot give at all: no locks there (go on without),
// or a descriptor that cannot take this kind.
bool NoLocksHere(const std::string& host) {
    if (errno == ENOLCK || errno == EINVAL) return true;
    DbFail(kDbIoError, "%s: cannot lock: %s", BaseName(host), strerror(errno));
    return false;
}

}  // namespace

bool LockByte(int fd, uint32_t n, bool exclusive, const std::string& host) {
    if (!dbOptions.locking) return true;
    int r = pc::LockHostByte(fd, uint64_t(kDbLockBase - n), exclusive, dbOptions.lockWaitMs);
    if (r == 0) return true;
    if (r < 0) return NoLocksHere(host);
    DbFail(kDbBusy, "%s locked by another node", BaseName(host));
    DbNotice("%s", dbError.text);
    return false;
}

void UnlockByte(int fd, uint32_t n) {
    if (!dbOptions.locking) return;
    pc::UnlockHostByte(fd, uint64_t(kDbLockBase - n));
}

void DbUpperKey(char* key, int n) {
    for (int i = 0; i < n; ++i)
        if (key[i] >= 'a' && key[i] <= 'z') key[i] = char(key[i] - 'a' + 'A');
}
