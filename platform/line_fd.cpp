// Emulated PC: a line over host descriptors (fd:N, and the base of stdio,
// socket and serial lines). Never blocks: descriptors are non-blocking.
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/cpu.h"
#include "platform/line.h"

namespace pc {
namespace {

bool IsSocket(int fd) {
    struct stat st;
    return fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

int MakeNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    return flags;
}

// errno values that mean the far side has gone.
bool Gone(int e) { return e == EIO || e == EPIPE || e == ECONNRESET || e == ENOTCONN ||
                          e == EBADF || e == ESHUTDOWN || e == ETIMEDOUT || e == EHOSTUNREACH ||
                          e == ENETUNREACH; }

}  // namespace

FdLine::FdLine(int readFd, int writeFd, bool ownFds)
    : readFd_(readFd), writeFd_(writeFd), ownFds_(ownFds),
      readSocket_(IsSocket(readFd)), writeSocket_(IsSocket(writeFd)),
      readTty_(readFd >= 0 && isatty(readFd)) {
    InstallCarrierSignals();
    savedReadFlags_ = MakeNonBlocking(readFd_);
    savedWriteFlags_ = writeFd_ == readFd_ ? savedReadFlags_ : MakeNonBlocking(writeFd_);
}

FdLine::~FdLine() { CloseFds(); }

void FdLine::CloseFds() {
    if (readFd_ < 0 && writeFd_ < 0) return;
    FlushFor(1000);   // held output first, as a device's close drains its queue
    if (ownFds_) {
        if (readFd_ >= 0) close(readFd_);
        if (writeFd_ >= 0 && writeFd_ != readFd_) close(writeFd_);
    } else {
        // Give inherited descriptors back in the mode we found them.
        if (readFd_ >= 0 && savedReadFlags_ >= 0) fcntl(readFd_, F_SETFL, savedReadFlags_);
        if (writeFd_ >= 0 && writeFd_ != readFd_ && savedWriteFlags_ >= 0)
            fcntl(writeFd_, F_SETFL, savedWriteFlags_);
    }
    readFd_ = writeFd_ = -1;
}

int64_t FdLine::NowNs() { return HostNowNs(); }

namespace {
LineIoCounts ioCounts;
}  // namespace

const LineIoCounts& LineIoCountsSoFar() { return ioCounts; }

bool FdLine::QuietNow(int64_t now) const {
    return quiet_ && now - quietAt_ < kQuietNs && wakesAtQuiet_ == LineWaitWakes();
}

void FdLine::NoteQuiet(int64_t now) {
    inputReady_ = false;
    quiet_ = true;
    quietAt_ = now;
    wakesAtQuiet_ = LineWaitWakes();
}

void FdLine::Look(int64_t now) {
    ++ioCounts.looks;
    struct pollfd p = {readFd_, short(POLLIN | POLLRDHUP), 0};
    if (poll(&p, 1, 0) <= 0) {
        NoteQuiet(now);
        return;
    }
    // Input, or its end (a read sees that too).
    inputReady_ = (p.revents & (POLLIN | POLLHUP | POLLERR | POLLRDHUP)) != 0;
    quiet_ = false;
    // A hang-up shows without reading; bytes that came before it are still
    // delivered first.
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) {
        int avail = 0;
        if ((p.revents & POLLNVAL) || ioctl(readFd_, FIONREAD, &avail) != 0 || avail <= 0)
            MarkLost();
    }
}

size_t FdLine::Read(uint8_t* buf, size_t max) {
    if (lost_ || readFd_ < 0 || max == 0) return 0;
    // The platform polls the line on every port access; the descriptor is
    // read only when a look found input or the last read got some, and
    // looked at again only a character time after it was found empty, so a
    // door sending at full speed spends no system call per access.
    if (!inputReady_) {
        int64_t now = NowNs();
        if (QuietNow(now)) return 0;
        Look(now);
        if (!inputReady_ || lost_) return 0;
    }
    ssize_t got = readSocket_ ? recv(readFd_, buf, max, MSG_DONTWAIT) : read(readFd_, buf, max);
    if (got > 0) {
        ++ioCounts.reads;
        quiet_ = false;
        return size_t(got);
    }
    inputReady_ = false;
    if (got == 0) {
        ++ioCounts.reads;
        // A terminal in non-canonical mode with VMIN 0 reads 0 bytes when it
        // is merely empty; only a hang-up there is the end of the line.
        if (readTty_) {
            struct pollfd p = {readFd_, POLLIN, 0};
            if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) MarkLost();
            return 0;
        }
        MarkLost();   // end of input
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        ++ioCounts.emptyReads;
        NoteQuiet(NowNs());   // empty and not at its end
    } else if (errno != EINTR) {
        ++ioCounts.emptyReads;
        if (Gone(errno)) MarkLost();
    }
    return 0;
}

