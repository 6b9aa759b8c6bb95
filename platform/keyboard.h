// Emulated PC: the BIOS keyboard (INT 16h).
// Keys are (scan code << 8 | ASCII) words in the BIOS ring at 0:041Eh (16
// words, head and tail offsets at 0:041Ah/0:041Ch, so 15 keys fit). The
// console backend, and tests, put keys in with PushKey.
#pragma once
#include <cstdint>
#include "platform/cpu.h"

namespace pc {

constexpr int kKeyRingCapacity = 15;   // one word of the 16 stays free

struct KeyboardState {
    uint16_t dropped;           // keys lost because the ring was full (wraps at 16 bits)
};

const KeyboardState& Keyboard();

// INT 16h.
//   00h / 10h  wait for a key and take it: AX = the word. While the ring is
//              empty the console is refreshed and the wait sleeps in
//              pc::IdleWait (input on a wait descriptor ends the sleep).
//   01h / 11h  peek: the zero flag is modelled by `cf`: cf set (ZF = 1) when
//              no key waits, then AX = 0; cf clear and AX = the word (left in
//              the ring) when one does.
//   00h / 01h  give the grey cursor keys (low byte E0h in the ring) with low
//              byte 00h, as the original functions do; 10h / 11h give E0h.
//              Keys only an enhanced keyboard has (F11, F12, Alt-cursor keys)
//              are given to 00h / 01h as well rather than dropped.
//   02h / 12h  shift flags: AL = 0:0417h (12h: AH = 0:0418h).
//   05h        store CX as a key: AL = 0, or AL = 1 when the ring is full.
// Other functions return the registers unchanged.
void KeyboardService(Regs& r);

// Appends a key word; false (and counted in `dropped`) when the ring is full.
// The word 0 is refused: it means "no key" to a peek.
bool PushKey(uint16_t word);
bool KeyRingFull();                  // 15 keys wait: the next PushKey would be dropped
bool KeyWaiting();
void SetShiftFlags(uint8_t flags);   // 0:0417h (bit 0 right shift .. bit 3 alt, 4-7 locks)

// Empty ring at its standard place, no shift flags, INT 16h installed.
void ResetKeyboard();

}  // namespace pc
