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
UartWay uartWay;

// Interrupt flag saved around a change of a shared count.
struct NoInterrupts {
    bool was = pc::InterruptsEnabled();
    NoInterrupts() { pc::Disable(); }
    ~NoInterrupts() { if (was) pc::Enable(); }
};

uint8_t In(Reg r) { return pc::InPort(uartWay.port[r]); }
void Out(Reg r, uint8_t v) { pc::OutPort(uartWay.port[r], v); }

// DCD (and CTS) from a modem status value; a dropped carrier clears the sticky flag.
void TakeMsr(uint8_t msr, bool withCts) {
    uartWay.dcd = (msr & 0x80) != 0;
    if (!uartWay.dcd) commState.carrierFlag = 0;
    if (withCts) uartWay.cts = (msr & 0x10) != 0;
}

void StopTransmitInterrupt() { Out(kIer, 0x0D); }

void TxDone() {
    if (uartWay.txCount == 0 || uartWay.paused) {
        StopTransmitInterrupt();
        return;
    }
    if (uartWay.flowControl) {
        TakeMsr(In(kMsr), true);
        if (!uartWay.cts) StopTransmitInterrupt();
    }
}

void SendOneFromRing() {
    Out(kData, uartWay.tx[uartWay.txRead]);
    uartWay.txRead = uint16_t((uartWay.txRead + 1) % kTxSize);
    --uartWay.txCount;
}

void TxPlain() {
    if (uartWay.txCount > 0 && !uartWay.paused) SendOneFromRing();
    TxDone();
}

void TxOld8250() {
    if (uartWay.txCount > 0 && !uartWay.paused) {
        // Bounded: a transmitter that never empties must not hang the handler.
        for (int i = 0; i < 100000 && !(In(kLsr) & 0x20); ++i) pc::SpinStep();
        SendOneFromRing();
    }
    TxDone();
}

// The transmit FIFO takes 16 bytes per interrupt. (On the PC this loop ran
// with interrupts enabled; in the emulated PC nothing can come between.)
void TxFifo() {
    for (int i = 0; i < 16 && uartWay.txCount > 0 && !uartWay.paused; ++i) SendOneFromRing();
    TxDone();
}

void Receive() {
    uint8_t b = In(kData);
    if (uartWay.rxCount >= kRxSize) {
        // Ring full without flow control: the byte is lost and counted as an overrun.
        ++uartWay.overruns;
        return;
    }
    uartWay.rx[uartWay.rxWrite] = b;
    uartWay.rxWrite = uint16_t((uartWay.rxWrite + 1) % kRxSize);
    ++uartWay.rxCount;
    if (uartWay.rxCount >= uartWay.rtsHigh && !uartWay.rtsLowered) {
        uartWay.rtsLowered = true;
        Out(kMcr, uint8_t(In(kMcr) & ~0x02));
    }
}

void LineStatus() {
    uint8_t lsr = In(kLsr);
    if (lsr & 0x10) {
        // A break from the caller stops output as Ctrl-K does.
        StopTransmitInterrupt();
        uartWay.txRead = uartWay.txWrite = uartWay.txCount = 0;
        uartWay.rxRead = uartWay.rxWrite = 0;
        uartWay.rx[0] = 0x0B;
        uartWay.rxWrite = 1;
        uartWay.rxCount = 1;
        return;
    }
    if (lsr & 0x02) ++uartWay.overruns;
    else if (lsr & 0x04) ++uartWay.parities;
    else if (lsr & 0x08) ++uartWay.framings;
}

void ModemStatus() {
    uint8_t msr = In(kMsr);
    TakeMsr(msr, uartWay.flowControl);
    if (uartWay.flowControl && !uartWay.cts) StopTransmitInterrupt();
    else if (uartWay.txCount > 0 && !uartWay.paused) Out(kIer, 0x0F);
    uartWay.ringBit = (msr & 0x04) != 0;
}

void Handler(pc::Regs& r) {
    uint8_t iir = In(kIir);
    if (iir & 0x01) {
        if (uartWay.chainUnclaimed && uartWay.prevVector) {
            uartWay.prevVector(r);   // not ours: the previous handler answers (and sends its EOI)
            return;
        }
    } else {
        do {
            uartWay.handlers[(iir >> 1) & 3]();   // a receive time-out (0Ch) counts as receive
            iir = In(kIir);
        } while (!(iir & 0x01));
    }
    if (uartWay.irq >= 8) pc::OutPort(0xA0, 0x20);
    pc::OutPort(0x20, 0x20);
}

