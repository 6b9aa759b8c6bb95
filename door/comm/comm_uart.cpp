// Door kit: the UART way of the comm driver.
// The door's own interrupt handler fills a 4096-byte receive ring and
// drains a 2048-byte transmit ring; the main line changes the shared counts
// only with interrupts disabled.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/comm/comm_driver.h"
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/idle.h"
#include "platform/line.h"

namespace {

constexpr uint16_t kRxSize = 4096;
constexpr uint16_t kTxSize = 2048;
constexpr unsigned kBlockSize = kRxSize + kTxSize;   // one far block: receive ring, then transmit ring
constexpr uint16_t kRtsHigh = kRxSize - 1 - 32;      // 4063
constexpr uint16_t kRtsLow = kRxSize - 1 - 128;      // 3967
constexpr uint16_t kNoHighWater = 0x7FFF;

// ORDER: register offsets from the base address.
enum Reg { kData, kIer, kIir, kLcr, kMcr, kLsr, kMsr, kScratch };

// State shared with the interrupt handler.
struct UartWay {
    uint8_t* block;                 // kBlockSize bytes: rx ring then tx ring
    uint8_t* rx;                    // receive ring (4096)
    uint8_t* tx;                    // transmit ring (2048)
    uint16_t rxRead, rxWrite, rxCount;   // indices wrap at 4096
    uint16_t txRead, txWrite, txCount;   // indices wrap at 2048
    uint16_t rtsHigh;               // RTS high water mark (7FFFh without flow control)
    bool installed;                 // handler on the vector, UART programmed
    bool flowControl;               // CTS/RTS
    bool chainUnclaimed;            // pass interrupts the UART did not raise to prevVector
    bool cts, dcd;                  // as last seen in the MSR
    bool rtsLowered;                // RTS dropped because the receive ring is nearly full
    bool fifo;                      // FIFO present (16-byte transmit handler)
    bool ringBit;                   // trailing edge of RI, last modem status
    bool paused;                    // PauseOutput: the transmitter sends nothing
    uint16_t overruns, parities, framings;   // line errors since open
    uint16_t port[8];               // base + 0 .. base + 7
    uint8_t irq;                    // IRQ number
    uint8_t vectorNo;               // IRQ vector taken (08h + IRQ or 68h + IRQ)
    pc::Vector prevVector;          // what the vector held before
    void (*handlers[4])();          // per IIR cause: modem status, THR empty, receive, line status
};
UartWay uw;

// Interrupt flag saved around a change of a shared count.
struct NoInterrupts {
    bool was = pc::InterruptsEnabled();
    NoInterrupts() { pc::Disable(); }
    ~NoInterrupts() { if (was) pc::Enable(); }
};

uint8_t In(Reg r) { return pc::InPort(uw.port[r]); }
void Out(Reg r, uint8_t v) { pc::OutPort(uw.port[r], v); }

// DCD (and CTS) from a modem status value; a dropped carrier clears the sticky flag.
void TakeMsr(uint8_t msr, bool withCts) {
    uw.dcd = (msr & 0x80) != 0;
    if (!uw.dcd) commState.carrierFlag = 0;
    if (withCts) uw.cts = (msr & 0x10) != 0;
}

void StopTransmitInterrupt() { Out(kIer, 0x0D); }

void TxDone() {
    if (uw.txCount == 0 || uw.paused) {
        StopTransmitInterrupt();
        return;
    }
    if (uw.flowControl) {
        TakeMsr(In(kMsr), true);
        if (!uw.cts) StopTransmitInterrupt();
    }
}

void SendOneFromRing() {
    Out(kData, uw.tx[uw.txRead]);
    uw.txRead = uint16_t((uw.txRead + 1) % kTxSize);
    --uw.txCount;
}

void TxPlain() {
    if (uw.txCount > 0 && !uw.paused) SendOneFromRing();
    TxDone();
}

void TxOld8250() {
    if (uw.txCount > 0 && !uw.paused) {
        // Bounded: a transmitter that never empties must not hang the handler.
        for (int i = 0; i < 100000 && !(In(kLsr) & 0x20); ++i) pc::SpinStep();
        SendOneFromRing();
    }
    TxDone();
}

// The transmit FIFO takes 16 bytes per interrupt. (On the PC this loop ran
// with interrupts enabled; in the emulated PC nothing can come between.)
void TxFifo() {
    for (int i = 0; i < 16 && uw.txCount > 0 && !uw.paused; ++i) SendOneFromRing();
    TxDone();
}

void Receive() {
    uint8_t b = In(kData);
    if (uw.rxCount >= kRxSize) {
        // Ring full without flow control: the byte is lost and counted as an overrun.
        ++uw.overruns;
        return;
    }
    uw.rx[uw.rxWrite] = b;
    uw.rxWrite = uint16_t((uw.rxWrite + 1) % kRxSize);
    ++uw.rxCount;
    if (uw.rxCount >= uw.rtsHigh && !uw.rtsLowered) {
        uw.rtsLowered = true;
        Out(kMcr, uint8_t(In(kMcr) & ~0x02));
    }
}

void LineStatus() {
    uint8_t lsr = In(kLsr);
    if (lsr & 0x10) {
        // A break from the caller stops output as Ctrl-K does.
        StopTransmitInterrupt();
        uw.txRead = uw.txWrite = uw.txCount = 0;
        uw.rxRead = uw.rxWrite = 0;
        uw.rx[0] = 0x0B;
        uw.rxWrite = 1;
        uw.rxCount = 1;
        return;
    }
    if (lsr & 0x02) ++uw.overruns;
    else if (lsr & 0x04) ++uw.parities;
    else if (lsr & 0x08) ++uw.framings;
}

void ModemStatus() {
    uint8_t msr = In(kMsr);
    TakeMsr(msr, uw.flowControl);
    if (uw.flowControl && !uw.cts) StopTransmitInterrupt();
    else if (uw.txCount > 0 && !uw.paused) Out(kIer, 0x0F);
    uw.ringBit = (msr & 0x04) != 0;
}

void Handler(pc::Regs& r) {
    uint8_t iir = In(kIir);
    if (iir & 0x01) {
        if (uw.chainUnclaimed && uw.prevVector) {
            uw.prevVector(r);   // not ours: the previous handler answers (and sends its EOI)
            return;
        }
    } else {
        do {
            uw.handlers[(iir >> 1) & 3]();   // a receive time-out (0Ch) counts as receive
            iir = In(kIir);
        } while (!(iir & 0x01));
    }
    if (uw.irq >= 8) pc::OutPort(0xA0, 0x20);
    pc::OutPort(0x20, 0x20);
}

// Copies into the transmit ring and starts the transmit interrupt.
int Queue(const uint8_t* data, int n) {
    if (!uw.installed || !data || n <= 0) return 0;
    int room = kTxSize - uw.txCount;
    if (n > room) n = room;
    for (int i = 0; i < n; ++i) {
        uw.tx[uw.txWrite] = data[i];
        uw.txWrite = uint16_t((uw.txWrite + 1) % kTxSize);
    }
    {
        NoInterrupts guard;
        uw.txCount = uint16_t(uw.txCount + n);
    }
    TakeMsr(In(kMsr), uw.flowControl);
    if (!(uw.flowControl && !uw.cts) && !uw.paused) Out(kIer, 0x0F);
    return n;
}

void FifoDetect(uint8_t v) {
    Out(kIir, 0);   // FCR
    Out(kIir, v);
    uint8_t iir = In(kIir);
    if (!(iir & 0xC0)) {
        uw.fifo = false;
        Out(kIir, 0);
        Out(kScratch, 0x41);
        if (In(kScratch) != 0x41) {   // no scratch register: an old 8250
            commState.uartKind = "8250 (old)";
            uw.handlers[1] = TxOld8250;
        } else {
            commState.uartKind = "8250A/16450";
            uw.handlers[1] = TxPlain;
        }
    } else {
        uw.fifo = true;
        bool works = (iir & 0x40) != 0;   // IIR bits 7-6 both set: the FIFO works
        commState.uartKind = works ? "16550A FIFO" : "16550 FIFO";
        uw.handlers[1] = TxFifo;
    }
}

// Sleeps this many emulated milliseconds.
void WaitMs(int ms) {
    int64_t end = pc::EmulatedMillis() + ms;
    for (int64_t left = ms; left > 0; left = end - pc::EmulatedMillis())
        pc::IdleWait(int(left < 55 ? left : 55));
}

// ---- The table slots ----

int RingIndicator() { return uw.ringBit ? 1 : 0; }
int Cts() { return uw.cts ? 1 : 0; }
int Detect() {
    TakeMsr(In(kMsr), true);
    return uw.dcd ? 1 : 0;
}

void PurgeOut();
void PurgeIn();

int Present() {
    if (uw.dcd) return 1;
    StopTransmitInterrupt();
    // A carrier that comes back within 1.5 s was not lost. A host that sent
    // SIGHUP or SIGTERM wants the door gone: no carrier comes back then.
    for (int i = 0; i < 15 && !pc::CarrierSignalled(); ++i) {
        WaitMs(100);
        TakeMsr(In(kMsr), uw.flowControl);
        if (uw.dcd) return 1;
    }
    PurgeOut();
    PurgeIn();
    return 0;
}

uint16_t SpeedCode(int32_t speed) {
    switch (speed) {
    case 300: return 384;
    case 2400: return 48;
    case 4800: return 24;
    case 9600: return 12;
    case 19200: return 6;
    case 38400: return 3;
    case 57600: return 2;
    case 115200: return 1;
    default: return 96;
    }
}

void SetLine(uint16_t divisor) {
    Out(kLcr, 0x80);
    Out(kIer, uint8_t(divisor >> 8));
    Out(kData, uint8_t(divisor));
    Out(kLcr, 0x03);
}

int InCount() { return uw.rxCount; }
int OutCount() { return uw.txCount; }
int Framing() { return uw.framings; }
int Overrun() { return uw.overruns; }
int Parity() { return uw.parities; }
void DtrOff() { Out(kMcr, uint8_t(In(kMcr) & 0x1E)); }
void DtrOn() { Out(kMcr, uint8_t(In(kMcr) | 0x01)); }
// The mark changes before the MCR write: the write may let the receive
// interrupt in, and it must see the mark as it will be.
void RtsOff() {
    uw.rtsLowered = true;
    Out(kMcr, uint8_t(In(kMcr) & 0x1D));
}
void RtsOn() {
    uw.rtsLowered = false;
    Out(kMcr, uint8_t(In(kMcr) | 0x02));
}

void Kick() {
    if (uw.txCount == 0 || uw.paused) return;
    TakeMsr(In(kMsr), uw.flowControl);
    if (!(uw.flowControl && !uw.cts)) Out(kIer, 0x0F);
}

void PurgeOut() {
    StopTransmitInterrupt();
    {
        NoInterrupts guard;
        uw.txRead = uw.txWrite = uw.txCount = 0;
    }
    if (uw.fifo) Out(kIir, 0x47);
}

void PurgeIn() {
    {
        NoInterrupts guard;
        uw.rxRead = uw.rxWrite = uw.rxCount = 0;
    }
    if (uw.fifo) Out(kIir, 0x87);
    // RTS dropped for a full ring comes back only as bytes are read; with
    // the ring emptied here no read may come, and the caller would stay held.
    if (uw.rtsLowered) RtsOn();
}

// Ctrl-S stops the transmitter with the queued output kept (and counted, so
// nothing queued meanwhile can overrun the ring); Ctrl-Q starts it again.
void Resume() {
    uw.paused = false;
    if (uw.txCount > 0) Kick();
}
void Pause() {
    uw.paused = true;
    StopTransmitInterrupt();
}
void Hold() { StopTransmitInterrupt(); }

int PeekCtl() {
    for (uint16_t i = 0; i < uw.rxCount; ++i) {
        uint8_t b = uw.rx[(uw.rxRead + i) % kRxSize];
        if (b == 0x13 || b == 0x18 || b == 0x0B) return b;
    }
    return 0;
}

int Read() {
    if (uw.rxCount == 0) return -1;
    uint8_t b = uw.rx[uw.rxRead];
    uw.rxRead = uint16_t((uw.rxRead + 1) % kRxSize);
    {
        NoInterrupts guard;
        --uw.rxCount;
    }
    if (uw.rtsLowered && uw.rxCount <= kRtsLow) RtsOn();
    return b;
}

int ReadString(char* buf, int n) {
    if (!buf || n <= 0) return 0;
    int i = 0;
    for (int b; i < n - 1 && (b = Read()) >= 0;) buf[i++] = char(b);
    buf[i] = 0;
    return i;
}

int ReadBlock(uint8_t* buf, int n) {
    int i = 0;
    for (int b; buf && i < n && (b = Read()) >= 0;) buf[i++] = uint8_t(b);
    return i;
}

void SendOne(uint8_t ch) { Queue(&ch, 1); }
int SendMany(const uint8_t* data, int n) { return Queue(data, n); }

void Close() {
    if (!uw.installed) return;
    uint16_t maskPort = uw.irq < 8 ? 0x21 : 0xA1;
    pc::OutPort(maskPort, uint8_t(pc::InPort(maskPort) | (1u << (uw.irq & 7))));
    if (uw.fifo) Out(kIir, 0);
    Out(kIer, 0);
    Out(kMcr, uint8_t(In(kMcr) & ~0x08));
    pc::SetVector(uw.vectorNo, uw.prevVector);
    std::free(uw.block);
    uw.block = uw.rx = uw.tx = nullptr;
    uw.installed = false;
}

}  // namespace

