// Shared utility library: buffered files for text lines and records.
#include "util/buf_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "util/dos_file.h"
#include "util/file_retry.h"

namespace {

constexpr uint16_t kMinBuffer = 64;
constexpr uint8_t kCtrlZ = 0x1A;

uint8_t* bufferTable[kMaxHandles];   // handles 1..20: the buffer of the BufFile owning it
uint32_t bufferLimit = 0;            // tests: larger buffers "cannot be had"

bool TableSlot(int16_t h) { return h >= 1 && h < kMaxHandles; }

uint8_t* AllocBuffer(uint16_t size) {
    if (bufferLimit && size > bufferLimit) return nullptr;
    return static_cast<uint8_t*>(std::malloc(size));
}

// Allocate `want` bytes, halving on shortage while the size stays above 64.
bool GiveBuffer(BufFile* f, uint16_t want) {
    uint16_t size = want < kMinBuffer ? kMinBuffer : want;
    for (;;) {
        f->buffer = AllocBuffer(size);
        if (f->buffer) break;
        if (size / 2 < kMinBuffer) break;
        size = uint16_t(size / 2);
    }
    if (!f->buffer) return false;
    f->size = size;
    if (TableSlot(f->handle)) bufferTable[f->handle] = f->buffer;
    return true;
}

bool Writable(const BufFile* f) {
    uint8_t a = f->flags & kBufAccessMask;
    return a == kBufWrite || a == kBufReadWrite;
}

// Write what is waiting; the buffer then starts at the new end.
int WriteWaiting(BufFile* f) {
    if (!(f->flags & kBufDirty)) return 0;
    int r = f->pos ? WriteRetry(f->handle, f->buffer, f->pos) : 0;
    if (r == 0) f->start += f->pos;
    f->pos = f->count = 0;
    f->flags &= uint8_t(~kBufDirty);
    return r;
}

// Forget buffered read data, putting DOS back at the logical position so
// nothing is skipped or written in the wrong place.
int DropReadData(BufFile* f) {
    if (f->flags & kBufDirty) return 0;
    if (f->count == 0 && f->pos == 0) return 0;
    uint32_t at = f->start + f->pos, got = 0;
    f->pos = f->count = 0;
    f->flags &= uint8_t(~kBufPendingLf);
    if (DosSeekPos(f->handle, int32_t(at), 0, &got) < 0) return -1;
    f->start = at;
    return 0;
}

// Empty the buffer either way (written out, or read data dropped).
int EmptyBuffer(BufFile* f) {
    return (f->flags & kBufDirty) ? WriteWaiting(f) : DropReadData(f);
}

// Read the next buffer full. 1 with data, 0 at end of file, -1 on error.
// `textMode` ends the data at a Ctrl-Z.
int Refill(BufFile* f, bool textMode) {
    if (f->flags & kBufDirty) {
        if (WriteWaiting(f) < 0) return -1;
    }
    if (f->flags & kBufEof) return 0;
    f->start += f->count;
    f->pos = f->count = 0;
    int got = ReadRetry(f->handle, f->buffer, f->size);
    if (got < 0) return -1;
    f->count = uint16_t(got);
    if (got < f->size) f->flags |= kBufEof;
    if (textMode) {
        const void* z = std::memchr(f->buffer, kCtrlZ, f->count);
        if (z) {
            // DOS stays at the end of the buffered data, so the logical
            // position (start + pos) and the file position agree.
            f->count = uint16_t(static_cast<const uint8_t*>(z) - f->buffer);
            f->flags |= kBufEof;
            uint32_t at = 0;
            if (DosSeekPos(f->handle, int32_t(f->start + f->count), 0, &at) < 0) return -1;
        }
    }
    return f->count ? 1 : 0;
}

}  // namespace

int BufOpen(const char* path, uint16_t flags, BufFile* f) {
    uint16_t mode = flags & 0x73;
    uint16_t access = flags & kBufAccessMask;
    int16_t h;
    if (flags & kBufDup) {
        h = DosDup(f->handle);
    } else if (flags & kBufAppend) {
        h = AppendRetry(path, mode);
    } else if (flags & kBufCreate) {
        h = CreateRetry(path, mode, 0);
    } else {
        h = DosOpen(path, mode);
        if (h < 0) {
            if (access != kBufRead && FindFirst(path) == kNoMatch)
                h = OpenCreateRetry(path, mode, 0);   // another node may create it meanwhile
            else
                h = OpenRetry(path, mode);
        }
    }
    if (h < 0) {
        *f = BufFile{};
        f->handle = -1;
        return -1;
    }
    uint32_t at = 0;
    if (DosSeekPos(h, 0, 1, &at) < 0) at = 0;
    *f = BufFile{};
    f->handle = h;
    f->start = at;
    if (!GiveBuffer(f, kBufDefaultSize)) {
        SetFileError(kErrNoBuffer, 3);
        DosClose(h);
        *f = BufFile{};
        f->handle = -1;
        return -1;
    }
    f->flags = uint8_t(access);
    return 0;
}

