// Door kit: saved screens.
// A copy of the local text screen with its cursor and colour, and the
// repaint that shows it again to the caller and on the local screen. Up to
// three are kept on a stack, shared by SAVECRT and RESTCRT, the sysop's chat
// (F10) and shell (F5).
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

// The script's colour (doorKitHooks.scriptColour), else the local writer's
// attribute: what a screen saved by the chat or the shell goes back to.
uint8_t ScriptColour();

void ResetScreenStack();   // frees every slot (ResetDoorKit does it)
