// Text windows: adapter detection and direct output into text memory.
#include <cstring>

#include "pagemill/text_windows.h"
#include "platform/cpu.h"
#include "platform/memory.h"
#include "util/tracked_memory.h"

// Finds out what display is present and reads and writes its text memory directly, using the BIOS
// for mode, cursor and blink control. InitScreen fills the shared screen state once; the size,
// address and snow flag it stores steer all later output. Text, attributes and fills go through
// CellAt, which turns a row and column into a memory address and rejects positions off the screen.
// A saved screen carries its own size and cursor, so it can be put back later.
ScreenState screen;

namespace {

constexpr uint16_t kCgaStatusPort = 0x3DA;
constexpr int kSavedHeader = 10;   // rows, columns, cursor shape, cursor row and column

// VGA and MCGA report their display code; EGA answers the EGA information
// call; otherwise the equipment word tells a monochrome card (MDA or
// Hercules, which are treated alike) from a CGA.
int DetectAdapter() {
    pc::Regs r;
    r.ax = 0x1A00;
    pc::Int86(0x10, r);
    // AL comes back as 0x1A only where the BIOS knows this call; otherwise the next test decides.
    if (r.al() == 0x1A && r.bl() != 0) return r.bl() == 1 ? 1 : r.bl();
    pc::Regs e;
    e.ax = 0x1200;
    e.bx = 0x0010;
    pc::Int86(0x10, e);
    // An EGA BIOS replaces the 0x10 in BL and gives 0 for colour or 1 for mono in BH, hence code 4
    // or 5.
    if (e.bl() != 0x10) return e.bh() + 4;
    // Both video bits set, as in 0x30, mean a monochrome card.
    return ((pc::PeekW(pc::kBdaEquipment) >> 4) & 3) == 3 ? 1 : 2;
}

// With the snow flag each write waits, interrupts off, for horizontal
// retrace; once vertical retrace is seen, a rest of at most `limit` cells
// is written without waiting.
class RetraceWait {
public:
    RetraceWait(int cells, int limit) : left_(cells), limit_(limit) {}
    void BeforeWrite() {
        if (screen.snow && !free_) {
            pc::Disable();
            uint8_t status;
            while (!((status = pc::InPort(kCgaStatusPort)) & 0x01)) {
            }
            pc::Enable();
            // Vertical retrace lasts long enough for a short remainder, so waiting stops only if
            // left_ is within the limit.
            if ((status & 0x08) && left_ <= limit_) free_ = true;
        }
        left_--;
    }

private:
    int left_, limit_;
    bool free_ = false;
};

}  // namespace

// Rows and columns count from 1 and a cell takes two bytes, character then attribute. On 80
// columns, row 2, column 3 lies at (80 + 2) * 2 = 164. Callers must handle null for positions off
// the screen.
uint8_t* CellAt(int row, int col) {
    if (row < 1 || col < 1 || row > screen.rows || col > screen.columns) return nullptr;
    return pc::Memory() + screen.videoAddress + uint32_t(((row - 1) * screen.columns + (col - 1)) * 2);
}

int InitScreen() {
    if (screen.initialised) return screen.adapter;
    pc::Regs r;
    r.ax = 0x0F00;
    pc::Int86(0x10, r);
    screen.videoMode = r.al() & 0x7F;
    screen.columns = r.ah() ? r.ah() : 80;
    screen.activePage = r.bh();
    screen.adapter = DetectAdapter();
    // The BIOS stores the last row's number, so 24 means 25 rows; adapters up to code 2 are taken
    // as 25 without asking.
    screen.rows = screen.adapter <= 2 ? 25 : pc::PeekB(pc::kBdaRows) + 1;
    if (screen.rows < 25) screen.rows = 25;
    screen.videoAddress = screen.videoMode == 7 ? pc::kMonoMemory : pc::kTextMemory;
    // The model byte 0xFD marks a PCjr, which is left out of the snow handling.
    bool pcJr = pc::PeekB(0xFFFFE) == 0xFD;
    screen.snow = screen.adapter == 2 && screen.videoMode <= 3 && !pcJr;
    bool mono = screen.adapter == 1 || screen.videoMode == 7;
    screen.normalCursor = mono ? 0x0B0C : 0x0607;
    screen.insertCursor = mono ? 0x060C : 0x0307;
    screen.hiddenCursor = kCursorHidden;
    screen.initialised = true;
    // The tracked memory's clean-up must run after the windows are closed.
    RegisterTrackedCleanup();
    pc::AtExit(CloseAllWindows);
    return screen.adapter;
}

