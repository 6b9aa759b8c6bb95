// BBS statements: the message base writer.
#include "statements/bbs/message_base.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "statements/bbs/range_lock.h"
#include "util/dos_file.h"
#include "util/file_retry.h"
#include "util/numbers.h"
#include "tv_version.h"

const char kMsgTagLine[] = "\xe3\xfe\xfe\xfe via Tolvane v" TV_VERSION " \xfe\xfe\xfe\xe3";
// sizeof counts the closing NUL, hence the minus 1. The fixed bytes of the literal come to 23, so
// the build passes only while TV_VERSION is three characters long; a longer one needs
// kMsgTagLineBytes changed too, as AddMessageTag copies that many bytes.
static_assert(sizeof kMsgTagLine - 1 == kMsgTagLineBytes);

namespace {

constexpr uint8_t kAttrReadOnlyOrDir = 0x11;
constexpr int kIndexEntryBytes = 4;
// Above this an MBF real no longer holds the next number exactly.
constexpr int32_t kHighestNumberMax = (1 << 24) - 2;

// Header block offsets.
constexpr int kHdrStatus = 0, kHdrNumber = 1, kHdrReference = 5, kHdrBlocks = 9, kHdrDate = 10;
constexpr int kHdrTime = 18, kHdrTo = 23, kHdrDateNumber = 48, kHdrTime2 = 52, kHdrFrom = 58;
constexpr int kHdrSubject = 83, kHdrActive = 120;
// Base header (block 1) offsets.
constexpr int kBaseHighest = 0, kBaseLowest = 4, kBaseActive = 8;

// Stops at the NUL without writing it, so a short text keeps the spaces the block was filled with.
// A full 25-byte recipient at 23 runs right up to the date number at 48.
void PutText(uint8_t* p, const char* text, int n) {
    for (int i = 0; i < n && text[i]; ++i) p[i] = uint8_t(text[i]);
}

// Returns -1 in every case, so a caller can set the message and leave in one statement; a message
// too long for r.error is cut.
[[gnu::format(printf, 2, 3)]] int Fail(PostResult& r, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(r.error, sizeof r.error, format, args);
    va_end(args);
    return -1;
}

// The file can be read and written (it exists, is no directory, not read-only).
bool Writable(const char* path) {
    uint8_t a = FindFirst(path);
    return a != kNoMatch && !(a & kAttrReadOnlyOrDir);
}

bool ReadAt(int16_t h, int32_t at, uint8_t* buf, uint16_t n) {
    // A seek that lands elsewhere and a short read both count as failure, so buf is used only when
    // all n bytes arrived.
    return DosSeek(h, at, 0) == at && ReadRetry(h, buf, n) == n;
}
bool WriteAt(int16_t h, int32_t at, const uint8_t* data, uint16_t n) {
    return DosSeek(h, at, 0) == at && WriteRetry(h, data, n) == 0;
}

// Declared ahead of the early returns in PostMessage, so each of them gives back what was taken so
// far. The range is unlocked while the base handle is still open, and only if locked was set after
// the lock was won.
struct OpenBase {
    int16_t base = -1, index = -1;
    bool locked = false;
    ~OpenBase() {
        if (locked) UnlockRange(base, kMsgLockOffset, kMsgLockBytes);
        if (index > 0) DosClose(index);
        if (base > 0) DosClose(base);
    }
};

// Checks the base as read under the lock: what is wrong with it (the end of
// the message that names the base), or null.
const char* CheckBase(int32_t baseSize, int32_t highest, int32_t lowest) {
    if (baseSize < kMsgBlockBytes) return "its header block is missing.";
    if (baseSize % kMsgBlockBytes != 0) return "its size is not a multiple of 128 bytes.";
    // A lowest one above the highest is an empty base that keeps its numbering: highest 10 and
    // lowest 11 pass, and the next message becomes 11.
    if (highest < 0 || lowest < 0 || highest > kHighestNumberMax || lowest > highest + 1)
        return "its lowest and highest message numbers do not fit together.";
    return nullptr;
}

// Every number from the lowest to the highest has its entry in the index.
bool IndexCoversBase(int32_t indexSize, int32_t highest, int32_t lowest) {
    if (indexSize < 0) return false;
    // No messages, so even an empty index will do.
    if (highest <= 0 || highest < lowest) return true;
    return int64_t(indexSize) >= (int64_t(highest) - lowest + 1) * kIndexEntryBytes;
}

}  // namespace

void AddMessageLine(MessagePost& post, const char* line) {
    size_t n = std::strlen(line);
    post.text.insert(post.text.end(), line, line + n);
    post.text.push_back(kMsgLineEnd);
}

void AddMessageTag(MessagePost& post) {
    post.text.insert(post.text.end(), kMsgTagLine, kMsgTagLine + kMsgTagLineBytes);
}

uint32_t MessageBlocks(const MessagePost& post) {
    // Rounds the text up to whole blocks and adds the header: 300 bytes give 1 + 427 / 128 = 4
    // blocks, and no text gives 1.
    return 1 + uint32_t((post.text.size() + kMsgBlockBytes - 1) / kMsgBlockBytes);
}

