// Emulated PC: the two 8259 interrupt controllers.
// Masks at 21h/A1h, EOI at 20h/A0h; IRQ 0-7 use vectors 08h-0Fh, IRQ 8-15
// vectors 70h-77h. A delivered IRQ is in service until its EOI.
#pragma once
#include <cstdint>

namespace pc {

// The two chips' ports, the end-of-interrupt command and the vectors of IRQ 0 and IRQ 8.
constexpr uint16_t kPicMasterCommand = 0x20, kPicMasterMask = 0x21;
constexpr uint16_t kPicSlaveCommand = 0xA0, kPicSlaveMask = 0xA1;
constexpr uint8_t kPicEoi = 0x20;   // OCW2: non-specific EOI
constexpr uint8_t kPicMasterVectorBase = 0x08, kPicSlaveVectorBase = 0x70;

// One 8259 (fixed priority, fully nested; rotation commands act as EOIs).
struct Pic8259 {
    uint8_t irr = 0;          // request register: pending IRQs
    uint8_t isr = 0;          // in-service register: delivered, no EOI yet
    uint8_t imr = 0xFF;       // mask register (port 21h/A1h)
    uint8_t vectorBase = 0;   // vector of IRQ 0 of this chip (ICW2)
    bool readIsr = false;     // OCW3 chose ISR for reads of the command port
    int initStep = 0;         // ICWs still expected after ICW1 (0 = none)
    bool wantIcw3 = false;    // ICW1 said cascaded
    bool wantIcw4 = false;    // ICW1 asked for ICW4

    uint8_t In(int odd);
    void Out(int odd, uint8_t value);
    void Eoi(int level);      // -1 = highest in service
};

void RaiseIrq(int irq);          // mark pending (edge)
void LowerIrq(int irq);          // withdraw a pending, not yet delivered IRQ
bool IrqPending(int irq);
bool IrqMasked(int irq);
// Highest-priority IRQ that is pending, unmasked and not blocked by one in
// service, or -1. Used by the CPU's delivery.
// IRQs whose bit is set in `skip` are passed over (a vector that is not
// installed leaves its IRQ pending without blocking lower ones).
int NextDeliverableIrq(uint16_t skip = 0);
void BeginService(int irq);      // pending -> in service
uint8_t IrqVector(int irq);
bool IrqInService(int irq);
void ResetPic();                 // all masked but the cascade (21h FBh, A1h FFh), nothing pending

}  // namespace pc
