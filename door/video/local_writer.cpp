// Door kit: the local ANSI writer and direct screen writes.
// Interprets the control characters and the ANSI subset the door sends to
// callers, so the same bytes draw the same screen locally.
#include <cstring>

#include "door/video/local_video.h"
#include "platform/cpu.h"
#include "platform/memory.h"

// SGR parameters 0..47: attribute = (attribute AND mask) OR value.
const SgrEntry kSgrTable[kSgrEntries] = {
    {0x00, 0x07}, {0xFF, 0x08}, {0xFF, 0x00}, {0xFF, 0x00},   // 0 reset, 1 bright
    {0xF8, 0x01}, {0xFF, 0x80}, {0xFF, 0x00}, {0xF8, 0x70},   // 4 underline (blue), 5 blink, 7 reverse
    {0x88, 0x00}, {0xFF, 0x00}, {0xFF, 0x00}, {0xFF, 0x00},   // 8 concealed
    {0xFF, 0x00}, {0xFF, 0x00}, {0xFF, 0x00}, {0xFF, 0x00},
    {0xFF, 0x00}, {0xFF, 0x00}, {0xFF, 0x00}, {0xFF, 0x00},
    {0xFF, 0x00}, {0xFF, 0x00}, {0xFF, 0x00}, {0xFF, 0x00},
    {0xFF, 0x00}, {0xFF, 0x00}, {0xFF, 0x00}, {0xFF, 0x00},
    {0xFF, 0x00}, {0xFF, 0x00},
    {0xF8, 0x00}, {0xF8, 0x04}, {0xF8, 0x02}, {0xF8, 0x06},   // 30-37 foreground
    {0xF8, 0x01}, {0xF8, 0x05}, {0xF8, 0x03}, {0xF8, 0x07},
    {0xFF, 0x00}, {0xFF, 0x00},
    {0x8F, 0x00}, {0x8F, 0x40}, {0x8F, 0x20}, {0x8F, 0x60},   // 40-47 background
    {0x8F, 0x10}, {0x8F, 0x50}, {0x8F, 0x30}, {0x8F, 0x70},
};

