// Text windows: opening, closing and writing into stacked pop-up windows.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "pagemill/text_windows.h"
#include "util/tracked_memory.h"

// Keeps pop-up windows as a stack: opening one saves the cells it will cover, draws over them and
// makes it current, and closing it undoes this and returns to the window below. Writes go to the
// current window, at offsets from its frame's corner. Windows close in the reverse order of
// opening, because each save buffer holds the screen as it stood with the older windows already
// drawn.
WindowStack windows;

namespace {

constexpr uint16_t kWindowLevel = 1;   // tracked-memory level of window records and buffers

void PushCursor() {
    CursorState c = GetCursorState();
    if (windows.cursorDepth < kMaxCursorStates) windows.cursors[windows.cursorDepth++] = c;
}

void PopCursor() {
    if (windows.cursorDepth == 0) return;
    CursorState c = windows.cursors[--windows.cursorDepth];
    SetCursorShape(c.shape);
    SetCursor(c.row, c.col);
}

// The frame, its margin and the shadow: (height + 3) x (width + 3) cells.
void SaveCovered(Window& w) {
    // The pointer moves on for cells outside the screen too, so each cell keeps its place in the
    // buffer; RestoreCovered walks it the same way.
    uint8_t* p = w.save;
    for (int r = 0; r < w.height + 3; r++)
        for (int c = 0; c < w.width + 3; c++, p += 2)
            if (const uint8_t* cell = CellAt(w.top + r, w.left + c)) {
                p[0] = cell[0];
                p[1] = cell[1];
            }
}

void RestoreCovered(const Window& w) {
    const uint8_t* p = w.save;
    for (int r = 0; r < w.height + 3; r++)
        for (int c = 0; c < w.width + 3; c++, p += 2)
            if (uint8_t* cell = CellAt(w.top + r, w.left + c)) {
                cell[0] = p[0];
                cell[1] = p[1];
            }
}

void DrawShadow(const Window& w) {
    // FillArea covers width + 2 columns, so the shadow takes the next one: left 5 and width 10
    // fill columns 5 to 16 and shade 17.
    const int right = w.left + w.width + 2, bottom = w.top + w.height + 2;
    if (w.style == 0) {
        // Only attributes change, so the covered text stays readable in the shadow.
        for (int r = 1; r <= w.height + 1; r++) PutAttr(w.top + r, right, 1, w.shadowAttr);
        PutAttr(bottom, w.left + 1, w.width + 2, w.shadowAttr);
    } else if (w.style == 1) {
        PutText(w.top + 1, right, "\xDF", 1, w.shadowAttr);
        for (int r = 2; r <= w.height + 1; r++) PutText(w.top + r, right, " ", 1, w.shadowAttr);
        for (int c = 1; c <= w.width + 2; c++) PutText(bottom, w.left + c, "\xDC", 1, w.shadowAttr);
    }
}

}  // namespace

int OpenWindow(int row, int col, int height, int width, int style, uint8_t textAttr, uint8_t shadowAttr,
               uint16_t cursorShape) {
    // Must come first: centring below needs the screen's size.
    InitScreen();
    if (height < 0 || width < 0) return 0;
    auto* w = static_cast<Window*>(TrackedAlloc(sizeof(Window), kWindowLevel));
    if (!w) return 0;
    uint32_t saveSize = uint32_t((height + 3) * (width + 3) * 2);
    auto* save = static_cast<uint8_t*>(TrackedFarAlloc(saveSize, kWindowLevel));
    // Nothing on the screen or the stack has changed yet, so freeing the record undoes the
    // attempt.
    if (!save) {
        TrackedFree(w);
        return 0;
    }
    // With 25 rows and height 5 this gives (25 - 5 - 2) / 2 - 1 = 8.
    if (row == -1) row = (screen.rows - height - 2) / 2 - 1;
    if (col == -1) col = (screen.columns - width - 2) / 2 - 1;
    // Saved before the new shape is set, so closing brings back the old one.
    PushCursor();
    SetCursorShape(cursorShape);
    if (windows.current && windows.depth < kMaxWindows) windows.below[windows.depth++] = windows.current;
    *w = Window{int16_t(row), int16_t(col), int16_t(height), int16_t(width), int16_t(style), textAttr, shadowAttr,
                save, 0, uint16_t(saveSize)};
    windows.current = w;
    // Has to precede the fill and the shadow, or the buffer would hold the window itself.
    SaveCovered(*w);
    FillArea(row, col, height + 2, width + 2, textAttr, ' ');
    DrawShadow(*w);
    return 1;
}

int CloseWindow() {
    Window* w = windows.current;
    if (!w) return 0;
    if (!w->keepScreen) RestoreCovered(*w);
    TrackedFarFree(w->save);
    TrackedFree(w);
    windows.current = windows.depth > 0 ? windows.below[--windows.depth] : nullptr;
    PopCursor();
    return 1;
}

void CloseAllWindows() {
    while (CloseWindow()) {
    }
}

void WindowWrite(int row, int col, uint8_t attr, const char* text) {
    const Window* w = windows.current;
    if (!w) return;
    PutText(w->top + row, w->left + col, text, int(std::strlen(text)), attr);
}

void WindowCentre(int row, const char* text) {
    const Window* w = windows.current;
    if (!w) return;
    int len = int(std::strlen(text));
    // The + 1 steps over the frame column: 6 characters in width 20 start at offset 8.
    WindowWrite(row, (w->width - len) / 2 + 1, w->textAttr, text);
}

void WindowPrintf(int row, int col, uint8_t attr, const char* format, ...) {
    char text[513];
    va_list args;
    va_start(args, format);
    // Longer output is cut to 512 characters and the terminating NUL.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    WindowWrite(row, col, attr, text);
}

void ResetTextWindows() {
    windows = WindowStack{};
    screen = ScreenState{};
    FreeLevel(kWindowLevel);
}
