// Emulated PC: the UART register model.
// Model choices: bytes are pulled from the line only while the receive FIFO
// has room and RTS is up (the far side honours RTS, so the host's buffers
// take the place of overruns); a byte written to THR goes to the line at
// once; a receive FIFO below its trigger level reports the character
// time-out at once. In loopback mode the line is left as it was.
#include "platform/uart.h"

#include <cstring>

#include "platform/idle.h"
#include "platform/pic.h"
#include "platform/uart_registers.h"

namespace pc {
using namespace uart;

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
    used_ = true;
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
    if (fifoOn_) fifoBits = chip_ == UartChip::i16550A ? kIirFifo16550A : kIirFifo16550;
    uint8_t cause = kIirNonePending;
    if ((ier_ & kIerLineStatus) && lsrErr_) {
        cause = kIirLineStatus;
    } else if ((ier_ & kIerRxData) && rxCount_ > 0) {
        cause = (!fifoOn_ || rxCount_ >= Trigger()) ? kIirRxData : kIirRxTimeout;
    } else if ((ier_ & kIerThre) && threPending_) {
        cause = kIirThre;
    } else if ((ier_ & kIerModemStatus) && (msr_ & kMsrDeltas)) {
        cause = kIirModemStatus;
    }
    return uint8_t(fifoBits | cause);
}

void Uart::Update() {
    bool line = (mcr_ & kMcrOut2) && !(Iir() & kIirNonePending);
    if (line && !irqLine_) RaiseIrq(irq_);
    if (!line && irqLine_) LowerIrq(irq_);
    irqLine_ = line;
    // Wake the idle wait for arriving bytes only while they would be taken,
    // so a full FIFO or a lowered RTS never turns a wait into a spin.
    int fd = -1;
    LineBackend* l = Line(false);
    if (l && !(mcr_ & kMcrLoop) && (mcr_ & kMcrRts) && rxCount_ < FifoCapacity()) fd = l->PollFd();
    if (fd != waitFd_) {
        if (waitFd_ >= 0) RemoveWaitFd(waitFd_);
        if (fd >= 0) AddWaitFd(fd);
        waitFd_ = fd;
    }
}

void Uart::ClearRx() { rxHead_ = rxCount_ = 0; }

void Uart::PushRx(uint8_t b) {
    if (rxCount_ >= FifoCapacity()) {
        lsrErr_ |= kLsrOe;   // the byte is lost
        return;
    }
    rx_[(rxHead_ + rxCount_) % kFifoDepth] = b;
    ++rxCount_;
}

void Uart::PullRx() {
    if ((mcr_ & kMcrLoop) || !(mcr_ & kMcrRts)) return;
    LineBackend* l = Line(false);
    if (!l) return;
    int room = FifoCapacity() - rxCount_;
    if (room <= 0) return;
    uint8_t buf[kFifoDepth];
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
    int cap = FifoCapacity();
    if (txCount_ < cap) tx_[txCount_++] = b;   // else the byte is overwritten away, as on the chip
    FlushTx();
}

void Uart::OutString(uint16_t port, const uint8_t* data, size_t n) {
    Attach();
    if (port != base_ || (lcr_ & kLcrDlab) || (mcr_ & kMcrLoop)) {
        PortDevice::OutString(port, data, n);
        return;
    }
    // As n writes to THR: each byte joins the FIFO, which the line empties
    // whenever it is full; what the line does not take stays (and a byte
    // written to a full FIFO is lost, as on the chip).
    threPending_ = false;
    int cap = FifoCapacity();
    while (n > 0) {
        if (txCount_ >= cap) FlushTx();
        if (txCount_ >= cap) {   // the line takes nothing: the bytes are lost
            ++data;
            --n;
            continue;
        }
        size_t take = size_t(cap - txCount_) < n ? size_t(cap - txCount_) : n;
        std::memcpy(tx_ + txCount_, data, take);
        txCount_ += int(take);
        data += take;
        n -= take;
    }
    FlushTx();
    Update();
}

