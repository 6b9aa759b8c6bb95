// Emulated PC: the first megabyte of memory.
// The BIOS data area (0:0400h), the text screen (B800:0000h) and anything
// else a far pointer reaches live here, addressed linearly.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint32_t kMemorySize = 0x100000;
constexpr uint32_t Linear(uint16_t seg, uint16_t off) { return (uint32_t(seg) << 4) + off; }

uint8_t* Memory();                       // kMemorySize bytes
// Addresses wrap at 1 MB. Reading the tick count or the roll-over flag
// through PeekB/PeekW brings them up to date first (as Ticks() does).
uint8_t PeekB(uint32_t addr);
uint16_t PeekW(uint32_t addr);           // little-endian
void PokeB(uint32_t addr, uint8_t v);
void PokeW(uint32_t addr, uint16_t v);

// BIOS data area addresses the door kit and the statements read.
constexpr uint32_t kBdaEquipment = 0x410;   // equipment word
constexpr uint32_t kBdaKbdHead = 0x41A;      // keyboard ring head/tail offsets
constexpr uint32_t kBdaKbdTail = 0x41C;
constexpr uint32_t kBdaKbdBuffer = 0x41E;    // 16 words
constexpr uint32_t kBdaVideoMode = 0x449;
constexpr uint32_t kBdaColumns = 0x44A;
constexpr uint32_t kBdaCursorPos = 0x450;    // page 0: column, row
constexpr uint32_t kBdaCursorShape = 0x460;
constexpr uint32_t kBdaTicks = 0x46C;        // 32-bit tick count
constexpr uint32_t kBdaMidnight = 0x470;     // roll-over flag
constexpr uint32_t kBdaRows = 0x484;         // rows - 1
constexpr uint32_t kTextMemory = 0xB8000;    // 80 x rows words (char, attribute)
constexpr uint32_t kMonoMemory = 0xB0000;

// All zero, then the BIOS data area of a colour VGA in mode 3 (80 x 25,
// cursor 0607h), COM1-4 and LPT1-3 base addresses, a blank text screen.
void ResetMemory();

}  // namespace pc