void BlinkOff() {
    InitScreen();
    if (screen.adapter < 2) return;
    pc::Regs r;
    r.ax = 0x1003;
    r.bx = 0;
    pc::Int86(0x10, r);
}

void PutText(int row, int col, const char* text, int n, int attr) {
    RetraceWait wait(n, attr < 0 ? 128 : 144);
    for (int i = 0; i < n; i++) {
        uint8_t* cell = CellAt(row, col + i);
        // Text running past the right edge is cut there and does not wrap to the next row.
        if (!cell) return;
        wait.BeforeWrite();
        cell[0] = uint8_t(text[i]);
        // A negative attr keeps the colours already on the screen.
        if (attr >= 0) cell[1] = uint8_t(attr);
    }
}

void PutAttr(int row, int col, int n, uint8_t attr) {
    RetraceWait wait(n, 144);
    for (int i = 0; i < n; i++) {
        uint8_t* cell = CellAt(row, col + i);
        if (!cell) return;
        wait.BeforeWrite();
        cell[1] = attr;
    }
}

void FillArea(int row, int col, int rows, int cols, uint8_t attr, uint8_t ch) {
    InitScreen();
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++)
            if (uint8_t* cell = CellAt(row + r, col + c)) {
                cell[0] = ch;
                cell[1] = attr;
            }
}

void SetCursor(int row, int col) {
    pc::Regs r;
    r.ax = 0x0200;
    r.bx = uint16_t(screen.activePage << 8);
    // Row and column go to the BIOS as they are, counted from 0, unlike those of CellAt.
    r.dx = uint16_t((row << 8) | (col & 0xFF));
    pc::Int86(0x10, r);
}

void SetCursorShape(uint16_t shape) {
    pc::Regs r;
    r.ax = 0x0100;
    r.cx = shape;
    pc::Int86(0x10, r);
}

CursorState GetCursorState() {
    pc::Regs r;
    r.ax = 0x0300;
    r.bx = uint16_t(screen.activePage << 8);
    pc::Int86(0x10, r);
    return CursorState{r.cx, r.dh(), r.dl()};
}

uint8_t* SaveWholeScreen() {
    InitScreen();
    // For 25 rows of 80 columns this is 4000 bytes, plus 10 for the header.
    uint32_t bytes = uint32_t(screen.rows * screen.columns * 2);
    auto* saved = static_cast<uint8_t*>(TrackedFarAlloc(bytes + kSavedHeader, 0));
    if (!saved) return nullptr;
    CursorState c = GetCursorState();
    uint16_t header[5] = {uint16_t(screen.rows), uint16_t(screen.columns), c.shape, c.row, c.col};
    for (int i = 0; i < 5; i++) {
        saved[2 * i] = uint8_t(header[i]);
        saved[2 * i + 1] = uint8_t(header[i] >> 8);
    }
    std::memcpy(saved + kSavedHeader, CellAt(1, 1), bytes);
    return saved;
}

void RestoreWholeScreen(uint8_t* saved) {
    if (!saved) return;
    auto word = [&](int i) { return uint16_t(saved[2 * i] | (saved[2 * i + 1] << 8)); };
    uint32_t bytes = uint32_t(word(0) * word(1) * 2);
    uint32_t room = uint32_t(screen.rows * screen.columns * 2);
    // The smaller size is copied, so a change of screen size since saving overruns neither the
    // copy nor the screen.
    std::memcpy(CellAt(1, 1), saved + kSavedHeader, bytes < room ? bytes : room);
    SetCursorShape(word(2));
    SetCursor(word(3), word(4));
    // The block is released here, so the caller must drop its pointer.
    TrackedFarFree(saved);
}
