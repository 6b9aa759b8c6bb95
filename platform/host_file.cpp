// Emulated PC: files kept open on the host side by descriptor.
#include "platform/host_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/clock.h"

namespace pc {

int OpenHostFile(const std::string& host, bool create, bool& readOnly) {
    // O_CLOEXEC matters for the locks too: one taken through this descriptor lasts while any copy
    // of it is open, so a program started with exec would otherwise keep it held.
    int flags = O_RDWR | O_CLOEXEC | O_NOCTTY | (create ? O_CREAT : 0);
    int fd = open(host.c_str(), flags, 0666);
    readOnly = false;
    // Only a refusal to write leads to the second, read-only try; a missing file, or any failure
    // with create set, goes straight to -1.
    if (fd < 0 && !create && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        readOnly = true;
    }
    if (fd < 0) return -1;
    struct stat st;
    // Checked on the open descriptor rather than the path, so the answer is about the very file
    // that was opened.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return kHostNotAFile;
    }
    return fd;
}

void CloseHostFile(int fd) {
    if (fd >= 0) close(fd);
}

bool HostReadAt(int fd, uint64_t offset, void* buf, size_t n) {
    size_t done = 0;
    while (done < n) {
        // A short read goes on where it stopped: if 200 of 512 bytes come, the next call asks for
        // 312 at offset + 200. On false, buf may already be partly filled.
        ssize_t got = pread(fd, static_cast<uint8_t*>(buf) + done, n - done, off_t(offset + done));
        if (got > 0) done += size_t(got);
        else if (got < 0 && errno == EINTR) continue;
        else return false;
    }
    return true;
}

int HostWriteAt(int fd, uint64_t offset, const void* data, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t put = pwrite(fd, static_cast<const uint8_t*>(data) + done, n - done, off_t(offset + done));
        if (put > 0) done += size_t(put);
        else if (put < 0 && errno == EINTR) continue;
        else return put < 0 ? errno : -1;
    }
    return 0;
}

int64_t HostFileSize(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
}

bool HostTruncate(int fd, uint64_t size) { return ftruncate(fd, off_t(size)) == 0; }

namespace {

// 0 taken, 1 held by another, -1 locks not to be had here.
int TryLock(int fd, uint64_t offset, short type) {
    // Zeroing also clears l_pid, which the F_OFD_ commands require to be 0.
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = 1;
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
    // An interrupted call counts as held, so LockHostByte simply tries again.
    if (errno == EAGAIN || errno == EACCES || errno == EINTR) return 1;
    return -1;
}

}  // namespace

int LockHostByte(int fd, uint64_t offset, bool exclusive, int32_t waitMs) {
    short type = exclusive ? F_WRLCK : F_RDLCK;
    int r = TryLock(fd, offset, type);
    if (r <= 0) return r < 0 ? -1 : 0;
    int64_t deadline = EmulatedMillis() + waitMs;
    long sleepNs = 20000;   // a lock is held for one record's write: look again soon, then less often
    for (;;) {
        struct timespec ts = {0, sleepNs};
        nanosleep(&ts, nullptr);
        // Doubles from 20 µs up to 2.56 ms, then stays there.
        if (sleepNs < 2000000) sleepNs *= 2;
        r = TryLock(fd, offset, type);
        if (r <= 0) return r < 0 ? -1 : 0;
        // Tested after the try, so a lock freed during the last sleep is still taken, and waitMs 0
        // still gets a second try.
        if (EmulatedMillis() >= deadline) return 1;
    }
}

void UnlockHostByte(int fd, uint64_t offset) {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = 1;
    fcntl(fd, F_OFD_SETLK, &fl);
}

}  // namespace pc