namespace {

LocalWriter& w = localWriter;

bool OnRealScreen() { return w.target == pc::Memory() + video.screenAddress; }

// CGA: wait for horizontal retrace before touching text memory. Bounded, so a
// status port that never shows retrace only slows the writer down.
constexpr uint16_t kCgaStatusPort = 0x3DA;
constexpr uint8_t kCgaRetrace = 0x01;      // bit 0: the display is in a retrace
constexpr int kRetraceReads = 1000;

void WaitRetrace() {
    if (!video.biosAssist || !OnRealScreen()) return;
    for (int i = 0; i < kRetraceReads && !(pc::InPort(kCgaStatusPort) & kCgaRetrace); ++i) {}
}

// Rows of the screen the writer writes to: the text screen's own (at least
// 25), or 25 for the hidden copy.
int ScreenRows() {
    if (!OnRealScreen()) return kLocalMinRows;
    return video.screenRows < kLocalMinRows ? kLocalMinRows : video.screenRows;
}

uint8_t* Cell(int row, int col) { return w.target + w.rowOffset[row] + col * 2; }

void Store(int row, int col, uint8_t ch, uint8_t attribute) {
    WaitRetrace();
    uint8_t* cell = Cell(row, col);
    cell[0] = ch;
    cell[1] = attribute;
}

void BiosScrollUp(uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                  uint8_t right) {
    pc::Regs r;
    r.ax = uint16_t(0x0600 | lines);
    r.bx = uint16_t(attribute << 8);
    r.cx = uint16_t((top << 8) | left);
    r.dx = uint16_t((bottom << 8) | right);
    pc::Int86(0x10, r);
}

void Fill(int top, int left, int bottom, int right, uint8_t attribute) {
    if (video.biosAssist && OnRealScreen()) {
        BiosScrollUp(0, attribute, uint8_t(top), uint8_t(left), uint8_t(bottom), uint8_t(right));
        return;
    }
    for (int row = top; row <= bottom; ++row)
        for (int col = left; col <= right; ++col) {
            uint8_t* cell = Cell(row, col);
            cell[0] = ' ';
            cell[1] = attribute;
        }
}

// Rows 0..bottom up by one; the new last row is blank in 07h.
void ScrollUp() {
    if (video.biosAssist && OnRealScreen()) {
        BiosScrollUp(1, 0x07, 0, 0, w.bottomRow, kLocalLastColumn);
        return;
    }
    std::memmove(Cell(0, 0), Cell(1, 0), size_t(w.bottomRow) * kLocalRowBytes);
    for (int col = 0; col < kLocalColumns; ++col) {
        uint8_t* cell = Cell(w.bottomRow, col);
        cell[0] = ' ';
        cell[1] = 0x07;
    }
}

void LineFeed() {
    if (w.row < w.bottomRow) ++w.row;
    else ScrollUp();
}

void PutChar(uint8_t ch) {
    Store(w.row, w.col, ch, w.attribute);
    if (++w.col > kLocalLastColumn) {
        w.col = 0;
        LineFeed();
    }
}

// A byte LocalWrite prints as a glyph (not one it acts on, not the end).
bool Printable(uint8_t c) {
    return c != 0 && c != 0x07 && c != 0x08 && c != 0x09 && c != 0x0A && c != 0x0D && c != 0x1A &&
           c != 0x1B;
}

// Prints the run of glyphs at p and returns the position after it. Without
// the retrace wait each row's part is stored in one go, as PutChar would
// store it byte by byte.
const uint8_t* PutRun(const uint8_t* p) {
    if (video.biosAssist && OnRealScreen()) {
        while (Printable(*p)) PutChar(*p++);
        return p;
    }
    while (Printable(*p)) {
        if (w.col > kLocalLastColumn) {   // never left there; PutChar's way if it were
            PutChar(*p++);
            continue;
        }
        uint8_t* cell = Cell(w.row, w.col);
        int col = w.col;
        for (; col <= kLocalLastColumn && Printable(*p); ++col, cell += 2) {
            cell[0] = *p++;
            cell[1] = w.attribute;
        }
        if (col > kLocalLastColumn) {
            w.col = 0;
            LineFeed();
        } else {
            w.col = uint8_t(col);
        }
    }
    return p;
}

void ApplySgr(const int* params, int count, bool anyNumber) {
    if (!anyNumber) {
        w.attribute = 0x07;
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (params[i] < 0 || params[i] >= kSgrEntries) continue;
        const SgrEntry& e = kSgrTable[params[i]];
        w.attribute = uint8_t((w.attribute & e.mask) | e.value);
    }
}

constexpr int kMaxParams = 16;

// A control sequence at p (just after ESC "["). Returns the position after
// it, or null when it is not one the writer knows (the caller then prints
// from the "[" on).
const uint8_t* ControlSequence(const uint8_t* p) {
    int params[kMaxParams];
    bool given[kMaxParams];
    int count = 0;
    bool anyNumber = false;
    params[0] = 0;
    given[0] = false;
    for (;; ++p) {
        uint8_t c = *p;
        if (c >= '0' && c <= '9') {
            if (count < kMaxParams) {
                if (params[count] < 10000) params[count] = params[count] * 10 + (c - '0');
                given[count] = true;
            }
            anyNumber = true;
        } else if (c == ';') {
            if (count < kMaxParams) ++count;
            if (count < kMaxParams) {
                params[count] = 0;
                given[count] = false;
            }
        } else {
            break;
        }
    }
    int n = count < kMaxParams ? count + 1 : kMaxParams;
    uint8_t final = *p;
    // A missing number counts as 1 for moves; so does 0, as on the caller's
    // terminal, so a raw CSI 0 C in a script moves both screens alike.
    int first = given[0] && params[0] > 0 ? params[0] : 1;
    switch (final) {
        case 'A': w.row = uint8_t(first > w.row ? 0 : w.row - first); break;
        case 'B': w.row = uint8_t(w.row + first > w.bottomRow ? w.bottomRow : w.row + first); break;
        case 'C': w.col = uint8_t(w.col + first > kLocalLastColumn ? kLocalLastColumn : w.col + first); break;
        case 'D': w.col = uint8_t(first > w.col ? 0 : w.col - first); break;
        case 'H': case 'f': {
            int row = given[0] && params[0] > 0 ? params[0] : 1;
            int col = n > 1 && given[1] && params[1] > 0 ? params[1] : 1;
            if (row > w.bottomRow + 1) row = w.bottomRow + 1;
            if (col > kLocalColumns) col = kLocalColumns;
            w.row = uint8_t(row - 1);
            w.col = uint8_t(col - 1);
            break;
        }
        case 'J':
            if (n != 1 || !given[0] || params[0] != 2) return nullptr;
            Fill(0, 0, w.bottomRow, kLocalLastColumn, w.attribute);
            w.row = w.col = 0;
            break;
        case 'K': Fill(w.row, w.col, w.row, kLocalLastColumn, w.attribute); break;
        case 'm': ApplySgr(params, n, anyNumber); break;
        case 's': w.savedRow = w.row; w.savedCol = w.col; break;
        case 'u':
            w.row = w.savedRow > w.bottomRow ? w.bottomRow : w.savedRow;
            w.col = w.savedCol;
            break;
        case 'h': case 'l': case 'p': break;
        default: return nullptr;
    }
    return p + 1;
}

}  // namespace

