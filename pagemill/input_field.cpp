// Text windows: the one-line input field.
#include <cstring>

#include "pagemill/text_windows.h"
#include "util/strings.h"

namespace {

// Edits one line of text in the current window: the caller's text is copied into a blank-padded
// work field, and a key loop changes that copy and redraws it until Enter or Esc ends it. The
// caller's buffer is written only on Enter, so a result of 0 leaves it as it was. The cursor shape
// and position found at entry are put back at the end.
constexpr uint8_t kScanHome = 0x47, kScanEnd = 0x4F, kScanLeft = 0x4B, kScanRight = 0x4D, kScanIns = 0x52,
                  kScanDel = 0x53;

struct Field {
    int row, col, width;     // screen position of the field's first cell
    char text[kInputFieldMax + 1];
    int cursor;              // 0 .. width - 1
    bool insert;

    void Draw(uint8_t attr) const { PutText(row, col, text, width, attr); }
    void PlaceCursor() const { SetCursor(row - 1, col - 1 + cursor); }
    int End() const { return SignificantLength(text, ' '); }
};

}  // namespace

int InputField(int row, int col, int width, const char* label, char* buffer, uint8_t editAttr, uint8_t doneAttr) {
    const Window* w = windows.current;
    if (!w) return 0;
    if (width > kInputFieldMax) width = kInputFieldMax;
    if (width < 1) width = 1;
    WindowWrite(row, col, w->textAttr, label);
    Field f{};
    f.row = w->top + row;
    f.col = w->left + col + int(std::strlen(label));
    f.width = width;
    FillChar(f.text, ' ', width);
    int len = int(std::strlen(buffer));
    std::memcpy(f.text, buffer, size_t(len < width ? len : width));
    // The cursor starts after the text but never beyond the last cell: at width 10, 4 characters
    // put it at 4 and 12 put it at 9.
    f.cursor = len < width - 1 ? len : width - 1;
    const CursorState caller = GetCursorState();
    SetCursorShape(screen.normalCursor);
    f.Draw(editAttr);
    int result;
    for (;;) {
        f.PlaceCursor();
        uint16_t key = WaitKey();
        uint8_t ascii = uint8_t(key), scan = uint8_t(key >> 8);
        if (ascii == 0x0D) {
            // The buffer needs width + 1 bytes, after width has been limited to 1 ..
            // kInputFieldMax.
            std::memcpy(buffer, f.text, size_t(width));
            buffer[width] = 0;
            TrimRight(buffer);
            f.Draw(doneAttr);
            result = 1;
            break;
        }
        if (ascii == 0x1B) {
            // Esc on a field with text only blanks it; the next Esc finds it blank and cancels.
            if (f.End() == 0) {
                f.Draw(doneAttr);
                result = 0;
                break;
            }
            FillChar(f.text, ' ', width);
            f.cursor = 0;
        } else if (ascii == 0x08) {
            if (f.cursor > 0) {
                f.cursor--;
                // When overwriting, Backspace only steps left; when inserting, it also closes the
                // gap.
                if (f.insert) {
                    std::memmove(f.text + f.cursor, f.text + f.cursor + 1, size_t(width - f.cursor - 1));
                    f.text[width - 1] = ' ';
                }
            }
        } else if (ascii == 0) {
            if (scan == kScanHome) f.cursor = 0;
            else if (scan == kScanEnd) f.cursor = f.End() < width - 1 ? f.End() : width - 1;
            else if (scan == kScanLeft && f.cursor > 0) f.cursor--;
            else if (scan == kScanRight && f.cursor < width - 1) f.cursor++;
            else if (scan == kScanIns) {
                f.insert = !f.insert;
                SetCursorShape(f.insert ? screen.insertCursor : screen.normalCursor);
            } else if (scan == kScanDel) {
                std::memmove(f.text + f.cursor, f.text + f.cursor + 1, size_t(width - f.cursor - 1));
                f.text[width - 1] = ' ';
            }
        } else if (ascii >= 0x20) {
            // The tail moves right by one and the character in the last cell drops out, so the
            // text never outgrows width.
            if (f.insert) std::memmove(f.text + f.cursor + 1, f.text + f.cursor, size_t(width - f.cursor - 1));
            f.text[f.cursor] = char(ascii);
            if (f.cursor < width - 1) f.cursor++;
        }
        f.Draw(editAttr);
    }
    SetCursorShape(caller.shape);
    SetCursor(caller.row, caller.col);
    return result;
}
