// Door kit: local video adapter set-up and cursor shapes.
#include <cstring>

#include "door/video/local_video.h"
#include "platform/cpu.h"
#include "platform/memory.h"

VideoSetup video;
LocalWriter localWriter;
VideoHooks videoHooks;

namespace {

// Cursor shapes (start line x 256 + end line) per adapter family.
constexpr uint16_t kCursorShapes[kCursorFamilyCount][kCursorShapeCount] = {
    {0x2000, 0x0B0C, 0x000D, 0x070D},   // monochrome
    {0x2000, 0x0607, 0x0007, 0x0307},   // CGA
    {0x2000, 0x0607, 0x0007, 0x0307},   // EGA / VGA
};

// Adapter kind and colour flag from the VGA display code (INT 10h 1A00h).
void FromDisplayCode(uint8_t code, uint16_t& kind, uint8_t& colour) {
    colour = 1;
    switch (code) {
        case 0: kind = kAdapterNone; break;                  // no display
        case 1: kind = kAdapterMda; colour = 0; break;       // MDA
        case 4: kind = kAdapterEga; break;                   // EGA, colour display
        case 5: kind = kAdapterEga; colour = 0; break;       // EGA, monochrome display
        case 7: kind = kAdapterVga; colour = 0; break;       // VGA, monochrome analogue display
        case 8: kind = kAdapterVga; break;                   // VGA, colour analogue display
        case 10: case 12: kind = kAdapterMcga; break;        // MCGA, colour displays
        case 11: kind = kAdapterMcga; colour = 0; break;     // MCGA, monochrome analogue display
        default: kind = kAdapterCga; break;   // 2 (CGA), 3, 6, 9 and 13 or above
    }
}

void DetectAdapter() {
    pc::Regs r;
    r.ax = 0x1A00;
    pc::Int86(0x10, r);
    if (r.al() == 0x1A) {
        FromDisplayCode(r.bl(), video.adapterKind, video.colourFlag);
        return;
    }
    pc::Regs e;
    e.ax = 0x1200;
    e.bx = 0x0010;
    pc::Int86(0x10, e);
    if (e.bl() == 0x10) {
        // No EGA: the equipment word's initial video mode decides
        // (1 and 2: 40 and 80 columns colour, 3: 80 columns monochrome).
        switch ((pc::PeekW(pc::kBdaEquipment) >> 4) & 3) {
            case 1: case 2: video.adapterKind = kAdapterCga; video.colourFlag = 1; break;
            case 3: video.adapterKind = kAdapterMda; video.colourFlag = 0; break;
            default: video.adapterKind = kAdapterNone; video.colourFlag = 1; break;
        }
    } else {
        video.adapterKind = kAdapterEga;
        video.colourFlag = e.bh() != 0 ? 0 : 1;
    }
}

// INT 10h 03h, page 0: DH and DL the cursor's row and column, CX its shape.
pc::Regs ReadBiosCursor() {
    pc::Regs r;
    r.ax = 0x0300;
    r.bx = 0;
    pc::Int86(0x10, r);
    return r;
}

CursorFamily ShapeFamily() {
    if (video.adapterKind == kAdapterMda || video.colourFlag == 0) return kCursorFamilyMono;
    return video.adapterKind == kAdapterCga ? kCursorFamilyCga : kCursorFamilyEgaVga;
}

}  // namespace

static void InitWriterOver(uint32_t screenAddress) {
    localWriter.target = pc::Memory() + screenAddress;
    for (int row = 0; row < kLocalMaxRows; ++row)
        localWriter.rowOffset[row] = uint16_t(row * kLocalRowBytes);
    localWriter.attribute = 0x07;
    localWriter.keepHardwareCursor = 0;
    localWriter.savedRow = localWriter.savedCol = 0;
    SetScreenRows(kLocalMinRows);
}

void InitVideo() {
    DetectAdapter();
    video.screenAddress = video.adapterKind == kAdapterMda ? pc::kMonoMemory : pc::kTextMemory;
    video.biosAssist = video.adapterKind == kAdapterCga ? 1 : 0;
    uint8_t lastRow = pc::PeekB(pc::kBdaRows);
    video.clearLimit = lastRow < kLocalMinRows ? kLocalMinRows : lastRow;
    video.screenRows = uint8_t(lastRow + 1 < kLocalMinRows   ? kLocalMinRows
                               : lastRow + 1 > kLocalMaxRows ? kLocalMaxRows
                                                             : lastRow + 1);
    std::memcpy(video.cursorShapes, kCursorShapes, sizeof kCursorShapes);
    CalibrateDelay();
    InitWriterOver(video.screenAddress);
    CursorPos at = GetCursorPos();
    localWriter.row = at.row > localWriter.bottomRow ? localWriter.bottomRow : at.row;
    localWriter.col = at.col > kLocalLastColumn ? kLocalLastColumn : at.col;
    localWriter.textBytes = uint16_t(video.screenRows * kLocalRowBytes);
}

void SetCursorPos(uint8_t row, uint8_t col) {
    pc::Regs r;
    r.ax = 0x0200;
    r.bx = 0;
    r.dx = uint16_t((row << 8) | col);
    pc::Int86(0x10, r);
}

CursorPos GetCursorPos() {
    pc::Regs r = ReadBiosCursor();
    return CursorPos{r.dh(), r.dl()};
}

void SetCursorShape(int kind) {
    if (kind < 0 || kind >= kCursorShapeCount) return;
    pc::Regs r;
    r.ax = 0x0100;
    r.cx = video.cursorShapes[ShapeFamily()][kind];
    if (r.cx == 0) r.cx = kCursorShapes[ShapeFamily()][kind];   // before InitVideo
    pc::Int86(0x10, r);
}

int CursorShapeKind() {
    uint16_t shape = ReadBiosCursor().cx;
    const uint16_t* shapes = kCursorShapes[ShapeFamily()];
    for (int kind = 0; kind < kCursorShapeCount; ++kind)
        if (shapes[kind] == shape) return kind;
    return kCursorShapeUnderline;
}

void ResetLocalVideo() {
    videoHooks = VideoHooks{};
    uint16_t factor = video.delayFactor;
    video = VideoSetup{};
    video.delayFactor = factor;
    video.screenAddress = pc::kTextMemory;
    video.colourFlag = 1;
    video.screenRows = kLocalMinRows;
    video.clearLimit = kLocalMinRows;
    std::memcpy(video.cursorShapes, kCursorShapes, sizeof kCursorShapes);
    localWriter = LocalWriter{};
    InitWriterOver(video.screenAddress);
    localWriter.textBytes = kLocalMinRows * kLocalRowBytes;
    ResetMultitasker();
}
