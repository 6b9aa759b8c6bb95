// Emulated PC: the colour video adapter (INT 10h, text memory, port 3DAh).
// A colour VGA in 80-column text mode 3: text memory at B800:0000 (linear
// 0xB8000), one word per cell (character, attribute); cursor and mode in the
// BIOS data area. The console backend draws what is here.
#pragma once
#include <cstdint>
#include "platform/cpu.h"

namespace pc {

constexpr int kScreenColumns = 80;
constexpr int kMinScreenRows = 25;
constexpr int kMaxScreenRows = 60;

struct AdapterState {
    bool blink;                 // attribute bit 7 blinks (1003h BL=1, the default); else bright background
    uint16_t statusReads;       // reads of port 3DAh; its low bits give the retrace phases
};

const AdapterState& Video();

// INT 10h, page 0 only (BH is ignored). Handled: 00h set text mode, 01h/02h/
// 03h cursor shape and position, 05h page (remembered, page 0 is shown),
// 06h/07h scroll window up/down (AL lines, 0 = clear; BH fill attribute;
// CH,CL top-left and DH,DL bottom-right, clipped to the screen), 08h read
// cell, 09h/0Ah write character (and attribute) CX times, 0Eh teletype,
// 0Fh mode query (AL mode, AH columns, BH page), 1003h blink toggle,
// 1130h font information (CX 16, DL rows - 1), 12h BL=10h EGA information
// (BH 0 colour, BL 3 = 256K), 13h write string (r.ptr is ES:BP), 1A00h
// display code (AL 1Ah, BL 08h colour VGA). Anything else returns the
// registers unchanged (so INT 10h AH=FEh reports no shadow buffer).
void VideoService(Regs& r);

// Rows of the text screen: the BIOS byte at 0:0484h + 1, kept within
// kMinScreenRows..kMaxScreenRows.
int ScreenRows();
// The cell at row, column (0-based) in text memory; null outside the screen.
uint8_t* TextCell(int row, int column);
// BIOS cursor of page 0 and whether its shape shows it (start line bit 5
// clear and start <= end).
void GetCursor(int& row, int& column);
bool CursorVisible();

// Power-on state: mode 3 in the BIOS data area, text memory cleared to 07h
// spaces, cursor home with shape 0607h, blink on, INT 10h installed, the
// CGA status port mapped.
void ResetVideo();

}  // namespace pc