// Copies into the transmit ring and starts the transmit interrupt.
int Queue(const uint8_t* data, int n) {
    if (!uartWay.installed || !data || n <= 0) return 0;
    int room = kTxSize - uartWay.txCount;
    if (n > room) n = room;
    for (int i = 0; i < n; ++i) {
        uartWay.tx[uartWay.txWrite] = data[i];
        uartWay.txWrite = uint16_t((uartWay.txWrite + 1) % kTxSize);
    }
    {
        NoInterrupts guard;
        uartWay.txCount = uint16_t(uartWay.txCount + n);
    }
    TakeMsr(In(kMsr), uartWay.flowControl);
    if (!(uartWay.flowControl && !uartWay.cts) && !uartWay.paused) Out(kIer, 0x0F);
    return n;
}

void FifoDetect(uint8_t v) {
    Out(kIir, 0);   // FCR
    Out(kIir, v);
    uint8_t iir = In(kIir);
    if (!(iir & 0xC0)) {
        uartWay.fifo = false;
        Out(kIir, 0);
        Out(kScratch, 0x41);
        if (In(kScratch) != 0x41) {   // no scratch register: an old 8250
            commState.uartKind = "8250 (old)";
            uartWay.handlers[1] = TxOld8250;
        } else {
            commState.uartKind = "8250A/16450";
            uartWay.handlers[1] = TxPlain;
        }
    } else {
        uartWay.fifo = true;
        bool works = (iir & 0x40) != 0;   // IIR bits 7-6 both set: the FIFO works
        commState.uartKind = works ? "16550A FIFO" : "16550 FIFO";
        uartWay.handlers[1] = TxFifo;
    }
}

// Sleeps this many emulated milliseconds.
void WaitMs(int ms) {
    int64_t end = pc::EmulatedMillis() + ms;
    for (int64_t left = ms; left > 0; left = end - pc::EmulatedMillis())
        pc::IdleWait(int(left < 55 ? left : 55));
}

// ---- The table slots ----

int RingIndicator() { return uartWay.ringBit ? 1 : 0; }
int Cts() { return uartWay.cts ? 1 : 0; }
int Detect() {
    TakeMsr(In(kMsr), true);
    return uartWay.dcd ? 1 : 0;
}

void PurgeOut();
void PurgeIn();

