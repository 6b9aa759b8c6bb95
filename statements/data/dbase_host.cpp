// Data and file statements: the dBASE III library's host I/O.
// Files are found through the platform's DOS names (drive letters, any
// letter case) and then read and written with pread/pwrite on descriptors
// of the library's own, since other nodes read the same bytes; node locks
// are open file description locks, which hold between processes and
// survive other descriptors of the file being closed.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/dos_names.h"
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
    int flags = O_RDWR | O_CLOEXEC | O_NOCTTY | (create ? O_CREAT : 0);
    int fd = open(dn.host.c_str(), flags, 0666);
    readOnly = false;
    if (fd < 0 && !create && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = open(dn.host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        readOnly = true;
    }
    if (fd < 0) return DbFail(kDbNoFile, "%.60s: %s", path.c_str(), strerror(errno));
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return DbFail(kDbNoFile, "%.60s: not a file", path.c_str());
    }
    host = dn.host;
    return fd;
}

bool ReadAt(int fd, uint64_t offset, void* buf, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t got = pread(fd, static_cast<uint8_t*>(buf) + done, n - done, off_t(offset + done));
        if (got > 0) done += size_t(got);
        else if (got < 0 && errno == EINTR) continue;
        else return false;
    }
    return true;
}

bool WriteAt(int fd, uint64_t offset, const void* data, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t put = pwrite(fd, static_cast<const uint8_t*>(data) + done, n - done, off_t(offset + done));
        if (put > 0) done += size_t(put);
        else if (put < 0 && errno == EINTR) continue;
        else return DbFail(kDbIoError, "write: %s", put < 0 ? strerror(errno) : "disk full") == 0;
    }
    return true;
}

int64_t HostSize(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
}

bool HostTruncate(int fd, uint64_t size) { return ftruncate(fd, off_t(size)) == 0; }

namespace {

// 0 taken, 1 held by another, -1 locks not to be had here.
int TryLock(int fd, uint32_t n, short type) {
    struct flock fl{};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(kDbLockBase - n);
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
    if (errno == EAGAIN || errno == EACCES) return 1;
    if (errno == EINTR) return 1;
    return -1;
}

}  // namespace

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
    short type = exclusive ? F_WRLCK : F_RDLCK;
    int r = TryLock(fd, n, type);
    if (r == 0) return true;
    if (r < 0) return NoLocksHere(host);
    int64_t deadline = pc::EmulatedMillis() + dbOptions.lockWaitMs;
    long sleepNs = 20000;
    for (;;) {
        struct timespec ts = {0, sleepNs};
        nanosleep(&ts, nullptr);
        if (sleepNs < 2000000) sleepNs *= 2;
        r = TryLock(fd, n, type);
        if (r == 0) return true;
        if (r < 0) return NoLocksHere(host);
        if (pc::EmulatedMillis() >= deadline) break;
    }
    DbFail(kDbBusy, "%s locked by another node", BaseName(host));
    DbNotice("%s", dbError.text);
    return false;
}

void UnlockByte(int fd, uint32_t n) {
    if (!dbOptions.locking) return;
    struct flock fl{};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(kDbLockBase - n);
    fl.l_len = 1;
    fcntl(fd, F_OFD_SETLK, &fl);
}

void DbUpperKey(char* key, int n) {
    for (int i = 0; i < n; ++i)
        if (key[i] >= 'a' && key[i] <= 'z') key[i] = char(key[i] - 'a' + 'A');
}
