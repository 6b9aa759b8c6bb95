// Door kit: PCBOARD.DAT, the board's configuration.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/door_context.h"
#include "door/door_startup.h"
#include "door/pcboard_files.h"
#include "util/buf_file.h"
#include "util/numbers.h"
#include "util/strings.h"

namespace {

// The offset is kept in 16 bits and the capacity, the array's whole size, in 8, so a text member
// added here must be no longer than 255 bytes.
#define STR(line, member) {line, BoardLineKind::String, uint16_t(offsetof(BoardConfig, member)), \
                           uint8_t(sizeof(BoardConfig::member))}
// The capacity of 0 goes unused, as the kind alone fixes how many bytes are moved. The kind must
// therefore match the member's width: Int32 on a two-byte member would overwrite its neighbour.
#define VAL(line, kind, member) {line, BoardLineKind::kind, uint16_t(offsetof(BoardConfig, member)), 0}

// The kept lines in line order; every other line is read past.
const BoardLineSetting kKeptLines[] = {
    STR(1, version),
    STR(2, sysopName),
    VAL(4, Bool, sysopOwnName),
    STR(27, textPrefix),
    STR(29, usersFile),
    STR(30, callerLog),
    STR(31, confNamesFile),
    STR(35, tcanFile),
    STR(45, logoffScreen),
    STR(46, noLogoffScreen),
    STR(52, commPortText),
    VAL(53, Int32, bpsValue),
    VAL(57, Bool, noFlowControl),
    VAL(71, Bool, highAsciiAllowed),
    VAL(80, Bool, keepSnowCheck),
    VAL(81, Bool, expiredLevels),
    VAL(89, Int8, keyboardTimeout),
    VAL(90, Bool, multiNode),
    VAL(91, Int16, nodeNumber),
    VAL(92, Int8, busyFileSeconds),
    STR(94, boardName),
    STR(96, line96),
    VAL(108, Int16, highestConference),
    VAL(110, Int8, defaultColourAnsi),
    VAL(111, Int8, defaultBright),
    VAL(112, Bool, line112),
    STR(113, eventTime),
    VAL(116, Bool, line116),
    VAL(119, Int8, printerPort),
    VAL(156, SignedInt16, modemDelay),
    VAL(158, Int8, commIrq),
    VAL(159, Hex, commBase),
    VAL(167, Bool, sysopShellKey),
    VAL(168, Bool, logThroughDup),
    VAL(175, Bool, chainSharedIrq),
    STR(189, sysopIn),
    STR(190, sysopOut),
};

#undef STR
#undef VAL

char* Member(BoardConfig& b, const BoardLineSetting& s) { return reinterpret_cast<char*>(&b) + s.offset; }
const char* Member(const BoardConfig& b, const BoardLineSetting& s) {
    return reinterpret_cast<const char*>(&b) + s.offset;
}

// A member where the line table places it, copied byte for byte (the
// offset says nothing of alignment).
template <typename T>
T Load(const char* at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
template <typename T>
void Store(char* at, T v) {
    // The width written is that of T, which is why the callers cast each value to the member's
    // exact type first.
    std::memcpy(at, &v, sizeof v);
}

// The standard decimal conversion: leading blanks and a sign, digits up to
// the first other character; text without a number is 0.
long Decimal(const char* text) { return std::strtol(text, nullptr, 10); }

// Reads one line of at most kBoardLineMax characters into buf (2048 bytes);
// the rest of a longer line is dropped so that the numbering holds.
// False at the end of the file.
bool ReadBoardLine(BufFile& f, char* buf) {
    int r = BufReadLine(buf, kBoardLineMax + 1, &f);
    if (r < 0) {
        buf[0] = 0;
        return false;
    }
    // A piece that fills the buffer is taken as the start of a longer line, and reading goes on
    // until a piece comes back shorter. Otherwise the remainder would count as the next line and
    // shift every later setting.
    if (r == 1 && std::strlen(buf) == size_t(kBoardLineMax)) {
        char rest[kBoardLineMax + 1];
        int more;
        do {
            more = BufReadLine(rest, sizeof rest, &f);
        } while (more == 1 && std::strlen(rest) == size_t(kBoardLineMax));
    }
    // Bool lines are compared whole with "-1", so a trailing blank left here would turn a yes into
    // a no.
    TrimRight(buf);
    return true;
}

}  // namespace

