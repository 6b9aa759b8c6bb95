// Emulated PC: the UART register model.
// Model choices: bytes are pulled from the line only while the receive FIFO
// has room and RTS is up (the far side honours RTS, so the host's buffers
// take the place of overruns); a byte written to THR goes to the line at
// once; a receive FIFO below its trigger level reports the character
// time-out at once. In loopback mode the line is left as it was.
#include "platform/uart.h"

#include "platform/idle.h"
#include "platform/pic.h"

namespace pc {
namespace {

constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut1 = 0x04, kMcrOut2 = 0x08,
                  kMcrLoop = 0x10;
constexpr uint8_t kLsrDr = 0x01, kLsrOe = 0x02, kLsrThre = 0x20, kLsrTemt = 0x40,
                  kLsrFifoErr = 0x80;

}  // namespace

Uart::Uart(int port, uint16_t base, int irq, UartChip chip)
    : port_(port), base_(base), irq_(irq), chip_(chip) {
    PowerOn();
}

Uart::~Uart() {
    if (waitFd_ >= 0) RemoveWaitFd(waitFd_);
    if (irqLine_) LowerIrq(irq_);
}

void Uart::PowerOn() {
    if (waitFd_ >= 0) RemoveWaitFd(waitFd_);
    waitFd_ = -1;
    rxHead_ = rxCount_ = txCount_ = 0;
    ier_ = lcr_ = mcr_ = lsrErr_ = msr_ = 0;
    scr_ = 0xFF;
    dll_ = 12;
    dlm_ = 0;
    fcrTrigger_ = 0;
    fifoOn_ = false;
    threPending_ = false;
    if (irqLine_) LowerIrq(irq_);
    irqLine_ = false;
    speed_ = 0;
    lineDtr_ = lineRts_ = false;
}

LineBackend* Uart::Line(bool open) { return open ? LineForPort(port_) : OpenedLineForPort(port_); }

void Uart::Attach() {
    if (Line(false)) return;
    Line(true);
    Poll();   // modem inputs as the line shows them
}

int Uart::Trigger() const {
    static const int kLevels[4] = {1, 4, 8, 14};
    return kLevels[fcrTrigger_ & 3];
}

uint8_t Uart::Iir() const {
    uint8_t fifoBits = 0;
    if (fifoOn_) fifoBits = chip_ == UartChip::i16550A ? 0xC0 : 0x80;
    uint8_t cause = 0x01;
    if ((ier_ & 0x04) && lsrErr_) {
        cause = 0x06;
    } else if ((ier_ & 0x01) && rxCount_ > 0) {
        cause = (!fifoOn_ || rxCount_ >= Trigger()) ? 0x04 : 0x0C;
    } else if ((ier_ & 0x02) && threPending_) {
        cause = 0x02;
    } else if ((ier_ & 0x08) && (msr_ & 0x0F)) {
        cause = 0x00;
    }
    return uint8_t(fifoBits | cause);
}

void Uart::Update() {
    bool line = (mcr_ & kMcrOut2) && !(Iir() & 0x01);
    if (line && !irqLine_) RaiseIrq(irq_);
    if (!line && irqLine_) LowerIrq(irq_);
    irqLine_ = line;
    // Wake the idle wait for arriving bytes only while they would be taken,
    // so a full FIFO or a lowered RTS never turns a wait into a spin.
    int fd = -1;
    LineBackend* l = Line(false);
    if (l && !(mcr_ & kMcrLoop) && (mcr_ & kMcrRts) && rxCount_ < RxCapacity()) fd = l->PollFd();
    if (fd != waitFd_) {
        if (waitFd_ >= 0) RemoveWaitFd(waitFd_);
        if (fd >= 0) AddWaitFd(fd);
        waitFd_ = fd;
    }
}

void Uart::ClearRx() { rxHead_ = rxCount_ = 0; }

void Uart::PushRx(uint8_t b) {
    if (rxCount_ >= RxCapacity()) {
        lsrErr_ |= kLsrOe;   // the byte is lost
        return;
    }
    rx_[(rxHead_ + rxCount_) % 16] = b;
    ++rxCount_;
}

void Uart::PullRx() {
    if ((mcr_ & kMcrLoop) || !(mcr_ & kMcrRts)) return;
    LineBackend* l = Line(false);
    if (!l) return;
    int room = RxCapacity() - rxCount_;
    if (room <= 0) return;
    uint8_t buf[16];
    size_t got = l->Read(buf, size_t(room));
    for (size_t i = 0; i < got; ++i) PushRx(buf[i]);
}

void Uart::FlushTx() {
    if (txCount_ == 0) return;
    LineBackend* l = Line(true);
    size_t put = l ? l->Write(tx_, size_t(txCount_)) : size_t(txCount_);
    if (put == 0) return;
    for (int i = int(put); i < txCount_; ++i) tx_[i - int(put)] = tx_[i];
    txCount_ -= int(put);
    if (txCount_ == 0) threPending_ = true;
}

void Uart::Transmit(uint8_t b) {
    threPending_ = false;
    if (mcr_ & kMcrLoop) {
        PushRx(b);
        threPending_ = true;
        return;
    }
    int cap = fifoOn_ ? 16 : 1;
    if (txCount_ < cap) tx_[txCount_++] = b;   // else the byte is overwritten away, as on the chip
    FlushTx();
}

void Uart::SetModemInputs(bool cts, bool dsr, bool ri, bool dcd) {
    uint8_t now = uint8_t((cts ? 0x10 : 0) | (dsr ? 0x20 : 0) | (ri ? 0x40 : 0) | (dcd ? 0x80 : 0));
    uint8_t old = msr_ & 0xF0;
    uint8_t delta = msr_ & 0x0F;
    uint8_t changed = uint8_t(old ^ now);
    if (changed & 0x10) delta |= 0x01;
    if (changed & 0x20) delta |= 0x02;
    if ((old & 0x40) && !(now & 0x40)) delta |= 0x04;   // trailing edge of RI
    if (changed & 0x80) delta |= 0x08;
    msr_ = uint8_t(now | delta);
}

void Uart::ApplyMcr(uint8_t old) {
    if (mcr_ & kMcrLoop) {
        SetModemInputs(mcr_ & kMcrRts, mcr_ & kMcrDtr, mcr_ & kMcrOut1, mcr_ & kMcrOut2);
        return;
    }
    LineBackend* l = Line(true);
    if (!l) return;
    bool dtr = mcr_ & kMcrDtr, rts = mcr_ & kMcrRts;
    if (dtr != lineDtr_) {
        lineDtr_ = dtr;
        l->SetDtr(dtr);
    }
    if (rts != lineRts_) {
        lineRts_ = rts;
        l->SetRts(rts);
    }
    if (old & kMcrLoop) SetModemInputs(l->Cts(), true, false, l->Carrier());
}

void Uart::Poll() {
    LineBackend* l = Line(false);
    if (!l) return;
    if (!(mcr_ & kMcrLoop)) {
        FlushTx();
        PullRx();
        SetModemInputs(l->Cts(), true, false, l->Carrier());
        // The line gathers what a burst sends and writes it when the door
        // turns the transmit interrupt off (its ring is empty) or enough
        // has piled up.
        if (!(ier_ & 0x02)) l->EndBurst();
    }
    Update();
}

void Uart::InjectLineStatus(uint8_t bits) {
    lsrErr_ |= uint8_t(bits & 0x1E);
    Update();
}

uint8_t Uart::In(uint16_t port) {
    Attach();
    uint8_t v = 0xFF;
    bool dlab = lcr_ & 0x80;
    switch (port - base_) {
    case 0:
        if (dlab) { v = dll_; break; }
        if (rxCount_ > 0) {
            v = rx_[rxHead_];
            rxHead_ = (rxHead_ + 1) % 16;
            --rxCount_;
        } else {
            v = 0;
        }
        PullRx();   // the next byte moves up at once
        break;
    case 1:
        v = dlab ? dlm_ : ier_;
        break;
    case 2:
        v = Iir();
        if ((v & 0x0F) == 0x02) threPending_ = false;   // reading the cause clears THR empty
        break;
    case 3:
        v = lcr_;
        break;
    case 4:
        v = mcr_;
        break;
    case 5:
        FlushTx();   // lets a writer that waits for THR empty see it
        v = uint8_t((rxCount_ > 0 ? kLsrDr : 0) | lsrErr_ | (txCount_ == 0 ? kLsrThre | kLsrTemt : 0));
        if (fifoOn_ && lsrErr_) v |= kLsrFifoErr;
        lsrErr_ = 0;
        break;
    case 6:
        v = msr_;
        msr_ &= 0xF0;
        break;
    case 7:
        v = chip_ == UartChip::i8250 ? 0xFF : scr_;
        break;
    }
    Update();
    return v;
}

void Uart::Out(uint16_t port, uint8_t value) {
    Attach();
    bool dlab = lcr_ & 0x80;
    switch (port - base_) {
    case 0:
        if (dlab) dll_ = value;
        else Transmit(value);
        break;
    case 1:
        if (dlab) {
            dlm_ = value;
            break;
        }
        if ((ier_ & 0x02) && !(value & 0x02)) {
            LineBackend* l = Line(false);
            if (l) l->EndBurst();   // the burst is over
        }
        ier_ = uint8_t(value & 0x0F);
        // Enabling THR empty while the transmitter is empty raises it at once ("kick").
        if ((ier_ & 0x02) && txCount_ == 0) threPending_ = true;
        break;
    case 2: {
        if (chip_ == UartChip::i8250 || chip_ == UartChip::i16450) break;   // no FCR
        bool on = value & 0x01;
        if (on != fifoOn_) {
            ClearRx();
            txCount_ = 0;
        }
        fifoOn_ = on;
        if (value & 0x02) ClearRx();
        if ((value & 0x04) && txCount_ > 0) {
            txCount_ = 0;
            threPending_ = true;
        }
        fcrTrigger_ = uint8_t(value >> 6);
        break;
    }
    case 3: {
        lcr_ = value;
        if (!(value & 0x80)) {
            uint16_t d = divisor();
            uint32_t bps = d ? 115200u / d : 0;
            LineBackend* l = Line(true);
            if (bps && bps != speed_ && l) {
                speed_ = bps;
                l->SetSpeed(bps);
            }
        }
        break;
    }
    case 4: {
        uint8_t old = mcr_;
        mcr_ = uint8_t(value & 0x1F);
        ApplyMcr(old);
        break;
    }
    case 7:
        scr_ = value;
        break;
    default:
        break;   // LSR and MSR are read-only
    }
    Update();
}

}  // namespace pc