size_t FdLine::Write(const uint8_t* data, size_t n) {
    // Once the caller has gone, bytes vanish as they would on a dead line.
    if (lost_ || writeFd_ < 0) return n;
    if (n == 0) return 0;
    // Small writes (a UART moves 16 bytes at a time) are gathered and written
    // together; when the host side is full, Write takes only what fits in the
    // held output, so a caller who reads nothing still stops the door.
    if (out_.size() >= kHeld) WriteHeld();
    size_t take = n < kHeld - out_.size() ? n : kHeld - out_.size();
    out_.append(reinterpret_cast<const char*>(data), take);
    if (out_.size() >= kFlushAt) WriteHeld();
    return take;
}

void FdLine::EndBurst() {
    if (out_.empty()) return;
    if (!GatheringLineOutput() || out_.size() >= kFlushAt || lost_ || writeFd_ < 0) {
        WriteHeld();
        return;
    }
    // Written once the door has added nothing since the last end of a burst
    // for one character time; the waits write it at once (Flush).
    NoteLineOutputHeld();
    int64_t now = NowNs();
    if (out_.size() != heldAtCheck_) {
        heldAtCheck_ = out_.size();
        checkAt_ = now;
        return;
    }
    if (now - checkAt_ >= kQuietNs) WriteHeld();
}

void FdLine::WriteHeld() {
    heldAtCheck_ = 0;
    if (out_.empty()) return;
    if (lost_ || writeFd_ < 0) {
        out_.clear();
        return;
    }
    size_t done = 0;
    while (done < out_.size()) {
        const char* p = out_.data() + done;
        size_t n = out_.size() - done;
        ssize_t put = writeSocket_ ? send(writeFd_, p, n, MSG_DONTWAIT | MSG_NOSIGNAL)
                                   : write(writeFd_, p, n);
        ++ioCounts.writes;
        if (put > 0) {
            ioCounts.bytesWritten += uint64_t(put);
            done += size_t(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            MarkLost();
            out_.clear();
            return;
        }
        break;   // the host side is full: the rest waits for the next flush
    }
    out_.erase(0, done);
}

void FdLine::FlushFor(int ms) {
    for (int waited = 0;; waited += 10) {
        WriteHeld();
        if (out_.empty() || lost_ || writeFd_ < 0 || waited >= ms) return;
        struct pollfd p = {writeFd_, POLLOUT, 0};
        poll(&p, 1, 10);
        HostClockMoved();
    }
}

int FdLine::ChildFd() {
    FlushFor(1000);   // the child's output must come after ours
    return lost_ ? -1 : readFd_;
}

bool FdLine::Carrier() {
    if (CarrierSignalled()) return false;
    if (lost_ || readFd_ < 0) return false;
    // Found empty within the last character time: it would have shown its end.
    int64_t now = NowNs();
    if (!QuietNow(now)) Look(now);
    return !lost_;
}

void FdLine::SetDtr(bool on) {
    bool was = dtr_;
    dtr_ = on;
    if (!was || on || lost_ || readFd_ < 0) return;
    FlushFor(1000);   // what the door sent before hanging up still reaches the caller
    if (readSocket_ || writeSocket_) {
        shutdown(readSocket_ ? readFd_ : writeFd_, SHUT_RDWR);   // hang up
    } else {
        HangUpDescriptors();
    }
    MarkLost();
}

// A pipe or terminal has no hang-up of its own: this process lets go of it
// (the descriptors then lead to /dev/null), so the far side sees the end of
// the line once nobody else holds it. A standard error on the same terminal
// goes with it.
void FdLine::HangUpDescriptors() {
    ReleaseHost();
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) return;
    struct stat line {};
    bool lineKnown = fstat(readFd_, &line) == 0 && S_ISCHR(line.st_mode);
    struct stat err {};
    if (lineKnown && isatty(2) && fstat(2, &err) == 0 && err.st_rdev == line.st_rdev) dup2(null, 2);
    dup2(null, readFd_);
    if (writeFd_ >= 0 && writeFd_ != readFd_) dup2(null, writeFd_);
    close(null);
}

std::unique_ptr<LineBackend> OpenFdLine(int fd, std::string& err) {
    if (fd < 0 || fcntl(fd, F_GETFD) < 0) {
        err = "descriptor " + std::to_string(fd) + " is not open";
        return nullptr;
    }
    return std::make_unique<FdLine>(fd, fd, false);
}

}  // namespace pc