const BoardLineSetting* BoardLineOf(int line) {
    for (const BoardLineSetting& s : kKeptLines)
        if (s.line == line) return &s;
    return nullptr;
}

// Empty text decodes to an empty string, false or 0; a line that is not in the table leaves b
// untouched.
void DecodeBoardLine(BoardConfig& b, int line, const char* text) {
    const BoardLineSetting* s = BoardLineOf(line);
    if (!s) return;
    char* at = Member(b, *s);
    switch (s->kind) {
    case BoardLineKind::String:
        // Leading dots are dropped, so "..AB" is kept as "AB"; encoding does not put them back.
        if (line == 96)
            while (*text == '.') ++text;
        CopyBounded(at, text, s->capacity);
        break;
    case BoardLineKind::Bool: Store(at, std::strcmp(text, "-1") == 0); break;
    // Values wrap to the member's width: 300 is stored as 44.
    case BoardLineKind::Int8: Store(at, uint8_t(Decimal(text))); break;
    case BoardLineKind::Int16:
    // Both kinds store the same bits and differ only when encoded: "-1" becomes FFFFh, which Int16
    // writes as 65535 and SignedInt16 as -1.
    case BoardLineKind::SignedInt16: Store(at, uint16_t(Decimal(text))); break;
    case BoardLineKind::Int32: Store(at, int32_t(uint32_t(Decimal(text)))); break;
    case BoardLineKind::Hex: Store(at, HexValue(text)); break;
    }
}

// The caller's buffer must hold 80 bytes for numbers and the largest string capacity in the table,
// since its size is not passed. An unkept line gives false and an empty out.
bool EncodeBoardLine(const BoardConfig& b, int line, char* out) {
    out[0] = 0;
    const BoardLineSetting* s = BoardLineOf(line);
    if (!s) return false;
    const char* at = Member(b, *s);
    switch (s->kind) {
    case BoardLineKind::String:
        CopyBounded(out, at, s->capacity);
        break;
    case BoardLineKind::Bool: std::strcpy(out, Load<bool>(at) ? "-1" : "0"); break;
    case BoardLineKind::Int8: std::snprintf(out, 80, "%u", unsigned(Load<uint8_t>(at))); break;
    case BoardLineKind::Int16: std::snprintf(out, 80, "%u", unsigned(Load<uint16_t>(at))); break;
    case BoardLineKind::SignedInt16: std::snprintf(out, 80, "%d", int(Load<int16_t>(at))); break;
    case BoardLineKind::Int32: std::snprintf(out, 80, "%ld", long(Load<int32_t>(at))); break;
    case BoardLineKind::Hex: std::snprintf(out, 80, "%X", unsigned(Load<uint16_t>(at))); break;
    }
    return true;
}

void ApplyCommPortRule(BoardConfig& b) {
    if (std::strncmp(b.commPortText, "COM1", 4) == 0) {
        b.commIrq = 4;
        b.commBase = 0x3F8;
    } else if (std::strncmp(b.commPortText, "COM2", 4) == 0) {
        b.commIrq = 3;
        b.commBase = 0x2F8;
    } else if (std::strncmp(b.commPortText, "PORT", 4) == 0) {
        b.commIrq = 0;
        b.commBase = 0;
    }
}

int LoadBoardConfig(const char* path, BoardConfig& b) {
    b = BoardConfig{};
    BufFile f{};
    if (BufOpen(path, kBufRead | kBufDenyNone, &f) < 0) return -1;
    char text[kBoardLineMax + 1];
    bool more = true;
    // All line numbers are visited even when the file ends early, so missing lines are decoded as
    // empty text.
    for (int line = 1; line <= kBoardLines; ++line) {
        if (more) more = ReadBoardLine(f, text);
        if (!more) text[0] = 0;
        DecodeBoardLine(b, line, text);
        if (line == 1 && !FindSub(b.version, "14.5")) {
            BufClose(&f);
            return -2;
        }
    }
    ApplyCommPortRule(b);
    BufClose(&f);
    return 0;
}

void ReadBoardConfig() {
    int r = LoadBoardConfig(door.pcbDatPath, door.board);
    if (r == -1) FatalExit("Unable to open PCBOARD.DAT");
    if (r == -2) FatalExit("Wrong version of PCBOARD.DAT file");
    // The node's number until PCBOARD.SYS names the caller's node.
    door.nodeNumber = door.board.nodeNumber;
}