int UartOpen(int port, uint16_t base, uint8_t irq, int32_t speed, bool flowControl,
             bool chainUnclaimed) {
    if (port == 1) {
        base = 0x3F8;
        irq = 4;
    } else if (port == 2) {
        base = 0x2F8;
        irq = 3;
    } else if (base == 0 || irq == 0 || irq > 15) {
        return 0;   // no IRQ and base for this port: no caller link
    }
    commDriver = CommDriver{RingIndicator, Cts, Detect, Present, SpeedCode, SetLine, InCount,
                            OutCount, Framing, Overrun, Parity, DtrOff, DtrOn, RtsOff,
                            RtsOn, Kick, PurgeOut, PurgeIn, Resume, Pause, Hold, PeekCtl,
                            Read, ReadString, ReadBlock, SendOne, Close, SendMany};
    commState.way = CommWay::uart;
    commState.outputCapacity = kTxSize;
    if (!uw.installed) {
        uint8_t* block = static_cast<uint8_t*>(std::malloc(kBlockSize));
        if (!block) {
            char msg[80];
            std::snprintf(msg, sizeof msg, "insufficient memory for comm buffers: %u : %ld",
                          kBlockSize, 0L);
            CommFatal(msg);
            return 0;
        }
        uw = UartWay{};
        uw.block = block;
        uw.rx = block;
        uw.tx = block + kRxSize;
    }
    uw.rxRead = uw.rxWrite = uw.rxCount = 0;
    uw.txRead = uw.txWrite = uw.txCount = 0;
    uw.flowControl = flowControl;
    uw.chainUnclaimed = chainUnclaimed;
    uw.rtsHigh = flowControl ? kRtsHigh : kNoHighWater;
    uw.rtsLowered = uw.paused = false;
    uw.overruns = uw.parities = uw.framings = 0;
    for (int i = 0; i < 8; ++i) uw.port[i] = uint16_t(base + i);
    uw.irq = irq;
    uw.handlers[0] = ModemStatus;
    uw.handlers[1] = TxPlain;
    uw.handlers[2] = Receive;
    uw.handlers[3] = LineStatus;
    if (!uw.installed) {
        Out(kIir, 0);   // FCR off
        if (In(kIir) & 0x30) {
            std::free(uw.block);
            uw.block = uw.rx = uw.tx = nullptr;
            CommFatal("Invalid comm port or UART not functioning");
            return 0;
        }
        SetLine(SpeedCode(speed));
        uw.vectorNo = uint8_t(irq < 8 ? 0x08 + irq : 0x68 + irq);
        uw.prevVector = pc::GetVector(uw.vectorNo);
        pc::SetVector(uw.vectorNo, Handler);
        uw.installed = true;
        {
            NoInterrupts guard;
            FifoDetect(0x07);
            In(kLsr);
            TakeMsr(In(kMsr), true);
            In(kData);
            uint16_t maskPort = irq < 8 ? 0x21 : 0xA1;
            pc::OutPort(maskPort, uint8_t(pc::InPort(maskPort) & ~(1u << (irq & 7))));
            Out(kIer, 0x0D);
            Out(kMcr, uint8_t(In(kMcr) | 0x0A));
        }
    }
    FifoDetect(0x87);
    return 1;
}

void ResetUartWay() {
    if (uw.installed) Close();
    std::free(uw.block);
    uw = UartWay{};
}