int Present() {
    if (uartWay.dcd) return 1;
    StopTransmitInterrupt();
    // A carrier that comes back within 1.5 s was not lost. A host that sent
    // SIGHUP or SIGTERM wants the door gone: no carrier comes back then.
    for (int i = 0; i < 15 && !pc::CarrierSignalled(); ++i) {
        WaitMs(100);
        TakeMsr(In(kMsr), uartWay.flowControl);
        if (uartWay.dcd) return 1;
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

int InCount() { return uartWay.rxCount; }
int OutCount() { return uartWay.txCount; }
int Framing() { return uartWay.framings; }
int Overrun() { return uartWay.overruns; }
int Parity() { return uartWay.parities; }
void DtrOff() { Out(kMcr, uint8_t(In(kMcr) & 0x1E)); }
void DtrOn() { Out(kMcr, uint8_t(In(kMcr) | 0x01)); }
// The mark changes before the MCR write: the write may let the receive
// interrupt in, and it must see the mark as it will be.
void RtsOff() {
    uartWay.rtsLowered = true;
    Out(kMcr, uint8_t(In(kMcr) & 0x1D));
}
void RtsOn() {
    uartWay.rtsLowered = false;
    Out(kMcr, uint8_t(In(kMcr) | 0x02));
}

void Kick() {
    if (uartWay.txCount == 0 || uartWay.paused) return;
    TakeMsr(In(kMsr), uartWay.flowControl);
    if (!(uartWay.flowControl && !uartWay.cts)) Out(kIer, 0x0F);
}

void PurgeOut() {
    StopTransmitInterrupt();
    {
        NoInterrupts guard;
        uartWay.txRead = uartWay.txWrite = uartWay.txCount = 0;
    }
    if (uartWay.fifo) Out(kIir, 0x47);
}

void PurgeIn() {
    {
        NoInterrupts guard;
        uartWay.rxRead = uartWay.rxWrite = uartWay.rxCount = 0;
    }
    if (uartWay.fifo) Out(kIir, 0x87);
    // RTS dropped for a full ring comes back only as bytes are read; with
    // the ring emptied here no read may come, and the caller would stay held.
    if (uartWay.rtsLowered) RtsOn();
}

// Ctrl-S stops the transmitter with the queued output kept (and counted, so
// nothing queued meanwhile can overrun the ring); Ctrl-Q starts it again.
void Resume() {
    uartWay.paused = false;
    if (uartWay.txCount > 0) Kick();
}
void Pause() {
    uartWay.paused = true;
    StopTransmitInterrupt();
}
void Hold() { StopTransmitInterrupt(); }

int PeekCtl() {
    for (uint16_t i = 0; i < uartWay.rxCount; ++i) {
        uint8_t b = uartWay.rx[(uartWay.rxRead + i) % kRxSize];
        if (b == 0x13 || b == 0x18 || b == 0x0B) return b;
    }
    return 0;
}

int Read() {
    if (uartWay.rxCount == 0) return -1;
    uint8_t b = uartWay.rx[uartWay.rxRead];
    uartWay.rxRead = uint16_t((uartWay.rxRead + 1) % kRxSize);
    {
        NoInterrupts guard;
        --uartWay.rxCount;
    }
    if (uartWay.rtsLowered && uartWay.rxCount <= kRtsLow) RtsOn();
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
    if (!uartWay.installed) return;
    uint16_t maskPort = uartWay.irq < 8 ? 0x21 : 0xA1;
    pc::OutPort(maskPort, uint8_t(pc::InPort(maskPort) | (1u << (uartWay.irq & 7))));
    if (uartWay.fifo) Out(kIir, 0);
    Out(kIer, 0);
    Out(kMcr, uint8_t(In(kMcr) & ~0x08));
    pc::SetVector(uartWay.vectorNo, uartWay.prevVector);
    std::free(uartWay.block);
    uartWay.block = uartWay.rx = uartWay.tx = nullptr;
    uartWay.installed = false;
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
    if (!uartWay.installed) {
        uint8_t* block = static_cast<uint8_t*>(std::malloc(kBlockSize));
        if (!block) {
            char msg[80];
            std::snprintf(msg, sizeof msg, "insufficient memory for comm buffers: %u : %ld",
                          kBlockSize, 0L);
            CommFatal(msg);
            return 0;
        }
        uartWay = UartWay{};
        uartWay.block = block;
        uartWay.rx = block;
        uartWay.tx = block + kRxSize;
    }
    uartWay.rxRead = uartWay.rxWrite = uartWay.rxCount = 0;
    uartWay.txRead = uartWay.txWrite = uartWay.txCount = 0;
    uartWay.flowControl = flowControl;
    uartWay.chainUnclaimed = chainUnclaimed;
    uartWay.rtsHigh = flowControl ? kRtsHigh : kNoHighWater;
    uartWay.rtsLowered = uartWay.paused = false;
    uartWay.overruns = uartWay.parities = uartWay.framings = 0;
    for (int i = 0; i < 8; ++i) uartWay.port[i] = uint16_t(base + i);
    uartWay.irq = irq;
    uartWay.handlers[0] = ModemStatus;
    uartWay.handlers[1] = TxPlain;
    uartWay.handlers[2] = Receive;
    uartWay.handlers[3] = LineStatus;
    if (!uartWay.installed) {
        Out(kIir, 0);   // FCR off
        if (In(kIir) & 0x30) {
            std::free(uartWay.block);
            uartWay.block = uartWay.rx = uartWay.tx = nullptr;
            CommFatal("Invalid comm port or UART not functioning");
            return 0;
        }
        SetLine(SpeedCode(speed));
        uartWay.vectorNo = uint8_t(irq < 8 ? 0x08 + irq : 0x68 + irq);
        uartWay.prevVector = pc::GetVector(uartWay.vectorNo);
        pc::SetVector(uartWay.vectorNo, Handler);
        uartWay.installed = true;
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
    if (uartWay.installed) Close();
    std::free(uartWay.block);
    uartWay = UartWay{};
}