void LocalWrite(const char* text) {
    if (text == nullptr) return;
    uint8_t startRow = w.row, startCol = w.col;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    while (*p) {
        uint8_t c = *p++;
        switch (c) {
            case 0x07:
                if (videoHooks.bell) videoHooks.bell();
                break;
            case 0x08:
                if (w.col > 0) --w.col;
                break;
            case 0x09:
                w.col = uint8_t((w.col / 8 + 1) * 8);
                if (w.col > kLocalLastColumn) {
                    w.col = 0;
                    LineFeed();
                }
                break;
            case 0x0A: LineFeed(); break;
            case 0x0D: w.col = 0; break;
            case 0x1A: break;
            case 0x1B:
                if (*p == '[') {
                    const uint8_t* next = ControlSequence(p + 1);
                    if (next != nullptr) p = next;
                }
                // Otherwise the ESC is dropped and what follows prints as text.
                break;
            default: p = PutRun(p - 1); break;
        }
    }
    if ((w.row != startRow || w.col != startCol) && !w.keepHardwareCursor) SetCursorPos(w.row, w.col);
}

void SetScreenRows(uint8_t n) {
    if (n < 1) n = 1;
    if (n > kLocalMinRows) n = kLocalMinRows;   // the writer window is at most 80 x 25 (also the hidden copy)
    w.bottomRow = uint8_t(n - 1);
    if (w.row > w.bottomRow) w.row = w.bottomRow;
    if (w.savedRow > w.bottomRow) w.savedRow = w.bottomRow;
}

uint8_t GetAttribute() { return w.attribute; }
void SetAttribute(uint8_t attribute) { w.attribute = attribute; }

void LocalGotoXY(uint8_t column, uint8_t row) {
    w.col = column > kLocalLastColumn ? kLocalLastColumn : column;
    w.row = row > w.bottomRow ? w.bottomRow : row;
    if (!w.keepHardwareCursor) SetCursorPos(w.row, w.col);
}

CursorPos LocalCursor() { return CursorPos{w.row, w.col}; }

// Status-line rows lie outside the writer's window, so only the screen's own
// size limits the place; text past column 79 is cut off.
void WriteAt(uint8_t column, uint8_t row, const char* text, uint8_t attribute) {
    if (text == nullptr || *text == 0) return;
    int rows = ScreenRows();
    if (row >= rows) return;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text);
    for (; *p && column < kLocalColumns; ++p, ++column) Store(row, column, *p, attribute);
}

void ClearLocalScreen(uint8_t attribute) {
    if (video.biosAssist && OnRealScreen()) {
        BiosScrollUp(0, attribute, 0, 0, video.clearLimit, kLocalLastColumn);
        return;
    }
    Fill(0, 0, ScreenRows() - 1, kLocalLastColumn, attribute);
}

void ClearArea(uint8_t top, uint8_t left, uint8_t bottom, uint8_t right, uint8_t attribute) {
    int rows = ScreenRows();
    if (bottom >= rows) bottom = uint8_t(rows - 1);
    if (right > kLocalLastColumn) right = kLocalLastColumn;
    if (top > bottom || left > right) return;
    Fill(top, left, bottom, right, attribute);
}