void Uart::SetModemInputs(bool cts, bool dsr, bool ri, bool dcd) {
    uint8_t now = uint8_t((cts ? kMsrCts : 0) | (dsr ? kMsrDsr : 0) | (ri ? kMsrRi : 0) |
                          (dcd ? kMsrDcd : 0));
    uint8_t old = msr_ & kMsrInputs;
    uint8_t delta = msr_ & kMsrDeltas;
    uint8_t changed = uint8_t(old ^ now);
    if (changed & kMsrCts) delta |= kMsrDeltaCts;
    if (changed & kMsrDsr) delta |= kMsrDeltaDsr;
    if ((old & kMsrRi) && !(now & kMsrRi)) delta |= kMsrTrailingRi;
    if (changed & kMsrDcd) delta |= kMsrDeltaDcd;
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
        if (!(ier_ & kIerThre)) l->EndBurst();
    }
    Update();
}

void Uart::InjectLineStatus(uint8_t bits) {
    lsrErr_ |= uint8_t(bits & kLsrErrors);
    Update();
}

uint8_t Uart::In(uint16_t port) {
    Attach();
    uint8_t v = 0xFF;
    bool dlab = lcr_ & kLcrDlab;
    switch (port - base_) {
    case kRbrThr:
        if (dlab) { v = dll_; break; }
        if (rxCount_ > 0) {
            v = rx_[rxHead_];
            rxHead_ = (rxHead_ + 1) % kFifoDepth;
            --rxCount_;
        } else {
            v = 0;
        }
        PullRx();   // the next byte moves up at once
        break;
    case kIer:
        v = dlab ? dlm_ : ier_;
        break;
    case kIirFcr:
        v = Iir();
        if ((v & kIirCauseMask) == kIirThre) threPending_ = false;   // reading the cause clears THR empty
        break;
    case kLcr:
        v = lcr_;
        break;
    case kMcr:
        v = mcr_;
        break;
    case kLsr:
        FlushTx();   // lets a writer that waits for THR empty see it
        v = uint8_t((rxCount_ > 0 ? kLsrDr : 0) | lsrErr_ | (txCount_ == 0 ? kLsrThre | kLsrTemt : 0));
        if (fifoOn_ && lsrErr_) v |= kLsrFifoErr;
        lsrErr_ = 0;
        break;
    case kMsr:
        v = msr_;
        msr_ &= kMsrInputs;
        break;
    case kScr:
        v = chip_ == UartChip::i8250 ? 0xFF : scr_;
        break;
    }
    Update();
    return v;
}

void Uart::Out(uint16_t port, uint8_t value) {
    Attach();
    bool dlab = lcr_ & kLcrDlab;
    switch (port - base_) {
    case kRbrThr:
        if (dlab) dll_ = value;
        else Transmit(value);
        break;
    case kIer:
        if (dlab) {
            dlm_ = value;
            break;
        }
        if ((ier_ & kIerThre) && !(value & kIerThre)) {
            LineBackend* l = Line(false);
            if (l) l->EndBurst();   // the burst is over
        }
        ier_ = uint8_t(value & kIerAll);
        // Enabling THR empty while the transmitter is empty raises it at once ("kick").
        if ((ier_ & kIerThre) && txCount_ == 0) threPending_ = true;
        break;
    case kIirFcr: {
        if (chip_ == UartChip::i8250 || chip_ == UartChip::i16450) break;   // no FCR
        bool on = value & kFcrEnable;
        if (on != fifoOn_) {
            ClearRx();
            txCount_ = 0;
        }
        fifoOn_ = on;
        if (value & kFcrClearRx) ClearRx();
        if ((value & kFcrClearTx) && txCount_ > 0) {
            txCount_ = 0;
            threPending_ = true;
        }
        fcrTrigger_ = uint8_t(value >> kFcrTriggerShift);
        break;
    }
    case kLcr: {
        lcr_ = value;
        if (!(value & kLcrDlab)) {
            uint16_t d = divisor();
            uint32_t bps = d ? kDivisorClock / d : 0;
            LineBackend* l = Line(true);
            if (bps && bps != speed_ && l) {
                speed_ = bps;
                l->SetSpeed(bps);
            }
        }
        break;
    }
    case kMcr: {
        uint8_t old = mcr_;
        mcr_ = uint8_t(value & kMcrMask);
        ApplyMcr(old);
        break;
    }
    case kScr:
        scr_ = value;
        break;
    default:
        break;   // LSR and MSR are read-only
    }
    Update();
}

}  // namespace pc
