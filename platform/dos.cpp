// Emulated PC: DOS files (INT 21h).
//
// Sharing modes and byte-range locks are open file description locks, so they
// hold between node processes and vanish with the process that held them.
// Each open takes one lock byte in the tag ranges it holds (access read,
// access write, deny read, deny write, compatibility, shared) far beyond any
// real file size, then looks whether another open holds a tag that excludes
// it. Taking before looking means two racing opens can both fail, never both
// succeed; the file layer retries sharing violations anyway.
#include "platform/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include <dirent.h>

#include "platform/clock.h"
#include "platform/dos_names.h"
#include "platform/exec.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/printer.h"

namespace pc {

namespace {

DosState dos{};

constexpr off_t kShareBase = off_t(1) << 62;
constexpr off_t kTagSpan = off_t(1) << 32;
enum ShareTag { kTagReadAccess, kTagWriteAccess, kTagDenyRead, kTagDenyWrite, kTagCompat, kTagShared,
                kTagCount };

constexpr int kCriticalRetries = 8;   // a handler that always answers Retry gets this many
constexpr int kAbortExitCode = 1;     // the program ends so when a critical error is answered Abort

// ---- errors ---------------------------------------------------------------

struct ErrorInfo { uint16_t code; uint8_t errClass, action, locus; };
constexpr ErrorInfo kErrorInfo[] = {
    {1, 7, 4, 1},   {2, 8, 3, 2},   {3, 8, 3, 2},   {4, 1, 4, 1},   {5, 3, 3, 2},
    {6, 7, 4, 1},   {8, 1, 4, 5},   {12, 7, 4, 1},  {15, 8, 3, 2},  {16, 3, 3, 2},
    {17, 13, 3, 2}, {18, 8, 3, 2},  {32, 10, 2, 2}, {33, 10, 2, 2}, {36, 1, 4, 1},
    {80, 12, 3, 2}, {82, 1, 4, 2},  {83, 13, 4, 1},
};

void Fail(Regs& r, uint16_t code, uint8_t locus = 0) {
    DosError e{code, 13, 4, 1};
    for (const auto& i : kErrorInfo)
        if (i.code == code) e = {code, i.errClass, i.action, i.locus};
    if (locus) e.locus = locus;
    dos.lastError = e;
    r.cf = true;
    r.ax = code;
}

void Ok(Regs& r) { r.cf = false; }

// Host errno to a DOS code; a missing directory on the way is 3, not 2.
uint16_t ErrnoCode(int e, const DosName* name = nullptr) {
    switch (e) {
    case ENOENT: return (name && !name->dirExists) ? 3 : 2;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return 3;
    case EMFILE: case ENFILE: return 4;
    case EACCES: case EPERM: case EISDIR: case ETXTBSY: case EBUSY: case ENOTEMPTY: return 5;
    case EBADF: return 6;
    case ENOMEM: return 8;
    case EEXIST: return 80;
    case EINVAL: return 1;
    case ENOLCK: return 36;
    case EXDEV: return 17;
    default: return 5;
    }
}

bool IsCritical(int e) { return e == EROFS || e == EIO; }
uint8_t CriticalCode(int e) { return e == EROFS ? 0x00 : 0x0C; }   // write protect, general failure

// Raises INT 24h through its vector as DOS does for a failing device. True
// when the handler asks for another try; false means fail the call with 83
// (a null vector, Fail, or Ignore, which these calls do not allow).
bool RetryAfterCritical(uint8_t code, bool write, bool charDevice, int drive, int attempt) {
    Vector v = GetVector(0x24);
    if (!v) return false;
    Regs c;
    uint8_t ah = 0x08 | 0x10 | (write ? 0x01 : 0x00);   // Fail and Retry allowed
    ah |= charDevice ? 0x80 : 0x06;                    // character device, or the data area of a disk
    c.ax = uint16_t((ah << 8) | (charDevice ? 0 : (drive & 0xFF)));
    c.di = code;
    v(c);
    switch (c.al()) {
    case 1: return attempt < kCriticalRetries;
    case 2: Exit(kAbortExitCode);
    default: return false;
    }
}

// Runs a host call until call() succeeds, again after EINTR, and passing
// EROFS and EIO through the critical-error handler. 0 when it succeeded,
// else the DOS code (83 when the handler does not ask for another try).
template <typename Call>
uint16_t RetryHostCall(Call call, int drive, const DosName* name = nullptr, bool write = true) {
    for (int attempt = 0;; attempt++) {
        if (call()) return 0;
        int e = errno;
        if (e == EINTR) continue;
        if (!IsCritical(e)) return ErrnoCode(e, name);
        if (!RetryAfterCritical(CriticalCode(e), write, false, drive, attempt)) return 83;
    }
}

// ---- host locks -----------------------------------------------------------

bool SetLock(int fd, short type, off_t start, off_t len) {
    struct flock fl{};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// True when another open file description (this process's or another's)
// holds a lock that meets the range.
bool OthersLock(int fd, off_t start, off_t len) {
    struct flock fl{};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

int AccessMode(int fd) { return fcntl(fd, F_GETFL) & O_ACCMODE; }
// A read lock needs a readable descriptor, a write lock a writable one.
short TagLockType(int fd) { return AccessMode(fd) == O_WRONLY ? F_WRLCK : F_RDLCK; }
short RangeLockType(int fd) { return AccessMode(fd) == O_RDONLY ? F_RDLCK : F_WRLCK; }

off_t TagStart(int tag) { return kShareBase + off_t(tag) * kTagSpan; }
void ReleaseSharing(int fd) { SetLock(fd, F_UNLCK, kShareBase, off_t(kTagCount) * kTagSpan); }

// Takes the sharing tags of a new open and checks them against every other
// open of the file. 0, or 32 on a conflict (the tags are then released).
// Compatibility-mode opens (every 3Ch create among them) go together with
// each other, from any process, and with no open in a sharing mode.
uint16_t TakeSharing(int fd, uint8_t access, uint8_t sharing) {
    bool reads = access != 1, writes = access != 0, compat = sharing == 0;
    bool denyRead = sharing == 1 || sharing == 3, denyWrite = sharing == 1 || sharing == 2;
    const bool hold[kTagCount] = {reads, writes, denyRead, denyWrite, compat, !compat};
    short type = TagLockType(fd);
    for (int t = 0; t < kTagCount; t++) {
        if (!hold[t]) continue;
        bool taken = false;
        for (int attempt = 0; attempt < 16 && !taken; attempt++) {
            uint32_t slot = uint32_t(getpid()) * 0x10000u + ++dos.shareSerial;
            if (SetLock(fd, type, TagStart(t) + off_t(slot), 1)) taken = true;
            else if (errno != EAGAIN && errno != EACCES) return 0;   // no locks on this filesystem
        }
        if (!taken) {
            ReleaseSharing(fd);
            return 32;
        }
    }
    auto others = [fd](int tag) { return OthersLock(fd, TagStart(tag), kTagSpan); };
    bool conflict = (reads && others(kTagDenyRead)) || (writes && others(kTagDenyWrite)) ||
                    (denyRead && others(kTagReadAccess)) || (denyWrite && others(kTagWriteAccess)) ||
                    (compat ? others(kTagShared) : others(kTagCompat));
    if (conflict) {
        ReleaseSharing(fd);
        return 32;
    }
    return 0;
}

// True when some open of the host file exists (any process).
bool OpenedElsewhere(const std::string& host) {
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) fd = open(host.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    bool held = OthersLock(fd, kShareBase, off_t(kTagCount) * kTagSpan);
    close(fd);
    return held;
}

// ---- handles --------------------------------------------------------------

DosOpenFile* Handle(uint16_t h) { return h < kDosHandles ? dos.handles[h] : nullptr; }

int FreeHandle() {
    for (int h = 0; h < kDosHandles; h++)
        if (!dos.handles[h]) return h;
    return -1;
}

void Release(DosOpenFile* f) {
    if (--f->refs > 0) return;
    if (f->kind == DosHandleKind::File && f->fd >= 0) close(f->fd);   // drops its locks too
    if (f->kind == DosHandleKind::Printer) PrinterEndJob(f->printer);
    delete f;
}

void CloseHandle(int h) {
    DosOpenFile* f = dos.handles[h];
    dos.handles[h] = nullptr;
    if (f) Release(f);
}

DosOpenFile* NewOpen(DosHandleKind kind, int fd, uint8_t access, uint8_t sharing) {
    auto* f = new DosOpenFile{};
    f->kind = kind;
    f->fd = fd;
    f->access = access;
    f->sharing = sharing;
    f->refs = 1;
    f->drive = 2;
    return f;
}

void Install(Regs& r, int h, DosOpenFile* f) {
    dos.handles[h] = f;
    r.ax = uint16_t(h);
    Ok(r);
}

DosOpenFile* OpenDevice(DosDevice d, uint8_t access) {
    switch (d) {
    case DosDevice::Con: return NewOpen(DosHandleKind::Console, 1, access, 4);
    case DosDevice::Lpt1: case DosDevice::Lpt2: case DosDevice::Lpt3: {
        DosOpenFile* f = NewOpen(DosHandleKind::Printer, -1, access, 4);
        f->printer = 1 + int(d) - int(DosDevice::Lpt1);
        return f;
    }
    default: return NewOpen(DosHandleKind::Nul, -1, access, 4);
    }
}

// Opens the host file, passing EROFS and EIO through the critical-error handler.
int OpenHost(const DosName& n, int flags, mode_t mode, bool write, uint16_t& err) {
    int fd = -1;
    err = RetryHostCall([&] { return (fd = open(n.host.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode)) >= 0; },
                        n.drive, &n, write);
    return fd;
}

bool IsDirFd(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- file calls -------------------------------------------------------------

// Host open flags of DOS access codes 0 (read), 1 (write), 2 (read/write).
constexpr int kAccessFlags[3] = {O_RDONLY, O_WRONLY, O_RDWR};

// The open and create calls' first step: the name at DS:DX resolved and a
// free handle for it; false, with the call's error set, when either fails.
bool NameAndHandle(Regs& r, DosName& n, int& h) {
    if (uint16_t err = ResolveDosName(static_cast<const char*>(r.ptr), n)) {
        Fail(r, err);
        return false;
    }
    h = FreeHandle();
    if (h < 0) {
        Fail(r, 4);
        return false;
    }
    return true;
}

void Open(Regs& r) {
    uint8_t access = r.al() & 0x07, sharing = (r.al() >> 4) & 0x07;
    if (access > 2 || sharing > 4) return Fail(r, 12);
    DosName n;
    int h = -1;
    if (!NameAndHandle(r, n, h)) return;
    if (n.device != DosDevice::None) return Install(r, h, OpenDevice(n.device, access));
    uint16_t err = 0;
    int fd = OpenHost(n, kAccessFlags[access], 0, access != 0, err);
    if (fd < 0) return Fail(r, err);
    struct stat st;
    // A directory is no file; a read-only file is not written even by a host
    // user (root) whom the host would let.
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (access != 0 && !(st.st_mode & 0222))) {
        close(fd);
        return Fail(r, 5);
    }
    if (uint16_t e = TakeSharing(fd, access, sharing)) {
        close(fd);
        return Fail(r, e);
    }
    DosOpenFile* f = NewOpen(DosHandleKind::File, fd, access, sharing);
    f->noInherit = r.al() & 0x80;
    f->drive = n.drive;
    f->hostPath = n.host;
    Install(r, h, f);
}

// 3Ch (create or truncate) and 5Bh (create new): read/write, compatibility mode.
void Create(Regs& r, bool mustBeNew) {
    uint8_t attributes = r.cl();
    if (attributes & (kAttrVolume | kAttrDirectory)) return Fail(r, 5);
    DosName n;
    int h = -1;
    if (!NameAndHandle(r, n, h)) return;
    if (n.device != DosDevice::None) return Install(r, h, OpenDevice(n.device, 2));
    if (n.exists && mustBeNew) return Fail(r, 80);
    struct stat st;
    if (n.exists && stat(n.host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & 0222))
        return Fail(r, 5);   // a read-only file is not truncated
    uint16_t err = 0;
    mode_t mode = (attributes & kAttrReadOnly) ? 0444 : 0666;
    int fd = OpenHost(n, O_RDWR | O_CREAT | (mustBeNew ? O_EXCL : 0), mode, true, err);
    if (fd < 0) return Fail(r, err);
    if (IsDirFd(fd)) {
        close(fd);
        return Fail(r, 5);
    }
    // Another open of the file refuses the compatibility-mode open, so a file
    // that another node has open is never truncated under it.
    if (uint16_t e = TakeSharing(fd, 2, 0)) {
        close(fd);
        return Fail(r, e);
    }
    if (uint16_t e = RetryHostCall([&] { return ftruncate(fd, 0) == 0; }, n.drive, &n)) {
        close(fd);
        return Fail(r, e);
    }
    DosOpenFile* f = NewOpen(DosHandleKind::File, fd, 2, 0);
    f->drive = n.drive;
    f->hostPath = n.host;
    Install(r, h, f);
}

// 6Ch extended open/create: BX open mode, CX attributes for a new file, DX
// action (low nibble if the file exists: 0 fail, 1 open, 2 replace; high
// nibble if it does not: 0 fail, 1 create). CX comes back 1 opened, 2
// created, 3 replaced. "Open, else create" is one host open without O_TRUNC,
// so a file another node has just created and written is never emptied.
void ExtendedOpen(Regs& r) {
    uint8_t mode = r.bl();
    uint8_t access = mode & 0x07, sharing = (mode >> 4) & 0x07;
    uint8_t ifExists = r.dx & 0x0F, ifMissing = (r.dx >> 4) & 0x0F;
    if (access > 2 || sharing > 4) return Fail(r, 12);
    if (ifExists > 2 || ifMissing > 1 || (r.dx & 0xFF00) || (ifExists == 0 && ifMissing == 0))
        return Fail(r, 1);
    uint8_t attributes = r.cl();
    if (attributes & (kAttrVolume | kAttrDirectory)) return Fail(r, 5);
    DosName n;
    int h = -1;
    if (!NameAndHandle(r, n, h)) return;
    if (n.device != DosDevice::None) {
        if (ifExists == 0) return Fail(r, 80);
        Install(r, h, OpenDevice(n.device, access));
        r.cx = 1;
        return;
    }
    const mode_t newMode = (attributes & kAttrReadOnly) ? 0444 : 0666;
    int fd = -1;
    bool created = false;
    uint16_t err = 0;
    // Exclusive create first, then a plain open: the host tells which it was,
    // and a file that vanishes between the two is created after all.
    for (int attempt = 0; fd < 0 && attempt < 8; attempt++) {
        if (ifMissing) {
            fd = OpenHost(n, kAccessFlags[access] | O_CREAT | O_EXCL, newMode, true, err);
            if (fd >= 0) {
                created = true;
                break;
            }
            if (err != 80) return Fail(r, err);
            if (ifExists == 0) return Fail(r, 80);
        }
        fd = OpenHost(n, kAccessFlags[access], 0, access != 0, err);
        if (fd < 0 && (err != 2 || !ifMissing)) return Fail(r, err);
    }
    if (fd < 0) return Fail(r, err ? err : 5);
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (!created && access != 0 && !(st.st_mode & 0222))) {
        close(fd);
        return Fail(r, 5);
    }
    if (uint16_t e = TakeSharing(fd, access, sharing)) {
        close(fd);
        return Fail(r, e);
    }
    bool replaced = false;
    if (!created && ifExists == 2) {
        if (access == 0) {
            close(fd);
            return Fail(r, 5);
        }
        if (uint16_t e = RetryHostCall([&] { return ftruncate(fd, 0) == 0; }, n.drive, &n)) {
            close(fd);
            return Fail(r, e);
        }
        replaced = true;
    }
    DosOpenFile* f = NewOpen(DosHandleKind::File, fd, access, sharing);
    f->noInherit = mode & 0x80;
    f->drive = n.drive;
    f->hostPath = n.host;
    Install(r, h, f);
    r.cx = created ? 2 : replaced ? 3 : 1;
}

void Close(Regs& r) {
    if (!Handle(r.bx)) return Fail(r, 6);
    CloseHandle(r.bx);
    Ok(r);
}

// A file read's or write's host transfer of n bytes, step(at) moving what
// is left from offset at: again after EINTR, a short count (the end of the
// file) ends it, EROFS and EIO go through the critical-error handler. A
// failure after some bytes, or a full disk on a write (DOS itself reports
// success), is a short transfer. The bytes moved, or minus the DOS code.
template <typename Step>
int32_t MoveBytes(const DosOpenFile* f, uint16_t n, bool writing, Step step) {
    size_t done = 0;
    for (int attempt = 0; done < n;) {
        ssize_t moved = step(done);
        if (moved > 0) {
            done += size_t(moved);
            continue;
        }
        if (moved == 0) break;
        int e = errno;
        if (e == EINTR) continue;
        if (done > 0 || (writing && (e == ENOSPC || e == EDQUOT || e == EFBIG))) break;
        if (!IsCritical(e)) return -int32_t(ErrnoCode(e));
        if (!RetryAfterCritical(CriticalCode(e), writing, false, f->drive, attempt++)) return -83;
    }
    return int32_t(done);
}

// Reads and writes of a range that another open has locked fail with 33 at
// once; DOS would raise a critical error first, but the file layer's handler
// answers Fail, and 33 is what it must see to retry a lock held by another
// node.
void Read(Regs& r) {
    DosOpenFile* f = Handle(r.bx);
    if (!f) return Fail(r, 6);
    if (f->access == 1) return Fail(r, 5);
    uint16_t n = r.cx;
    auto* buf = static_cast<uint8_t*>(r.ptr);
    if (n && !buf) return Fail(r, 5);
    if (n == 0 || f->kind == DosHandleKind::Nul || f->kind == DosHandleKind::Printer) {
        r.ax = 0;
        return Ok(r);
    }
    if (f->kind == DosHandleKind::Console) {
        ssize_t got;
        do got = read(0, buf, n);
        while (got < 0 && errno == EINTR);
        r.ax = uint16_t(got > 0 ? got : 0);
        return Ok(r);
    }
    off_t pos = lseek(f->fd, 0, SEEK_CUR);
    if (pos >= 0 && OthersLock(f->fd, pos, n)) return Fail(r, 33);
    int32_t done = MoveBytes(f, n, false, [&](size_t at) { return read(f->fd, buf + at, n - at); });
    if (done < 0) return Fail(r, uint16_t(-done));
    r.ax = uint16_t(done);
    Ok(r);
}

void WriteFile(Regs& r, DosOpenFile* f, const uint8_t* data, uint16_t n) {
    off_t pos = lseek(f->fd, 0, SEEK_CUR);
    if (n == 0) {
        // Writing nothing cuts (or extends) the file at the current position;
        // refused while another open has locked bytes at or after it.
        if (pos < 0) return Fail(r, 1);
        if (OthersLock(f->fd, pos, kShareBase - pos)) return Fail(r, 33);
        if (uint16_t e = RetryHostCall([&] { return ftruncate(f->fd, pos) == 0; }, f->drive)) return Fail(r, e);
        r.ax = 0;
        return Ok(r);
    }
    if (pos >= 0 && OthersLock(f->fd, pos, n)) return Fail(r, 33);
    // No DOS file grows past 4 GiB (no position could name its end): the
    // write is refused as a full disk is, nothing written.
    if (pos >= 0 && uint64_t(pos) + n > 0xFFFFFFFFull) {
        r.ax = 0;
        return Ok(r);
    }
    int32_t done = MoveBytes(f, n, true, [&](size_t at) { return write(f->fd, data + at, n - at); });
    if (done < 0) return Fail(r, uint16_t(-done));
    r.ax = uint16_t(done);
    Ok(r);
}

void Write(Regs& r) {
    DosOpenFile* f = Handle(r.bx);
    if (!f) return Fail(r, 6);
    if (f->access == 0) return Fail(r, 5);
    uint16_t n = r.cx;
    auto* data = static_cast<const uint8_t*>(r.ptr);
    if (n && !data) return Fail(r, 5);
    switch (f->kind) {
    case DosHandleKind::File: return WriteFile(r, f, data, n);
    case DosHandleKind::Nul: break;
    case DosHandleKind::Console: {
        size_t done = 0;
        while (done < n) {
            ssize_t put = write(f->fd, data + done, n - done);
            if (put > 0) done += size_t(put);
            else if (put < 0 && errno == EINTR) continue;
            else break;
        }
        r.ax = uint16_t(done);
        return Ok(r);
    }
    case DosHandleKind::Printer:
        for (int attempt = 0; n > 0; attempt++) {
            if (PrinterOutput(f->printer, data, n)) break;
            uint8_t code = (PrinterStatus(f->printer) & kLptPaperOut) ? 0x09 : 0x0A;   // out of paper, write fault
            if (!RetryAfterCritical(code, true, true, 0, attempt)) return Fail(r, 83, 4);
        }
        break;
    }
    r.ax = n;
    Ok(r);
}

void Seek(Regs& r) {
    DosOpenFile* f = Handle(r.bx);
    if (!f) return Fail(r, 6);
    uint8_t whence = r.al();
    if (whence > 2) return Fail(r, 1);
    if (f->kind != DosHandleKind::File) {
        r.ax = r.dx = 0;
        return Ok(r);
    }
    uint32_t raw = (uint32_t(r.cx) << 16) | r.dx;
    off_t offset = whence == 0 ? off_t(raw) : off_t(int32_t(raw));   // from the start unsigned, else signed
    off_t before = lseek(f->fd, 0, SEEK_CUR);
    off_t at = lseek(f->fd, offset, whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END);
    if (at < 0) return Fail(r, ErrnoCode(errno));
    if (at > off_t(0xFFFFFFFF)) {   // beyond what DX:AX can name
        lseek(f->fd, before, SEEK_SET);
        return Fail(r, 1);
    }
    r.dx = uint16_t(uint32_t(at) >> 16);
    r.ax = uint16_t(at);
    Ok(r);
}

void Dup(Regs& r) {
    DosOpenFile* f = Handle(r.bx);
    if (!f) return Fail(r, 6);
    int h = FreeHandle();
    if (h < 0) return Fail(r, 4);
    f->refs++;
    Install(r, h, f);
}

void ForceDup(Regs& r) {
    DosOpenFile* f = Handle(r.bx);
    if (!f || r.cx >= kDosHandles) return Fail(r, 6);
    if (r.cx != r.bx) {
        f->refs++;   // before the close, in case it drops the last other reference
        if (dos.handles[r.cx]) CloseHandle(r.cx);
        dos.handles[r.cx] = f;
    }
    Ok(r);
}

void Commit(Regs& r) {
    DosOpenFile* f = Handle(r.bx);
    if (!f) return Fail(r, 6);
    if (f->kind == DosHandleKind::File) {
        // A descriptor that cannot be synced (EINVAL) has nothing to write.
        if (uint16_t e = RetryHostCall([&] { return fsync(f->fd) == 0 || errno == EINVAL; }, f->drive))
            return Fail(r, e);
    }
    Ok(r);
}

void Delete(Regs& r) {
    DosName n;
    if (uint16_t err = ResolveDosName(static_cast<const char*>(r.ptr), n)) return Fail(r, err);
    if (n.device != DosDevice::None) return Fail(r, 5);
    struct stat st;
    if (!n.exists || stat(n.host.c_str(), &st) != 0) return Fail(r, n.dirExists ? 2 : 3);
    if (S_ISDIR(st.st_mode) || !(st.st_mode & 0222)) return Fail(r, 5);   // read-only files stay
    if (OpenedElsewhere(n.host)) return Fail(r, 32);
    if (uint16_t e = RetryHostCall([&] { return unlink(n.host.c_str()) == 0; }, n.drive, &n)) return Fail(r, e);
    Ok(r);
}

void Rename(Regs& r) {
    DosName from, to;
    if (uint16_t err = ResolveDosName(static_cast<const char*>(r.ptr), from)) return Fail(r, err);
    if (uint16_t err = ResolveDosName(static_cast<const char*>(r.ptr2), to)) return Fail(r, err);
    if (from.device != DosDevice::None || to.device != DosDevice::None) return Fail(r, 5);
    if (!from.exists) return Fail(r, from.dirExists ? 2 : 3);
    if (!to.dirExists) return Fail(r, 3);
    if (from.drive != to.drive) return Fail(r, 17);
    if (to.exists && to.host != from.host) return Fail(r, 5);
    if (OpenedElsewhere(from.host)) return Fail(r, 32);
    if (rename(from.host.c_str(), to.host.c_str()) != 0) return Fail(r, ErrnoCode(errno, &to));
    Ok(r);
}

uint8_t AttributesOf(const struct stat& st, const std::string& name) {
    uint8_t a = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
    if (!(st.st_mode & 0222)) a |= kAttrReadOnly;   // nobody may write it
    if (!name.empty() && name[0] == '.') a |= kAttrHidden;   // dot files are the host's hidden ones
    return a;
}

void Attributes(Regs& r) {
    DosName n;
    if (uint16_t err = ResolveDosName(static_cast<const char*>(r.ptr), n)) return Fail(r, err);
    struct stat st;
    if (!n.exists || stat(n.host.c_str(), &st) != 0) return Fail(r, n.dirExists ? 2 : 3);
    if (r.al() == 0) {
        r.cx = AttributesOf(st, n.last);
        return Ok(r);
    }
    if (r.al() != 1) return Fail(r, 1);
    if (r.cx & (kAttrVolume | kAttrDirectory)) return Fail(r, 5);
    mode_t mode = st.st_mode & 07777;
    mode = (r.cx & kAttrReadOnly) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    if (chmod(n.host.c_str(), mode) != 0) return Fail(r, ErrnoCode(errno, &n));
    Ok(r);
}

void MakeDir(Regs& r) {
    DosName n;
    if (uint16_t err = ResolveDosName(static_cast<const char*>(r.ptr), n)) return Fail(r, err);
    if (n.device != DosDevice::None || n.exists) return Fail(r, 5);
    if (!n.dirExists) return Fail(r, 3);
    if (mkdir(n.host.c_str(), 0777) != 0) return Fail(r, ErrnoCode(errno, &n));
    Ok(r);
}

void RemoveDir(Regs& r) {
    DosName n;
    if (uint16_t err = ResolveDosName(static_cast<const char*>(r.ptr), n)) return Fail(r, err);
    if (!n.exists) return Fail(r, 3);
    char cur[PATH_MAX];
    char real[PATH_MAX];
    if (getcwd(cur, sizeof cur) && realpath(n.host.c_str(), real) && std::strcmp(cur, real) == 0)
        return Fail(r, 16);
    if (rmdir(n.host.c_str()) != 0) return Fail(r, errno == ENOTDIR ? 3 : ErrnoCode(errno, &n));
    Ok(r);
}

// ---- find first / next ------------------------------------------------------

void PutW(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void PutMatch(uint8_t* dta, const struct stat& st, const std::string& name) {
    dta[kDtaAttribute] = AttributesOf(st, name);
    struct tm t{};
    time_t m = st.st_mtime;
    localtime_r(&m, &t);
    int year = t.tm_year + 1900;
    uint16_t time = 0, date = uint16_t((0 << 9) | (1 << 5) | 1);   // before 1980: 1-1-1980 0:00
    if (year >= 1980) {
        if (year > 2107) year = 2107;
        time = uint16_t((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
        date = uint16_t(((year - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
    }
    PutW(dta + kDtaTime, time);
    PutW(dta + kDtaDate, date);
    uint32_t size = S_ISDIR(st.st_mode) ? 0 : st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(st.st_size);
    for (int i = 0; i < 4; i++) dta[kDtaSize32 + i] = uint8_t(size >> (8 * i));
    std::memset(dta + kDtaName, 0, 13);
    for (size_t i = 0; i < name.size() && i < 12; i++) {
        char c = name[i];
        dta[kDtaName + i] = uint8_t((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
    }
}

bool AttributesWanted(uint8_t fileAttr, uint16_t wanted) {
    return (fileAttr & (kAttrHidden | kAttrSystem | kAttrDirectory) & ~wanted) == 0;
}

// Gives the next match of the search in the slot; false when none is left.
bool NextMatch(int slot, uint8_t* dta) {
    DosSearch& s = dos.searches[slot];
    while (s.next < s.names.size()) {
        const std::string& name = s.names[s.next++];
        struct stat st;
        if (stat(JoinHostPath(s.dir, name).c_str(), &st) != 0) continue;
        PutMatch(dta, st, name);
        return true;
    }
    return false;
}

constexpr uint8_t kSearchMark = 0xD5;

void FindFirst(Regs& r) {
    uint8_t* dta = r.ptr2 ? static_cast<uint8_t*>(r.ptr2) : dos.dta;
    DosName n;
    if (uint16_t err = ResolveDosName(static_cast<const char*>(r.ptr), n, true)) return Fail(r, err);
    if (!n.dirExists) return Fail(r, 3);
    bool wild = n.last.find_first_of("*?") != std::string::npos;
    uint16_t wanted = r.cx;
    if (n.last.empty() || n.device != DosDevice::None || (wanted & 0xFF) == kAttrVolume)
        return Fail(r, wild ? 18 : 2);   // no volume labels, devices are not files

    std::vector<std::string> found;
    if (wild) {
        if (DIR* d = opendir(n.hostDir.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string name = e->d_name;
                if (name == "." || name == ".." || name.size() > 12) continue;   // no 8.3 name to give
                if (!DosWildcardMatch(n.last.c_str(), name.c_str())) continue;
                struct stat st;
                if (stat(JoinHostPath(n.hostDir, name).c_str(), &st) == 0 &&
                    AttributesWanted(AttributesOf(st, name), wanted))
                    found.push_back(name);
            }
            closedir(d);
        }
        std::sort(found.begin(), found.end());
    } else {
        // An exact name is found whatever its length, so an existence test
        // never mistakes a long host name for a missing file.
        struct stat st;
        if (n.exists && stat(n.host.c_str(), &st) == 0 && AttributesWanted(AttributesOf(st, n.last), wanted))
            found.push_back(n.last);
    }
    if (found.empty()) return Fail(r, wild ? 18 : 2);

    int slot = dos.searchSerial % kDosSearches;
    uint16_t serial = ++dos.searchSerial;
    if (serial == 0) serial = ++dos.searchSerial;
    dos.searches[slot] = DosSearch{serial, n.hostDir, std::move(found), 0};
    std::memset(dta, 0, kDtaSize);
    dta[kDtaSearch] = kSearchMark;
    dta[kDtaSearch + 1] = uint8_t(slot);
    PutW(dta + kDtaSearch + 2, serial);
    if (!NextMatch(slot, dta)) return Fail(r, wild ? 18 : 2);
    Ok(r);
}

void FindNext(Regs& r) {
    uint8_t* dta = r.ptr2 ? static_cast<uint8_t*>(r.ptr2) : r.ptr ? static_cast<uint8_t*>(r.ptr) : dos.dta;
    int slot = dta[kDtaSearch + 1];
    uint16_t serial = uint16_t(dta[kDtaSearch + 2] | (dta[kDtaSearch + 3] << 8));
    if (dta[kDtaSearch] != kSearchMark || slot >= kDosSearches || serial == 0 ||
        dos.searches[slot].serial != serial || !NextMatch(slot, dta))
        return Fail(r, 18);
    Ok(r);
}

// ---- the rest ---------------------------------------------------------------

void Ioctl(Regs& r) {
    switch (r.al()) {
    case 0x00: {   // device information
        DosOpenFile* f = Handle(r.bx);
        if (!f) return Fail(r, 6);
        static const uint16_t kInfo[] = {0x0000, 0x80D3, 0x8084, 0xA0C0};   // file, CON, NUL, PRN
        r.dx = f->kind == DosHandleKind::File ? uint16_t(f->drive & 0x3F) : kInfo[int(f->kind)];
        r.ax = r.dx;
        return Ok(r);
    }
    case 0x01: {   // set device information: devices only
        DosOpenFile* f = Handle(r.bx);
        if (!f) return Fail(r, 6);
        if (f->kind == DosHandleKind::File) return Fail(r, 1);
        return Ok(r);
    }
    case 0x06: case 0x07:   // input / output status: ready
        if (!Handle(r.bx)) return Fail(r, 6);
        r.setAl(0xFF);
        return Ok(r);
    case 0x08:   // removable media: every drive is fixed
        if (DriveRoot(r.bl() ? r.bl() - 1 : CurrentDrive()).empty()) return Fail(r, 15);
        r.ax = 1;
        return Ok(r);
    case 0x09:   // drive remote: no
        if (DriveRoot(r.bl() ? r.bl() - 1 : CurrentDrive()).empty()) return Fail(r, 15);
        r.dx = 0;
        return Ok(r);
    case 0x0A:   // handle remote: no
        if (!Handle(r.bx)) return Fail(r, 6);
        r.dx = 0;
        return Ok(r);
    case 0x0B:   // sharing retry count: accepted
        return Ok(r);
    default: return Fail(r, 1);
    }
}

void BreakState(Regs& r) {
    switch (r.al()) {
    case 0x00: r.setDl(dos.breakCheck ? 1 : 0); break;
    case 0x01: dos.breakCheck = r.dl() != 0; break;
    case 0x02: {
        bool old = dos.breakCheck;
        dos.breakCheck = r.dl() != 0;
        r.setDl(old ? 1 : 0);
        break;
    }
    case 0x05: r.setDl(3); break;   // booted from C:
    case 0x06:                      // true version 6.22
        r.bx = 0x1606;
        r.dx = 0;
        break;
    default: r.setAl(0xFF); break;
    }
    Ok(r);
}

}  // namespace

DosFindData DecodeFindData(const uint8_t* dta) {
    DosFindData d{};
    d.attribute = dta[kDtaAttribute];
    d.time = uint16_t(dta[kDtaTime] | (dta[kDtaTime + 1] << 8));
    d.date = uint16_t(dta[kDtaDate] | (dta[kDtaDate + 1] << 8));
    d.size = uint32_t(dta[kDtaSize32]) | (uint32_t(dta[kDtaSize32 + 1]) << 8) |
             (uint32_t(dta[kDtaSize32 + 2]) << 16) | (uint32_t(dta[kDtaSize32 + 3]) << 24);
    std::memcpy(d.name, dta + kDtaName, 12);
    d.name[12] = 0;
    return d;
}

void DosService(Regs& r) {
    switch (r.ah()) {
    case 0x0E:   // select drive; AL = number of drive letters
        SelectDrive(r.dl());
        r.setAl(26);
        return Ok(r);
    case 0x19: r.setAl(uint8_t(CurrentDrive())); return Ok(r);
    case 0x1A: dos.dta = r.ptr ? static_cast<uint8_t*>(r.ptr) : dos.defaultDta; return Ok(r);
    case 0x2F: r.ptr = dos.dta; return Ok(r);
    case 0x2A: {
        DosDate d = GetDate();
        r.cx = d.year;
        r.setDh(d.month);
        r.setDl(d.day);
        r.setAl(d.weekday);
        return Ok(r);
    }
    case 0x2C: {
        DosTime t = GetTime();
        r.setCh(t.hour);
        r.setCl(t.minute);
        r.setDh(t.second);
        r.setDl(t.hundredths);
        return Ok(r);
    }
    // The door never sets the host's clock: both are refused as an invalid
    // date or time (which is also how plain DOS answers DESQview's probe).
    case 0x2B: case 0x2D: r.setAl(0xFF); return Ok(r);
    case 0x30:   // version 6.22, whatever AL asks
        r.ax = 0x1606;
        r.bx = 0xFF00;
        r.cx = 0;
        return Ok(r);
    case 0x33: return BreakState(r);
    case 0x34:
        r.es = kInDosSegment;
        r.bx = kInDosOffset;
        return Ok(r);
    case 0x39: return MakeDir(r);
    case 0x3A: return RemoveDir(r);
    case 0x3B: {
        uint16_t err = ChangeDir(static_cast<const char*>(r.ptr));
        return err ? Fail(r, err) : Ok(r);
    }
    case 0x3C: return Create(r, false);
    case 0x3D: return Open(r);
    case 0x3E: return Close(r);
    case 0x3F: return Read(r);
    case 0x40: return Write(r);
    case 0x41: return Delete(r);
    case 0x42: return Seek(r);
    case 0x43: return Attributes(r);
    case 0x44: return Ioctl(r);
    case 0x45: return Dup(r);
    case 0x46: return ForceDup(r);
    case 0x47: {
        if (!r.ptr) return Fail(r, 5);
        int drive = r.dl() ? r.dl() - 1 : CurrentDrive();
        uint16_t err = GetCurrentDir(drive, static_cast<char*>(r.ptr));
        return err ? Fail(r, err) : Ok(r);
    }
    case 0x4B: case 0x4D:
        ExecService(r);
        if (r.cf) Fail(r, r.ax);
        return;
    case 0x4C: Exit(r.al());
    case 0x4E: return FindFirst(r);
    case 0x4F: return FindNext(r);
    case 0x56: return Rename(r);
    case 0x59:
        r.ax = dos.lastError.code;
        r.setBh(dos.lastError.errClass);
        r.setBl(dos.lastError.action);
        r.setCh(dos.lastError.locus);
        return;
    case 0x5B: return Create(r, true);
    case 0x5C: {
        // A lock belongs to the open that made it (and its duplicates):
        // another open of the file, even in this process, is kept out as
        // another node would be.
        DosOpenFile* f = Handle(r.bx);
        if (!f) return Fail(r, 6);
        if (r.al() > 1 || f->kind != DosHandleKind::File) return Fail(r, 1);
        uint32_t offset = (uint32_t(r.cx) << 16) | r.dx;
        uint32_t length = (uint32_t(r.si) << 16) | r.di;
        if (length == 0) return Fail(r, 1);   // an empty range names nothing to lock
        auto& locks = f->locks;
        if (r.al() == 1) {
            auto it = std::find(locks.begin(), locks.end(), std::make_pair(offset, length));
            if (it == locks.end()) return Fail(r, 33);   // only a range locked as a whole unlocks
            SetLock(f->fd, F_UNLCK, offset, length);
            locks.erase(it);
            return Ok(r);
        }
        uint64_t end = uint64_t(offset) + length;
        for (const auto& [o, l] : locks)
            if (uint64_t(o) < end && uint64_t(offset) < uint64_t(o) + l) return Fail(r, 33);
        if (!SetLock(f->fd, RangeLockType(f->fd), offset, length))
            return Fail(r, (errno == EAGAIN || errno == EACCES) ? 33 : ErrnoCode(errno));
        if (OthersLock(f->fd, offset, length)) {
            SetLock(f->fd, F_UNLCK, offset, length);
            return Fail(r, 33);
        }
        locks.emplace_back(offset, length);
        return Ok(r);
    }
    case 0x68: case 0x6A: return Commit(r);
    case 0x6C: return ExtendedOpen(r);
    // No DoubleDOS here: plain DOS leaves AL at 0 for these.
    case 0xE4: case 0xEE: r.setAl(0); return Ok(r);
    default: return Fail(r, 1);
    }
}

int DosOpenHandles() {
    int n = 0;
    for (auto* f : dos.handles) n += f != nullptr;
    return n;
}

void ResetDos() {
    for (int h = 0; h < kDosHandles; h++) CloseHandle(h);
    dos.lastError = {};
    dos.breakCheck = false;
    for (auto& s : dos.searches) s = DosSearch{};
    std::memset(dos.defaultDta, 0, sizeof dos.defaultDta);
    dos.dta = dos.defaultDta;

    // Standard handles: stdin, stdout, stderr on the host's own; AUX has no
    // port behind it; PRN is LPT1.
    dos.handles[0] = NewOpen(DosHandleKind::Console, 1, 2, 4);
    dos.handles[1] = NewOpen(DosHandleKind::Console, 1, 2, 4);
    dos.handles[2] = NewOpen(DosHandleKind::Console, 2, 2, 4);
    dos.handles[3] = NewOpen(DosHandleKind::Nul, -1, 2, 4);
    dos.handles[4] = NewOpen(DosHandleKind::Printer, -1, 2, 4);
    dos.handles[4]->printer = 1;

    for (int i = 0; i <= 24; i++) PokeB(Linear(kInDosSegment, uint16_t(kInDosOffset - 24 + i)), 0);
    ResetDosNames();
    InstallService(0x21, DosService);
}

}  // namespace pc
