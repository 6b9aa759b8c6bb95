// Text windows: the menu with its moving bar.
#include <cstring>

#include "pagemill/text_windows.h"

namespace {

// Lets the user pick one entry of a list in a pop-up window and returns its number, counted from
// 1, or 0 for Esc or a window that would not open. The items are written first; then the bar saves
// the attributes of the row it is about to cover and paints its own. Every move puts the old row
// back before the next one is saved. Keys are read in a loop until Enter or Esc, and the window is
// closed before returning.
constexpr uint8_t kScanUp = 0x48, kScanDown = 0x50, kScanHome = 0x47, kScanEnd = 0x4F;

// The bar covers the item's row across the window's width; the row's own
// attributes come back when it moves on.
class Bar {
public:
    Bar(const Window& w, uint8_t attr) : w_(w), attr_(attr) {}
    void Show(int item) {
        int row = w_.top + item, width = w_.width < 256 ? w_.width : 256;
        // The attributes must be read before PutAttr overwrites them; a cell off the screen is
        // kept as 0 and skipped by Hide.
        for (int c = 0; c < width; c++) {
            uint8_t* cell = CellAt(row, w_.left + 1 + c);
            kept_[c] = cell ? cell[1] : 0;
        }
        PutAttr(row, w_.left + 1, width, attr_);
        item_ = item;
    }
    void Hide() {
        int row = w_.top + item_, width = w_.width < 256 ? w_.width : 256;
        for (int c = 0; c < width; c++)
            if (uint8_t* cell = CellAt(row, w_.left + 1 + c)) cell[1] = kept_[c];
    }
    void MoveTo(int item) {
        // Hide works from the old item_, so it has to run before Show replaces both item_ and
        // kept_.
        Hide();
        Show(item);
    }
    int item() const { return item_; }

private:
    const Window& w_;
    uint8_t attr_;
    uint8_t kept_[256] = {};
    int item_ = 1;
};

}  // namespace

int Menu(int row, int col, int height, int width, int style, uint8_t textAttr, uint8_t shadowAttr,
         uint16_t cursorShape, const char* items, uint8_t barAttr, int count) {
    if (!OpenWindow(row, col, height, width, style, textAttr, shadowAttr, cursorShape)) return 0;
    const char* item = items;
    for (int i = 1; i <= count; i++) {
        WindowWrite(i, 1, textAttr, item);
        // Items lie back to back, each with its own zero byte: "  Lpt1 " has 7 characters, so the
        // next item starts 8 further on.
        item += std::strlen(item) + 1;
    }
    int choice = 0;
    if (count > 0) {
        Bar bar(*windows.current, barAttr);
        bar.Show(1);
        for (;;) {
            uint16_t key = WaitKey();
            uint8_t ascii = uint8_t(key), scan = uint8_t(key >> 8);
            if (ascii == 0x0D) {
                choice = bar.item();
                break;
            }
            if (ascii == 0x1B) break;
            // Cursor keys have a zero character byte. Keypad 8 with Num Lock on shares scan code
            // 0x48 but carries '8', so it is dropped here.
            if (ascii != 0) continue;
            if (scan == kScanUp) bar.MoveTo(bar.item() == 1 ? count : bar.item() - 1);
            else if (scan == kScanDown) bar.MoveTo(bar.item() == count ? 1 : bar.item() + 1);
            else if (scan == kScanHome) bar.MoveTo(1);
            else if (scan == kScanEnd) bar.MoveTo(count);
        }
    } else {
        while ((WaitKey() & 0xFF) != 0x1B) {
        }
    }
    CloseWindow();
    return choice;
}
