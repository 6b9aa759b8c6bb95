// Emulated PC: the first megabyte of memory and the BIOS data area.
#include "platform/memory.h"
#include <cstdlib>
#include <cstring>
#include <new>
#include "platform/clock.h"
#include "platform/machine.h"

namespace pc {
namespace {

// calloc hands a block this size over as fresh zero pages from the host, so
// a start-up touches only the pages the BIOS data area and the screen use
// instead of writing the whole megabyte. Never freed, as the machine.
uint8_t* ram = nullptr;

uint8_t* Ram() {
    if (!ram) {
        ram = static_cast<uint8_t*>(std::calloc(kMemorySize, 1));
        if (!ram) throw std::bad_alloc();
    }
    return ram;
}

// A read that touches the tick count or the roll-over flag brings them up to date.
void RefreshTicks(uint32_t addr, uint32_t len) {
    if (addr < kBdaMidnight + 1 && addr + len > kBdaTicks) Ticks();
}

}  // namespace

uint8_t* Memory() { return Ram(); }

uint8_t PeekB(uint32_t addr) {
    addr &= kMemorySize - 1;
    RefreshTicks(addr, 1);
    return Ram()[addr];
}

uint16_t PeekW(uint32_t addr) {
    addr &= kMemorySize - 1;
    RefreshTicks(addr, 2);
    return uint16_t(Ram()[addr] | (Ram()[(addr + 1) & (kMemorySize - 1)] << 8));
}

void PokeB(uint32_t addr, uint8_t v) { Ram()[addr & (kMemorySize - 1)] = v; }

void PokeW(uint32_t addr, uint16_t v) {
    Ram()[addr & (kMemorySize - 1)] = uint8_t(v);
    Ram()[(addr + 1) & (kMemorySize - 1)] = uint8_t(v >> 8);
}

void ResetMemory() {
    if (ram) std::memset(ram, 0, kMemorySize);   // a fresh block is zero already
    // Serial and parallel port base addresses, as a BIOS finds them.
    const uint16_t com[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
    for (uint32_t i = 0; i < 4; ++i) PokeW(0x400 + 2 * i, com[i]);
    const uint16_t lpt[3] = {0x378, 0x278, 0x3BC};
    for (uint32_t i = 0; i < 3; ++i) PokeW(0x408 + 2 * i, lpt[i]);
    // Equipment: colour 80 x 25 (bits 4-5 = 10b), four serial ports, three printers.
    PokeW(kBdaEquipment, uint16_t(0x0020 | (4 << 9) | (3 << 14)));
    PokeW(0x413, 640);                       // conventional memory in KB
    PokeW(kBdaKbdHead, uint16_t(kBdaKbdBuffer - 0x400));
    PokeW(kBdaKbdTail, uint16_t(kBdaKbdBuffer - 0x400));
    PokeW(0x480, uint16_t(kBdaKbdBuffer - 0x400));   // keyboard ring start
    PokeW(0x482, uint16_t(kBdaKbdBuffer - 0x400 + 32));   // and end
    PokeB(kBdaVideoMode, 3);
    PokeW(kBdaColumns, 80);
    PokeW(0x44C, 4000);                      // bytes per page
    PokeW(kBdaCursorShape, 0x0607);          // start line 6, end line 7
    PokeW(0x463, 0x3D4);                     // CRT controller port
    PokeB(kBdaRows, 24);
    PokeB(0x485, 16);                        // character height
    for (uint32_t i = 0; i < 80 * 25; ++i) PokeW(kTextMemory + 2 * i, 0x0720);
}

}  // namespace pc
