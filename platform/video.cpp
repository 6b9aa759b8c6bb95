// Emulated PC: the colour video adapter (INT 10h, text memory, port 3DAh).
#include "platform/video.h"

#include <cstring>
#include "platform/console.h"
#include "platform/machine.h"
#include "platform/memory.h"

namespace pc {
namespace {

// Only the blink flag and the port read counter live here. Cursor, mode and row count are kept in
// the BIOS data area and read back on every call, so a program that pokes those bytes itself
// changes what the next call does.
AdapterState state;

constexpr uint32_t kBdaPageSize = 0x44C;      // bytes per page
constexpr uint32_t kBdaPageStart = 0x44E;
constexpr uint32_t kBdaActivePage = 0x462;
constexpr uint32_t kBdaCrtcPort = 0x463;
constexpr uint32_t kBdaModeControl = 0x465;  // CGA mode register copy; bit 5 = blink
constexpr uint32_t kBdaCharHeight = 0x485;
constexpr uint32_t kBdaEgaInfo = 0x487;
constexpr uint32_t kBdaEgaSwitches = 0x488;
constexpr uint32_t kTextRegion = 0x8000;     // B800:0000 to B800:7FFF
constexpr uint16_t kDefaultShape = 0x0607;

// CGA status register: bit 0 (display enable off / horizontal retrace) and
// bit 3 (vertical retrace) change on every read or every second read, so any
// "wait while set, then wait until set" loop ends within a few reads.
class CgaStatus : public PortDevice {
public:
    uint8_t In(uint16_t) override {
        // The count goes up before it is used, so after a reset the reads give 01h, 08h, 09h, 00h
        // and then repeat. The wrap at 65536 is a multiple of four and leaves the cycle intact.
        uint16_t n = ++state.statusReads;
        return uint8_t(((n & 1) ? 0x01 : 0x00) | ((n & 2) ? 0x08 : 0x00));
    }
    void Out(uint16_t, uint8_t) override {}
};
CgaStatus cgaStatus;

void PutCell(int row, int col, uint8_t ch, uint8_t attr, bool keepAttr) {
    uint8_t* cell = TextCell(row, col);
    // Positions outside the screen are dropped silently, which lets WriteRepeated pass a cursor
    // column it has not checked.
    if (!cell) return;
    cell[0] = ch;
    if (!keepAttr) cell[1] = attr;
}

void FillRow(int row, int left, int right, uint8_t attr) {
    for (int c = left; c <= right; ++c) PutCell(row, c, ' ', attr, false);
}

void CopyRow(int from, int to, int left, int right) {
    uint8_t* src = TextCell(from, left);
    uint8_t* dst = TextCell(to, left);
    // Only the left cell is checked, so right must already be clipped to the last column; a larger
    // value would run on into the next row.
    if (src && dst) std::memmove(dst, src, size_t(right - left + 1) * 2);
}

// INT 10h 06h (up) / 07h (down) on the window CH,CL - DH,DL.
void Scroll(bool up, int lines, uint8_t attr, int top, int left, int bottom, int right) {
    int rows = ScreenRows();
    if (bottom >= rows) bottom = rows - 1;
    if (right >= kScreenColumns) right = kScreenColumns - 1;
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    // With lines equal to the height the copy loops below do nothing and the fill covers the whole
    // window, which is how AL = 0 clears it.
    if (lines == 0 || lines >= height) lines = height;
    if (up) {
        // Going from the top down, each row is read before it is overwritten. For rows 0 to 24 and
        // 3 lines, rows 3-24 move to 0-21 and rows 22-24 are filled.
        for (int r = top; r + lines <= bottom; ++r) CopyRow(r + lines, r, left, right);
        for (int r = bottom - lines + 1; r <= bottom; ++r) FillRow(r, left, right, attr);
    } else {
        // Scrolling down must start at the bottom, or the first copies would overwrite rows still
        // to be moved.
        for (int r = bottom; r - lines >= top; --r) CopyRow(r - lines, r, left, right);
        for (int r = top; r < top + lines; ++r) FillRow(r, left, right, attr);
    }
}

void SetCursor(int row, int col) {
    // Column in the low byte, row in the high byte. Nothing is range-checked here, so readers of
    // the cursor have to cope with positions off the screen.
    PokeB(kBdaCursorPos, uint8_t(col));
    PokeB(kBdaCursorPos + 1, uint8_t(row));
}

// INT 10h 0Eh: one character at the cursor, with CR, LF, BS and BEL acting.
// attr < 0 keeps the cell's attribute (0Eh); 13h gives one.
void Teletype(uint8_t ch, int attr = -1) {
    int row, col;
    GetCursor(row, col);
    int rows = ScreenRows();
    // Function 02h stores any position, so an outside cursor is first pulled back to the last row
    // or column.
    if (row >= rows) row = rows - 1;
    if (col >= kScreenColumns) col = kScreenColumns - 1;
    switch (ch) {
        case 0x07:
            ConsoleBell();
            return;
        case 0x08:
            if (col > 0) --col;
            break;
        case 0x0A:
            ++row;
            break;
        case 0x0D:
            col = 0;
            break;
        default:
            // The default of -1 becomes FFh in the cast, but the last argument is then true and
            // PutCell ignores it.
            PutCell(row, col, ch, uint8_t(attr), attr < 0);
            if (++col >= kScreenColumns) {
                col = 0;
                ++row;
            }
            break;
    }
    // Only a line feed or a wrap after the last column gets here. Row was clamped before and grew
    // by at most one, so scrolling a single line is enough.
    if (row >= rows) {
        // The new line takes the attribute of the cell the cursor was on.
        const uint8_t* cell = TextCell(rows - 1, col);
        Scroll(true, 1, cell ? cell[1] : 0x07, 0, 0, rows - 1, kScreenColumns - 1);
        row = rows - 1;
    }
    SetCursor(row, col);
}

void WriteRepeated(uint8_t ch, uint8_t attr, uint16_t count, bool keepAttr) {
    int row, col;
    GetCursor(row, col);
    int rows = ScreenRows();
    // Control codes are stored as plain characters, the stored cursor stays put, and the run wraps
    // at the right edge but stops at the bottom without scrolling.
    for (uint32_t i = 0; i < count && row < rows; ++i) {
        PutCell(row, col, ch, attr, keepAttr);
        if (++col >= kScreenColumns) {
            col = 0;
            ++row;
        }
    }
}

// INT 10h 13h: AL bit 0 moves the cursor, bit 1 means the text is
// (character, attribute) pairs; otherwise BL is the attribute.
void WriteString(Regs& r) {
    const auto* text = static_cast<const uint8_t*>(r.ptr);
    if (!text) return;
    bool move = r.al() & 1, pairs = r.al() & 2;
    int saveRow, saveCol;
    GetCursor(saveRow, saveCol);
    SetCursor(r.dh(), r.dl());
    // CX counts characters, so the pair form reads 2 * CX bytes. Going through Teletype makes
    // control codes act and lets a long string scroll the screen.
    for (uint16_t i = 0; i < r.cx; ++i) {
        uint8_t ch = pairs ? text[2 * i] : text[i];
        uint8_t attr = pairs ? text[2 * i + 1] : r.bl();
        Teletype(ch, attr);
    }
    if (!move) SetCursor(saveRow, saveCol);
}

void SetMode(uint8_t al) {
    uint8_t mode = al & 0x7F;
    // Only 80-column text is modelled; other requests keep mode 3 text.
    if (mode != 2 && mode != 3 && mode != 7) mode = 3;
    // Mode 7 is reported as 3, while mode 2 keeps its number.
    PokeB(kBdaVideoMode, mode == 7 ? 3 : mode);
    PokeW(kBdaColumns, kScreenColumns);
    PokeB(kBdaRows, kMinScreenRows - 1);
    PokeW(kBdaPageSize, 0x1000);
    PokeW(kBdaPageStart, 0);
    PokeB(kBdaActivePage, 0);
    for (uint32_t i = 0; i < 16; ++i) PokeB(kBdaCursorPos + i, 0);
    PokeW(kBdaCursorShape, kDefaultShape);
    state.blink = true;
    PokeB(kBdaModeControl, 0x29);
    // Bit 7 of the request keeps the text: 83h resets cursor, rows and blink but leaves the cells
    // alone. The clear covers the full 32 KB, so screens taller than 25 rows start blank too.
    if (!(al & 0x80)) {
        uint8_t* mem = Memory() + kTextMemory;
        for (uint32_t i = 0; i < kTextRegion; i += 2) {
            mem[i] = ' ';
            mem[i + 1] = 0x07;
        }
    }
}

}  // namespace

const AdapterState& Video() { return state; }

int ScreenRows() {
    // The sum is an int, so a byte of 255 gives 256 and is cut to 60 instead of wrapping to 0; a
    // byte of 0 gives 25.
    int rows = PeekB(kBdaRows) + 1;
    if (rows < kMinScreenRows) rows = kMinScreenRows;
    if (rows > kMaxScreenRows) rows = kMaxScreenRows;
    return rows;
}

uint8_t* TextCell(int row, int column) {
    if (row < 0 || row >= ScreenRows() || column < 0 || column >= kScreenColumns) return nullptr;
    // Two bytes per cell make a row 160 bytes, so row 1, column 0 lies at B80A0h.
    return Memory() + kTextMemory + uint32_t(row * kScreenColumns + column) * 2;
}

void GetCursor(int& row, int& column) {
    column = PeekB(kBdaCursorPos);
    row = PeekB(kBdaCursorPos + 1);
}

bool CursorVisible() {
    uint16_t shape = PeekW(kBdaCursorShape);
    uint8_t start = uint8_t(shape >> 8), end = uint8_t(shape);
    // The default 0607h starts at 6 and ends at 7, so it shows; 2000h has bit 5 of the start line
    // set and hides the cursor.
    return !(start & 0x20) && (start & 0x1F) <= (end & 0x1F);
}

void VideoService(Regs& r) {
    switch (r.ah()) {
        case 0x00:
            SetMode(r.al());
            break;
        case 0x01:
            PokeW(kBdaCursorShape, r.cx);
            break;
        case 0x02:
            SetCursor(r.dh(), r.dl());
            break;
        case 0x03: {
            int row, col;
            GetCursor(row, col);
            r.dx = uint16_t((row << 8) | col);
            r.cx = PeekW(kBdaCursorShape);
            r.ax = 0;
            break;
        }
        case 0x05:
            PokeB(kBdaActivePage, r.al() & 7);
            break;
        case 0x06:
        case 0x07:
            Scroll(r.ah() == 0x06, r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
            break;
        case 0x08: {
            int row, col;
            GetCursor(row, col);
            const uint8_t* cell = TextCell(row, col);
            // A cursor outside the screen reads as a space with attribute 07h.
            r.ax = cell ? uint16_t((cell[1] << 8) | cell[0]) : 0x0720;
            break;
        }
        case 0x09:
        case 0x0A:
            WriteRepeated(r.al(), r.bl(), r.cx, r.ah() == 0x0A);
            break;
        case 0x0E:
            Teletype(r.al());
            break;
        case 0x0F:
            r.setAl(PeekB(kBdaVideoMode));
            r.setAh(uint8_t(PeekW(kBdaColumns)));
            r.setBh(PeekB(kBdaActivePage));
            break;
        case 0x10:
            if (r.al() == 0x03) {
                state.blink = r.bl() != 0;
                // The two values differ only in bit 5, the blink bit, so the BIOS copy stays in
                // step with state.blink.
                PokeB(kBdaModeControl, state.blink ? 0x29 : 0x09);
            }
            break;
        case 0x11:
            if (r.al() == 0x30) {
                r.cx = 16;
                r.setDl(uint8_t(ScreenRows() - 1));
            }
            break;
        case 0x12:
            if (r.bl() == 0x10) {
                r.setBh(0);       // colour
                r.setBl(3);       // 256K
                r.cx = 0x0009;    // no feature bits; switches: enhanced colour display
            }
            break;
        case 0x13:
            WriteString(r);
            break;
        case 0x1A:
            if (r.al() == 0x00) {
                r.setAl(0x1A);
                r.bx = 0x0008;    // active: colour VGA, no alternate
            } else if (r.al() == 0x01) {
                r.setAl(0x1A);
            }
            break;
        default:
            break;
    }
}

void ResetVideo() {
    state = AdapterState{};
    // Must follow the line above, which leaves blink false; SetMode turns it on. The bytes poked
    // below are not touched by SetMode, so they survive later mode changes.
    SetMode(0x03);
    PokeW(kBdaCrtcPort, 0x3D4);
    PokeB(kBdaCharHeight, 16);
    PokeB(kBdaEgaInfo, 0x60);
    PokeB(kBdaEgaSwitches, 0x09);
    MapPorts(0x3DA, 1, &cgaStatus);
    InstallService(0x10, VideoService);
}

}  // namespace pc
