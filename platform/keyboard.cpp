// Emulated PC: the BIOS keyboard (INT 16h).
#include "platform/keyboard.h"

#include "platform/idle.h"
#include "platform/machine.h"
#include "platform/memory.h"

namespace pc {
namespace {

// Holds only the count of lost keys; the ring, its pointers and the shift flags live in emulated
// memory.
KeyboardState state;

// Ring offsets are relative to the BIOS data segment 0040h, as the BIOS
// keeps them; the start and end words sit at 0:0480h/0:0482h.
constexpr uint16_t kRingStart = uint16_t(kBdaKbdBuffer - 0x400);   // 1Eh
constexpr uint16_t kRingEnd = uint16_t(kRingStart + 32);            // 3Eh
constexpr uint32_t kBdaRingStart = 0x480;
constexpr uint32_t kBdaRingEnd = 0x482;
constexpr uint32_t kBdaShift = 0x417;
constexpr uint32_t kBdaShift2 = 0x418;

// The offset after off, wrapping at the end: 1Eh gives 20h, 3Ch gives 1Eh.
uint16_t NextSlot(uint16_t off) {
    off = uint16_t(off + 2);
    return off >= kRingEnd ? kRingStart : off;
}

// Odd offsets are refused because they would straddle two key words.
bool ValidSlot(uint16_t off) {
    return off >= kRingStart && off < kRingEnd && (off & 1) == 0;
}

// Head and tail as stored; a damaged pair (outside the ring) empties it.
void Pointers(uint16_t& head, uint16_t& tail) {
    head = PeekW(kBdaKbdHead);
    tail = PeekW(kBdaKbdTail);
    // Every reader and writer of the ring comes through here, so the offsets used below always lie
    // inside the buffer.
    if (!ValidSlot(head) || !ValidSlot(tail)) {
        head = tail = kRingStart;
        PokeW(kBdaKbdHead, head);
        PokeW(kBdaKbdTail, tail);
    }
}

bool Peek(uint16_t& word) {
    uint16_t head, tail;
    Pointers(head, tail);
    if (head == tail) return false;
    word = PeekW(0x400u + head);
    return true;
}

// Call only after Peek has found a key: on an empty ring this would move head past tail, and 15
// stale words would then seem to wait.
uint16_t Take() {
    uint16_t head, tail;
    Pointers(head, tail);
    uint16_t word = PeekW(0x400u + head);
    PokeW(kBdaKbdHead, NextSlot(head));
    return word;
}

// The original (non-extended) functions see grey keys with ASCII 0.
uint16_t Classic(uint16_t word) {
    // 48E0h becomes 4800h, but 00E0h stays as it is: without a scan code, E0h is a character and
    // not the mark of a grey key.
    if ((word & 0xFF) == 0xE0 && (word >> 8) != 0) return uint16_t(word & 0xFF00);
    return word;
}

}  // namespace

const KeyboardState& Keyboard() { return state; }

bool KeyRingFull() {
    uint16_t head, tail;
    Pointers(head, tail);
    return NextSlot(tail) == head;
}

bool PushKey(uint16_t word) {
    // Not counted in dropped, since no key was lost.
    if (word == 0) return false;
    uint16_t head, tail;
    Pointers(head, tail);
    uint16_t next = NextSlot(tail);
    // Equal offsets mean an empty ring, so the last free word must stay unused; filling it would
    // make 16 waiting keys look like none.
    if (next == head) {
        ++state.dropped;
        return false;
    }
    PokeW(0x400u + tail, word);
    PokeW(kBdaKbdTail, next);
    return true;
}

bool KeyWaiting() {
    uint16_t word;
    return Peek(word);
}

void SetShiftFlags(uint8_t flags) { PokeB(kBdaShift, flags); }

void KeyboardService(Regs& r) {
    uint8_t fn = r.ah();
    switch (fn) {
        case 0x00:
        case 0x10: {
            // Peek is asked again after each sleep because IdleWait can return without a key, on a
            // timeout or on other input.
            uint16_t word;
            while (!Peek(word)) IdleWait();   // draws the console before it sleeps
            word = Take();
            r.ax = fn == 0x00 ? Classic(word) : word;
            break;
        }
        case 0x01:
        case 0x11: {
            uint16_t word;
            if (Peek(word)) {
                r.ax = fn == 0x01 ? Classic(word) : word;
                r.cf = false;
            } else {
                r.ax = 0;
                r.cf = true;
            }
            break;
        }
        case 0x02:
            r.setAl(PeekB(kBdaShift));
            break;
        case 0x12:
            r.setAl(PeekB(kBdaShift));
            r.setAh(PeekB(kBdaShift2));
            break;
        case 0x05:
            // CX = 0 also answers 1, even with room in the ring, because PushKey refuses that
            // word.
            r.setAl(PushKey(r.cx) ? 0 : 1);
            break;
        default:
            break;
    }
}

void ResetKeyboard() {
    state = KeyboardState{};
    PokeW(kBdaKbdHead, kRingStart);
    PokeW(kBdaKbdTail, kRingStart);
    // Stored for programs that look them up; the code here wraps by its own constants, so changing
    // these words does not move the ring.
    PokeW(kBdaRingStart, kRingStart);
    PokeW(kBdaRingEnd, kRingEnd);
    for (uint32_t i = 0; i < 32; ++i) PokeB(kBdaKbdBuffer + i, 0);
    PokeB(kBdaShift, 0);
    PokeB(kBdaShift2, 0);
    InstallService(0x16, KeyboardService);
}

}  // namespace pc