void BuildMessageHeader(const MessagePost& post, int32_t number, uint8_t blocks, uint8_t* b) {
    // The fill comes first, because the fields below write only their own bytes and the gaps must
    // hold spaces.
    std::memset(b, ' ', kMsgBlockBytes);
    b[kHdrStatus] = uint8_t(post.status);
    LongToMbf(b + kHdrNumber, number);
    LongToMbf(b + kHdrReference, 0);
    b[kHdrBlocks] = blocks;
    PutText(b + kHdrDate, post.date, 8);
    PutText(b + kHdrTime, post.time, 5);
    PutText(b + kHdrTo, post.to, kMsgNameMax);
    // The date again as the number YYMMDD.
    const char* d = post.date;
    // Picks digits by position, so post.date must be a full MM-DD-YY: "03-15-97" gives 97 * 10000
    // + 3 * 100 + 15 = 970315.
    int32_t yymmdd = ((d[6] - '0') * 10 + (d[7] - '0')) * 10000 + ((d[0] - '0') * 10 + (d[1] - '0')) * 100 +
                     (d[3] - '0') * 10 + (d[4] - '0');
    LongToMbf(b + kHdrDateNumber, yymmdd);
    PutText(b + kHdrTime2, post.time, 5);
    PutText(b + kHdrFrom, post.from, kMsgNameMax);
    PutText(b + kHdrSubject, post.subject, kMsgNameMax);
    b[kHdrActive] = kMsgActive;
}

int PostMessage(const char* basePath, const MessagePost& post, int32_t lockWaitMs, PostResult& r) {
    r.number = 0;
    r.headerBlock = 0;
    r.error[0] = 0;
    uint32_t blocks = MessageBlocks(post);
    // Refused before a file is opened. The limit also keeps the later casts exact: 255 blocks are
    // 32640 bytes, which fits 16 bits, and the count fits 8.
    if (blocks > uint32_t(kMsgMaxBlocks)) return Fail(r, "Message too long for '%s' (more than 255 blocks).", basePath);
    char indexPath[80];
    std::snprintf(indexPath, sizeof indexPath, "%s.NDX", basePath);

    OpenBase f;
    if (!Writable(basePath)) return Fail(r, "Read/Write access not allowed for '%s'.", basePath);
    f.base = OpenRetry(basePath, kOpenReadWrite | kDenyNone);
    if (f.base < 0) return Fail(r, "opening '%s'.", basePath);
    if (!Writable(indexPath)) return Fail(r, "Read/Write access not allowed for '%s'.", indexPath);
    f.index = OpenRetry(indexPath, kOpenReadWrite | kDenyNone);
    if (f.index < 0) return Fail(r, "opening '%s'.", indexPath);
    if (LockRangeWaiting(f.base, kMsgLockOffset, kMsgLockBytes, lockWaitMs) != 0)
        return Fail(r, "can't LOCK '%s'.", basePath);
    f.locked = true;

    // Under the lock, everything another node may have changed is read now.
    int32_t baseSize = DosSeek(f.base, 0, 2);
    int32_t indexSize = DosSeek(f.index, 0, 2);
    uint8_t block1[kMsgBlockBytes];
    if (baseSize >= kMsgBlockBytes && !ReadAt(f.base, 0, block1, kMsgBlockBytes))
        return Fail(r, "reading '%s'.", basePath);
    // A base shorter than one block was not read into block1, so zeros stand in and CheckBase
    // reports the size.
    int32_t highest = baseSize >= kMsgBlockBytes ? MbfToLong(block1 + kBaseHighest) : 0;
    int32_t lowest = baseSize >= kMsgBlockBytes ? MbfToLong(block1 + kBaseLowest) : 0;
    int32_t active = baseSize >= kMsgBlockBytes ? MbfToLong(block1 + kBaseActive) : 0;
    if (const char* bad = CheckBase(baseSize, highest, lowest)) return Fail(r, "'%s' is not a message base: %s", basePath, bad);
    if (!IndexCoversBase(indexSize, highest, lowest))
        return Fail(r, "'%s' is shorter than the message numbers of its base imply.", indexPath);

    int32_t number = highest + 1;
    int32_t headerAt = baseSize;
    // The slot follows from the number: lowest 1 and highest 100 make this message 101, at byte
    // 400. CheckBase has ensured that lowest is at most number, so the offset is not negative.
    int32_t indexAt = (number - lowest) * kIndexEntryBytes;
    // Set before the writes, so a failed post can leave a number here; only a return of 0 makes it
    // valid.
    r.number = number;
    r.headerBlock = baseSize / kMsgBlockBytes + 1;

    // Header with a block count of 1, then the text blocks padded with spaces.
    std::vector<uint8_t> bytes(size_t(blocks) * kMsgBlockBytes, ' ');
    BuildMessageHeader(post, number, 1, bytes.data());
    std::memcpy(bytes.data() + kMsgBlockBytes, post.text.data(), post.text.size());
    if (!WriteAt(f.base, headerAt, bytes.data(), uint16_t(bytes.size()))) return Fail(r, "writing '%s'.", basePath);
    uint8_t entry[kIndexEntryBytes];
    LongToMbf(entry, r.headerBlock);
    if (!WriteAt(f.index, indexAt, entry, kIndexEntryBytes)) return Fail(r, "writing '%s'.", indexPath);
    // Only the count byte of the header is replaced, now that the text and the index entry are
    // written.
    uint8_t count = uint8_t(blocks);
    if (!WriteAt(f.base, headerAt + kHdrBlocks, &count, 1)) return Fail(r, "writing '%s'.", basePath);
    // block1 still holds the rest of the header as read under the lock, so the lowest number goes
    // back unchanged. If an earlier write failed, the highest number stays as it was, and the next
    // post takes the same number and index slot.
    LongToMbf(block1 + kBaseHighest, number);
    LongToMbf(block1 + kBaseActive, active + 1);
    if (!WriteAt(f.base, 0, block1, kMsgBlockBytes)) return Fail(r, "writing '%s'.", basePath);
    return 0;
}
