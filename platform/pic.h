// Emulated PC: the two 8259 interrupt controllers.
// Masks at 21h/A1h, EOI at 20h/A0h; IRQ 0-7 use vectors 08h-0Fh, IRQ 8-15
// vectors 70h-77h. A delivered IRQ is in service until its EOI.
#pragma once
#include <cstdint>

namespace pc {

void RaiseIrq(int irq);          // mark pending (edge)
void LowerIrq(int irq);          // withdraw a pending, not yet delivered IRQ
bool IrqPending(int irq);
bool IrqMasked(int irq);
// Highest-priority IRQ that is pending, unmasked and not blocked by one in
// service, or -1. Used by the CPU's delivery.
int NextDeliverableIrq();
void BeginService(int irq);      // pending -> in service
uint8_t IrqVector(int irq);
void ResetPic();                 // all masked (FFh), nothing pending

}  // namespace pc