int BufClose(BufFile* f) {
    if (f->handle <= 0) return 0;
    int16_t h = f->handle;
    if (!TableSlot(h) || !bufferTable[h]) {
        *f = BufFile{};
        return 0;
    }
    int r = WriteWaiting(f);
    std::free(bufferTable[h]);
    bufferTable[h] = nullptr;
    DosClose(h);
    *f = BufFile{};
    return r;
}

int BufReadLine(char* buf, uint16_t bufsize, BufFile* f) {
    if (bufsize == 0) return -1;
    buf[0] = 0;
    if (bufsize < 2) return -1;   // no room for a single character: nothing could progress
    if (f->handle <= 0 || !f->buffer) return -1;
    uint16_t max = uint16_t(bufsize - 1);
    uint16_t len = 0;
    for (;;) {
        if (f->pos >= f->count || (f->flags & kBufDirty)) {
            int r = Refill(f, true);
            if (r < 0) return len ? 1 : -1;
            if (r == 0) {
                // End of file: a last piece without CR still counts.
                if (len) return 1;
                return -1;
            }
        }
        if ((f->flags & (kBufHostLines | kBufLinesDecided)) == kBufHostLines) {
            f->flags |= kBufLinesDecided;
            if (std::memchr(f->buffer + f->pos, '\r', size_t(f->count - f->pos))) f->flags &= uint8_t(~kBufHostLines);
        }
        // The second half of a CR LF that straddled two buffers.
        if (f->flags & kBufPendingLf) {
            f->flags &= uint8_t(~kBufPendingLf);
            if (f->buffer[f->pos] == '\n') {
                f->pos++;
                continue;
            }
        }
        const uint8_t* at = f->buffer + f->pos;
        uint16_t avail = uint16_t(f->count - f->pos);
        uint16_t room = uint16_t(max - len);
        // The line ends at the first CR (or, for host text, LF).
        auto* end = static_cast<const uint8_t*>(std::memchr(at, '\r', avail));
        if (f->flags & kBufHostLines) {
            const uint16_t scan = end ? uint16_t(end - at) : avail;
            if (const void* lf = std::memchr(at, '\n', scan)) end = static_cast<const uint8_t*>(lf);
        }
        if (end) {
            uint16_t n = uint16_t(end - at);
            if (n > room) {
                std::memcpy(buf + len, at, room);
                buf[max] = 0;
                f->pos = uint16_t(f->pos + room);
                return 1;
            }
            std::memcpy(buf + len, at, n);
            buf[len + n] = 0;
            f->pos = uint16_t(f->pos + n + 1);
            if (*end == '\r') {
                // A CR alone also ends the line; only an LF after it is skipped.
                if (f->pos < f->count) {
                    if (f->buffer[f->pos] == '\n') f->pos++;
                } else if (!(f->flags & kBufEof)) {
                    f->flags |= kBufPendingLf;
                }
            }
            return 0;
        }
        if (avail >= room) {
            std::memcpy(buf + len, at, room);
            buf[max] = 0;
            f->pos = uint16_t(f->pos + room);
            return 1;
        }
        std::memcpy(buf + len, at, avail);
        len = uint16_t(len + avail);
        buf[len] = 0;
        f->pos = f->count;
        if (f->flags & kBufEof) return 1;
    }
}

int BufRead(void* buf, uint16_t n, BufFile* f) {
    if (f->handle <= 0 || !f->buffer) return -1;
    uint8_t* out = static_cast<uint8_t*>(buf);
    uint16_t done = 0;
    while (done < n) {
        if (f->pos >= f->count || (f->flags & kBufDirty)) {
            if (Refill(f, false) <= 0) break;
        }
        uint16_t take = uint16_t(f->count - f->pos);
        if (take > n - done) take = uint16_t(n - done);
        std::memcpy(out + done, f->buffer + f->pos, take);
        f->pos = uint16_t(f->pos + take);
        done = uint16_t(done + take);
    }
    if (done == 0 && n > 0) return -1;
    return done;
}

