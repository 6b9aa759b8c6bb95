// Door kit: the saved-screen stack.
#include "door/saved_screens.h"

#include <cstring>

#include "door/caller_output.h"
#include "door/door_context.h"
#include "door/door_kit_hooks.h"
#include "door/video/local_video.h"
#include "util/tracked_memory.h"

ScreenStack screenStack;

namespace {

constexpr int kColumns = 80;
constexpr int kRows = kSavedScreenBytes / (2 * kColumns);
constexpr uint16_t kScreenStackLevel = 7;   // tracked memory: the saved screens
constexpr uint8_t kPlainAttributeMax = 15;  // no background colour and no blink

bool IsBlank(uint8_t ch) { return ch == ' ' || ch == 0; }

// Writes the first n cells of a row in runs of equal attribute. A cell that
// was never written holds code 0, which goes out as a blank.
void WriteRuns(const uint8_t* cells, int n) {
    char run[kColumns + 1];
    int i = 0;
    while (i < n) {
        uint8_t attribute = cells[2 * i + 1];
        int k = 0;
        while (i < n && cells[2 * i + 1] == attribute) {
            uint8_t ch = cells[2 * i];
            run[k++] = char(ch ? ch : ' ');
            ++i;
        }
        run[k] = 0;
        SetColour(attribute);
        PrintText(run);
    }
}

void CaptureScreen(SavedScreen* s, uint8_t colour) {
    if (localWriter.target)
        memcpy(s->cells, localWriter.target, kSavedScreenBytes);
    else
        SaveScreen(s->cells);
    CursorPos at = LocalCursor();
    // The writer may use more rows than a saved screen holds: keep the cursor on it.
    s->row = at.row < kRows ? at.row : uint8_t(kRows - 1);
    s->col = at.col < kColumns ? at.col : uint8_t(kColumns - 1);
    s->colour = colour;
}

void RepaintScreen(const SavedScreen& s) {
    bool paging = door.pagingOn;
    int16_t lineCount = door.lineCount;
    door.pagingOn = false;
    bool ansi = door.ansiPositioning;
    int first = int(s.row) - door.pageLength;
    if (first < 0) first = 0;
    if (ansi) ClearScreen();
    for (int row = first; row <= s.row; ++row) {
        const uint8_t* cells = s.cells + row * 2 * kColumns;
        SetColour(cells[1]);
        int n = kColumns;
        if (row == s.row && !ansi) {
            n = s.col;   // the plain caller's cursor ends where the saved one stood
        } else {
            while (n > 0 && IsBlank(cells[2 * (n - 1)]) && cells[2 * (n - 1) + 1] <= kPlainAttributeMax) --n;
        }
        WriteRuns(cells, n);
        // A full row has wrapped the terminal already.
        if (row < s.row && n != kColumns) NewLine();
    }
    if (ansi) GotoRowCol(s.row, s.col);
    SetColour(s.colour);
    door.pagingOn = paging;
    door.lineCount = lineCount;
}

}  // namespace

bool PushScreen(uint8_t colour) {
    if (screenStack.count >= kSavedScreenSlots) return false;
    auto* s = static_cast<SavedScreen*>(TrackedAlloc(sizeof(SavedScreen), kScreenStackLevel));
    if (!s) return false;
    CaptureScreen(s, colour);
    screenStack.slots[screenStack.count++] = s;
    return true;
}

bool PopScreen() {
    if (screenStack.count <= 0) return false;
    SavedScreen* s = screenStack.slots[--screenStack.count];
    screenStack.slots[screenStack.count] = nullptr;
    RepaintScreen(*s);
    TrackedFree(s);
    return true;
}

uint8_t ScriptColour() { return doorKitHooks.scriptColour ? doorKitHooks.scriptColour() : GetAttribute(); }

void ResetScreenStack() {
    for (int i = 0; i < screenStack.count; ++i) TrackedFree(screenStack.slots[i]);
    screenStack = {};
}

