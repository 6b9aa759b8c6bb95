// Screen and input statements: saved screens.
// A copy of the local text screen with its cursor and colour, and the
// repaint that shows it again to the caller and on the local screen. SAVECRT
// and RESTCRT keep up to three on a stack; the sysop shell (F5) uses the
// same stack through its screen hooks.
#pragma once
#include <cstdint>

constexpr int kSavedScreenBytes = 4000;   // 80 x 25 cells, character and attribute
constexpr int kSavedScreenSlots = 3;

struct SavedScreen {
    uint8_t cells[kSavedScreenBytes];     // the local text screen as the writer sees it
    uint8_t col, row;                     // the writer's cursor, 0-based
    uint8_t colour;                       // the colour in effect
};

struct ScreenStack {
    SavedScreen* slots[kSavedScreenSlots];   // tracked blocks, oldest first
    int16_t count;                           // slots in use
};

extern ScreenStack screenStack;

// SAVECRT: copies the local screen (the writer's target, so a hidden screen
// is copied as the caller sees it), the writer's cursor and colour onto the
// stack. True when it went on; false when three are saved already or no
// memory could be had.
bool PushScreen(uint8_t colour);
// RESTCRT: paints the most recent screen again for the caller and the local
// screen and drops it; false when none. The rows from pageLength above the
// saved cursor row down to it go out colour by colour, without the page
// pause; then the cursor (with ANSI) and the saved colour.
bool PopScreen();

// Points the sysop shell's screen hooks (door/shell.h) at PushScreen and
// PopScreen, so the F5 shell repaints the caller's screen afterwards. Done
// once when the program starts; tests that reset the shell call it again.
void InstallScreenStackHooks();

void ResetScreenStack();   // frees every slot