int BufWrite(const void* data, uint16_t n, BufFile* f) {
    if (f->handle <= 0 || !f->buffer) return -1;
    if (!(f->flags & kBufDirty) && DropReadData(f) < 0) return -1;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    uint16_t done = 0;
    while (done < n) {
        uint16_t take = uint16_t(f->size - f->pos);
        if (take > n - done) take = uint16_t(n - done);
        std::memcpy(f->buffer + f->pos, in + done, take);
        f->pos = uint16_t(f->pos + take);
        f->flags |= kBufDirty;
        done = uint16_t(done + take);
        if (f->pos == f->size && WriteWaiting(f) < 0) return -1;
    }
    return 0;
}

int BufWriteString(const char* text, BufFile* f) {
    size_t n = std::strlen(text);
    if (n == 0) return 0;
    while (n > 0xFFFF) {
        if (BufWrite(text, 0xFFFF, f) < 0) return -1;
        text += 0xFFFF;
        n -= 0xFFFF;
    }
    return BufWrite(text, uint16_t(n), f);
}

int32_t BufSeek(BufFile* f, int32_t offset, int whence) {
    if (f->handle <= 0) return -1;
    if (Writable(f) && (f->flags & kBufDirty) && WriteWaiting(f) < 0) return -1;
    // Positions are unsigned 32-bit; the sums are made in 64 bits.
    const int64_t start = f->start;
    int64_t target = -1;
    if (whence == 0) {
        // From the start the offset is a position: unsigned, as DOS takes
        // CX:DX, so a position of 2 GiB or more that came back negative
        // seeks back to itself.
        const int64_t at = uint32_t(offset);
        if (at >= start && at < start + f->count) {
            f->pos = uint16_t(at - start);
            f->flags &= uint8_t(~(kBufEof | kBufPendingLf));
            return offset;
        }
        target = at;
    } else if (whence == 1) {
        int64_t here = start + f->pos;
        if (offset >= 0 && offset <= f->count - f->pos) {
            f->pos = uint16_t(f->pos + offset);
            if (offset) f->flags &= uint8_t(~kBufPendingLf);
            return int32_t(uint32_t(here + offset));
        }
        target = here + offset;
    }
    f->pos = f->count = 0;
    f->flags &= uint8_t(~kBufPendingLf);
    if (whence != 2 && (target < 0 || target > int64_t(UINT32_MAX))) {   // before the start, or past 4 GiB
        f->flags |= kBufEof;
        return -1;
    }
    uint32_t r = 0;
    int ok = whence == 2 ? DosSeekPos(f->handle, offset, 2, &r) : DosSeekPos(f->handle, int32_t(uint32_t(target)), 0, &r);
    if (ok < 0) {
        f->flags |= kBufEof;
        return -1;
    }
    f->flags &= uint8_t(~kBufEof);
    f->start = r;
    return int32_t(r);
}

int BufRewind(BufFile* f) {
    if (f->handle <= 0) return -1;
    int r = WriteWaiting(f);
    f->pos = f->count = 0;
    f->flags &= kBufAccessMask;
    int32_t at = DosSeek(f->handle, 0, 0);
    f->start = 0;
    fileError.code = 0;
    return (r < 0 || at != 0) ? -1 : 0;
}

int BufFlush(BufFile* f) {
    if (f->handle <= 0) return -1;
    int r = 0;
    if (Writable(f) && (f->flags & kBufDirty) && f->pos) {
        r = WriteWaiting(f);
        if (r == 0 && DosCommit(f->handle) < 0) r = -1;
    } else if (EmptyBuffer(f) < 0) {
        r = -1;
    }
    f->pos = f->count = 0;
    f->flags &= uint8_t(~(kBufDirty | kBufEof | kBufPendingLf));
    return r;
}

int BufSetSize(BufFile* f, uint16_t size) {
    if (f->handle <= 0) return -1;
    int r = BufFlush(f);
    int16_t h = f->handle;
    if (TableSlot(h) && bufferTable[h] == f->buffer) bufferTable[h] = nullptr;
    std::free(f->buffer);
    f->buffer = nullptr;
    f->size = 0;
    if (!GiveBuffer(f, size)) {
        // Nothing is left half open.
        SetFileError(kErrNoBuffer, 3);
        DosClose(h);
        *f = BufFile{};
        return -1;
    }
    return r < 0 ? -1 : 0;
}

void FreeFileBuffers() {
    for (auto& b : bufferTable) {
        std::free(b);
        b = nullptr;
    }
}

void SetFileBufferLimitForTest(uint32_t maxBytes) { bufferLimit = maxBytes; }

void ResetBufFiles() {
    FreeFileBuffers();
    bufferLimit = 0;
}
