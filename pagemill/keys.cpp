// Text windows: keys through the enhanced BIOS keyboard functions.
#include "pagemill/text_windows.h"
#include "platform/cpu.h"
#include "platform/idle.h"

uint16_t GetKeyIfAny() {
    pc::Regs r;
    r.ax = 0x1100;
    pc::Int86(0x16, r);
    if (r.cf) return 0;   // zero flag: nothing waits
    r.ax = 0x1000;
    pc::Int86(0x16, r);
    uint16_t key = r.ax;
    // The grey cursor and editing keys carry E0h; they read as the keypad's
    // keys (ASCII 0). A typed E0h character has no scan code and stays.
    if ((key & 0xFF) == 0xE0 && (key >> 8) != 0) key &= 0xFF00;
    return key;
}

uint16_t WaitKey() {
    for (;;) {
        if (uint16_t key = GetKeyIfAny()) return key;
        pc::IdleWait();   // draws the screen, then sleeps until a key or a tick
    }
}

void FlushKeys() {
    for (;;) {
        pc::Regs r;
        r.ax = 0x0100;
        pc::Int86(0x16, r);
        if (r.cf) return;
        r.ax = 0x0000;
        pc::Int86(0x16, r);
    }
}
