// Emulated PC: the two 8259 interrupt controllers.
#include "platform/pic.h"
#include "platform/cpu.h"
#include "platform/machine.h"

namespace pc {
namespace {

Pic8259 master, slave;

// Ports 20h/21h and A0h/A1h.
class PicPorts : public PortDevice {
public:
    uint8_t In(uint16_t port) override { return Chip(port).In(port & 1); }
    void Out(uint16_t port, uint8_t value) override { Chip(port).Out(port & 1, value); }
private:
    static Pic8259& Chip(uint16_t port) { return port >= kPicSlaveCommand ? slave : master; }
};
PicPorts picPorts;

// IRQs in the order they win: the slave's eight sit in the cascade's place.
constexpr int kOrder[15] = {0, 1, 8, 9, 10, 11, 12, 13, 14, 15, 3, 4, 5, 6, 7};

bool Valid(int irq) { return irq >= 0 && irq < 16 && irq != 2; }
Pic8259& ChipOf(int irq) { return irq < 8 ? master : slave; }
uint8_t BitOf(int irq) { return uint8_t(1u << (irq & 7)); }
// True when an IRQ at level `level` or above is in service on the chip.
bool Blocked(const Pic8259& p, int level) { return (p.isr & uint8_t((2u << level) - 1)) != 0; }

}  // namespace

uint8_t Pic8259::In(int odd) {
    if (odd) return imr;
    return readIsr ? isr : irr;
}

void Pic8259::Out(int odd, uint8_t value) {
    if (!odd) {
        if (value & 0x10) {                 // ICW1: start initialisation
            imr = 0; isr = 0; irr = 0; readIsr = false;
            wantIcw3 = (value & 0x02) == 0;
            wantIcw4 = (value & 0x01) != 0;
            initStep = 2;
        } else if (value & 0x08) {          // OCW3
            if ((value & 0x02) != 0) readIsr = (value & 0x01) != 0;
        } else {                            // OCW2
            int kind = value >> 5;
            if (kind == 1 || kind == 5) Eoi(-1);              // (rotate on) non-specific EOI
            else if (kind == 3 || kind == 7) Eoi(value & 7);  // (rotate on) specific EOI
        }
        return;
    }
    switch (initStep) {
    case 2:
        vectorBase = uint8_t(value & 0xF8);
        initStep = wantIcw3 ? 3 : (wantIcw4 ? 4 : 0);
        break;
    case 3:
        initStep = wantIcw4 ? 4 : 0;
        break;
    case 4:
        initStep = 0;
        break;
    default:
        imr = value;
        break;
    }
}

void Pic8259::Eoi(int level) {
    if (level < 0) {
        for (int i = 0; i < 8; ++i) {
            if (isr & (1u << i)) { isr = uint8_t(isr & ~(1u << i)); return; }
        }
        return;
    }
    isr = uint8_t(isr & ~(1u << level));
}

void RaiseIrq(int irq) {
    if (!Valid(irq)) return;
    ChipOf(irq).irr |= BitOf(irq);
}

void LowerIrq(int irq) {
    if (!Valid(irq)) return;
    ChipOf(irq).irr = uint8_t(ChipOf(irq).irr & ~BitOf(irq));
}

bool IrqPending(int irq) { return Valid(irq) && (ChipOf(irq).irr & BitOf(irq)) != 0; }
bool IrqInService(int irq) {
    return irq >= 0 && irq < 16 && (ChipOf(irq).isr & BitOf(irq)) != 0;
}

bool IrqMasked(int irq) {
    if (irq < 0 || irq >= 16) return true;
    if (irq >= 8 && (master.imr & 0x04)) return true;   // cascade masked
    return (ChipOf(irq).imr & BitOf(irq)) != 0;
}

int NextDeliverableIrq(uint16_t skip) {
    // Nothing requested that its chip lets through: the usual case, asked at
    // every entry of the platform.
    if (!(master.irr & ~master.imr) && !(slave.irr & ~slave.imr)) return -1;
    for (int irq : kOrder) {
        if (irq < 8) {
            if (Blocked(master, irq)) return -1;            // everything below waits too
        } else {
            if (Blocked(master, 2)) continue;
            if (Blocked(slave, irq - 8)) continue;
        }
        if (!IrqPending(irq) || IrqMasked(irq)) continue;
        if (skip & (1u << irq)) continue;
        return irq;
    }
    return -1;
}

void BeginService(int irq) {
    if (!Valid(irq)) return;
    Pic8259& p = ChipOf(irq);
    p.irr = uint8_t(p.irr & ~BitOf(irq));
    p.isr |= BitOf(irq);
    if (irq >= 8) master.isr |= 0x04;
}

uint8_t IrqVector(int irq) {
    if (irq < 8) return uint8_t(master.vectorBase + (irq & 7));
    return uint8_t(slave.vectorBase + (irq & 7));
}

void ResetPic() {
    master = Pic8259{};
    slave = Pic8259{};
    master.imr = 0xFB;
    master.vectorBase = kPicMasterVectorBase;
    slave.vectorBase = kPicSlaveVectorBase;
    MapPorts(kPicMasterCommand, 2, &picPorts);
    MapPorts(kPicSlaveCommand, 2, &picPorts);
}

}  // namespace pc
