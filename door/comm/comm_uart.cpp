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
#include "platform/pic.h"
#include "platform/uart_registers.h"

namespace {

using namespace pc::uart;

constexpr uint16_t kRxSize = 4096;
constexpr uint16_t kTxSize = 2048;
constexpr unsigned kBlockSize = kRxSize + kTxSize;   // one far block: receive ring, then transmit ring
constexpr uint16_t kRtsHigh = kRxSize - 1 - 32;      // 4063
constexpr uint16_t kRtsLow = kRxSize - 1 - 128;      // 3967
constexpr uint16_t kNoHighWater = 0x7FFF;

// What the interrupt enable holds: every cause but THR empty while the
// transmitter idles, all four while the transmit ring is being emptied.
constexpr uint8_t kIerIdle = kIerRxData | kIerLineStatus | kIerModemStatus;   // 0Dh
constexpr uint8_t kIerSending = kIerAll;                                      // 0Fh
// The FIFO set-ups, each on with both FIFOs cleared: the receive trigger at
// 1 byte for the first detection, at 8 while the door runs (and after a purge
// of input), at 4 after a purge of output.
constexpr uint8_t kFcrClearBoth = kFcrEnable | kFcrClearRx | kFcrClearTx;
constexpr uint8_t kFcrDetect = kFcrClearBoth | kFcrTrigger1;     // 07h
constexpr uint8_t kFcrRunning = kFcrClearBoth | kFcrTrigger8;    // 87h
constexpr uint8_t kFcrPurgeIn = kFcrClearBoth | kFcrTrigger8;    // 87h
constexpr uint8_t kFcrPurgeOut = kFcrClearBoth | kFcrTrigger4;   // 47h
constexpr uint8_t kScratchProbe = 0x41;   // a byte the scratch register must give back
// Bounded wait for THR empty on the old 8250 (a transmitter that never empties must not hang).
constexpr int kThreSpins = 100000;
// The first two ports' standard places; other ports come with their base and IRQ.
constexpr uint16_t kCom1Base = 0x3F8, kCom2Base = 0x2F8;
constexpr uint8_t kCom1Irq = 4, kCom2Irq = 3;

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
    bool fifo;                      // FIFO present (kFifoDepth bytes per transmit interrupt)
    bool ringBit;                   // trailing edge of RI, last modem status
    bool paused;                    // PauseOutput: the transmitter sends nothing
    uint16_t overruns, parities, framings;   // line errors since open
    uint16_t port[kRegisterCount];  // base + 0 .. base + 7
    uint8_t irq;                    // IRQ number
    uint8_t vectorNo;               // IRQ vector taken (08h + IRQ or 68h + IRQ)
    pc::Vector prevVector;          // what the vector held before
    void (*handlers[4])();          // ORDER: per IIR cause: modem status, THR empty, receive, line status
};
UartWay uartWay;

// Interrupt flag saved around a change of a shared count.
struct NoInterrupts {
    bool was = pc::InterruptsEnabled();
    NoInterrupts() { pc::Disable(); }
    ~NoInterrupts() { if (was) pc::Enable(); }
};

uint8_t In(Register r) { return pc::InPort(uartWay.port[r]); }
void Out(Register r, uint8_t v) { pc::OutPort(uartWay.port[r], v); }

// DCD (and CTS) from a modem status value; a dropped carrier clears the sticky flag.
void TakeMsr(uint8_t msr, bool withCts) {
    uartWay.dcd = (msr & kMsrDcd) != 0;
    if (!uartWay.dcd) commState.carrierFlag = 0;
    if (withCts) uartWay.cts = (msr & kMsrCts) != 0;
}

void StopTransmitInterrupt() { Out(kIer, kIerIdle); }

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
    Out(kRbrThr, uartWay.tx[uartWay.txRead]);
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
        for (int i = 0; i < kThreSpins && !(In(kLsr) & kLsrThre); ++i) pc::SpinStep();
        SendOneFromRing();
    }
    TxDone();
}

// The transmit FIFO takes 16 bytes per interrupt, written with one string
// output (REP OUTSB). (On the PC this ran with interrupts enabled; in the
// emulated PC nothing can come between.)
void TxFifo() {
    uint8_t burst[kFifoDepth];
    int n = 0;
    while (n < kFifoDepth && uartWay.txCount > 0 && !uartWay.paused) {
        burst[n++] = uartWay.tx[uartWay.txRead];
        uartWay.txRead = uint16_t((uartWay.txRead + 1) % kTxSize);
        --uartWay.txCount;
    }
    if (n > 0) pc::OutPortString(uartWay.port[kRbrThr], burst, size_t(n));
    TxDone();
}

void Receive() {
    uint8_t b = In(kRbrThr);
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
        Out(kMcr, uint8_t(In(kMcr) & ~kMcrRts));
    }
}

void LineStatus() {
    uint8_t lsr = In(kLsr);
    if (lsr & kLsrBi) {
        // A break from the caller stops output as Ctrl-K does.
        StopTransmitInterrupt();
        uartWay.txRead = uartWay.txWrite = uartWay.txCount = 0;
        uartWay.rxRead = uartWay.rxWrite = 0;
        uartWay.rx[0] = kCtrlK;
        uartWay.rxWrite = 1;
        uartWay.rxCount = 1;
        return;
    }
    if (lsr & kLsrOe) ++uartWay.overruns;
    else if (lsr & kLsrPe) ++uartWay.parities;
    else if (lsr & kLsrFe) ++uartWay.framings;
}

void ModemStatus() {
    uint8_t msr = In(kMsr);
    TakeMsr(msr, uartWay.flowControl);
    if (uartWay.flowControl && !uartWay.cts) StopTransmitInterrupt();
    else if (uartWay.txCount > 0 && !uartWay.paused) Out(kIer, kIerSending);
    uartWay.ringBit = (msr & kMsrTrailingRi) != 0;
}

void Handler(pc::Regs& r) {
    uint8_t iir = In(kIirFcr);
    if (iir & kIirNonePending) {
        if (uartWay.chainUnclaimed && uartWay.prevVector) {
            uartWay.prevVector(r);   // not ours: the previous handler answers (and sends its EOI)
            return;
        }
    } else {
        do {
            uartWay.handlers[(iir >> 1) & 3]();   // a receive time-out (0Ch) counts as receive
            iir = In(kIirFcr);
        } while (!(iir & kIirNonePending));
    }
    if (uartWay.irq >= 8) pc::OutPort(pc::kPicSlaveCommand, pc::kPicEoi);
    pc::OutPort(pc::kPicMasterCommand, pc::kPicEoi);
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
    if (!(uartWay.flowControl && !uartWay.cts) && !uartWay.paused) Out(kIer, kIerSending);
    return n;
}

void FifoDetect(uint8_t fcr) {
    Out(kIirFcr, 0);   // FIFO off
    Out(kIirFcr, fcr);
    uint8_t iir = In(kIirFcr);
    if (!(iir & kIirFifoMask)) {
        uartWay.fifo = false;
        Out(kIirFcr, 0);
        Out(kScr, kScratchProbe);
        if (In(kScr) != kScratchProbe) {   // no scratch register: an old 8250
            commState.uartKind = "8250 (old)";
            uartWay.handlers[1] = TxOld8250;
        } else {
            commState.uartKind = "8250A/16450";
            uartWay.handlers[1] = TxPlain;
        }
    } else {
        uartWay.fifo = true;
        bool works = (iir & kIirFifoWorks) != 0;   // IIR bits 7-6 both set: the FIFO works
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

// The divisor of a speed the driver knows; any other speed is 1200 bit/s.
uint16_t SpeedCode(int32_t speed) {
    switch (speed) {
    case 300: case 2400: case 4800: case 9600: case 19200: case 38400: case 57600: case 115200:
        return uint16_t(kDivisorClock / uint32_t(speed));
    default: return uint16_t(kDivisorClock / 1200);
    }
}

void SetLine(uint16_t divisor) {
    Out(kLcr, kLcrDlab);
    Out(kDlm, uint8_t(divisor >> 8));
    Out(kDll, uint8_t(divisor));
    Out(kLcr, kLcr8Bits);
}

int InCount() { return uartWay.rxCount; }
int OutCount() { return uartWay.txCount; }
int Framing() { return uartWay.framings; }
int Overrun() { return uartWay.overruns; }
int Parity() { return uartWay.parities; }
void DtrOff() { Out(kMcr, uint8_t(In(kMcr) & (kMcrMask & ~kMcrDtr))); }
void DtrOn() { Out(kMcr, uint8_t(In(kMcr) | kMcrDtr)); }
// The mark changes before the MCR write: the write may let the receive
// interrupt in, and it must see the mark as it will be.
void RtsOff() {
    uartWay.rtsLowered = true;
    Out(kMcr, uint8_t(In(kMcr) & (kMcrMask & ~kMcrRts)));
}
void RtsOn() {
    uartWay.rtsLowered = false;
    Out(kMcr, uint8_t(In(kMcr) | kMcrRts));
}

void Kick() {
    if (uartWay.txCount == 0 || uartWay.paused) return;
    TakeMsr(In(kMsr), uartWay.flowControl);
    if (!(uartWay.flowControl && !uartWay.cts)) Out(kIer, kIerSending);
}

void PurgeOut() {
    StopTransmitInterrupt();
    {
        NoInterrupts guard;
        uartWay.txRead = uartWay.txWrite = uartWay.txCount = 0;
    }
    if (uartWay.fifo) Out(kIirFcr, kFcrPurgeOut);
}

void PurgeIn() {
    {
        NoInterrupts guard;
        uartWay.rxRead = uartWay.rxWrite = uartWay.rxCount = 0;
    }
    if (uartWay.fifo) Out(kIirFcr, kFcrPurgeIn);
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
        if (b == kCtrlS || b == kCtrlX || b == kCtrlK) return b;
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
    uint16_t maskPort = uartWay.irq < 8 ? pc::kPicMasterMask : pc::kPicSlaveMask;
    pc::OutPort(maskPort, uint8_t(pc::InPort(maskPort) | (1u << (uartWay.irq & 7))));
    if (uartWay.fifo) Out(kIirFcr, 0);
    Out(kIer, 0);
    Out(kMcr, uint8_t(In(kMcr) & ~kMcrOut2));
    pc::SetVector(uartWay.vectorNo, uartWay.prevVector);
    std::free(uartWay.block);
    uartWay.block = uartWay.rx = uartWay.tx = nullptr;
    uartWay.installed = false;
}

}  // namespace

int UartOpen(int port, uint16_t base, uint8_t irq, int32_t speed, bool flowControl,
             bool chainUnclaimed) {
    if (port == 1) {
        base = kCom1Base;
        irq = kCom1Irq;
    } else if (port == 2) {
        base = kCom2Base;
        irq = kCom2Irq;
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
    for (int i = 0; i < kRegisterCount; ++i) uartWay.port[i] = uint16_t(base + i);
    uartWay.irq = irq;
    uartWay.handlers[0] = ModemStatus;
    uartWay.handlers[1] = TxPlain;
    uartWay.handlers[2] = Receive;
    uartWay.handlers[3] = LineStatus;
    if (!uartWay.installed) {
        Out(kIirFcr, 0);   // FIFO off
        if (In(kIirFcr) & kIirUnusedBits) {
            std::free(uartWay.block);
            uartWay.block = uartWay.rx = uartWay.tx = nullptr;
            CommFatal("Invalid comm port or UART not functioning");
            return 0;
        }
        SetLine(SpeedCode(speed));
        uartWay.vectorNo = uint8_t(irq < 8 ? pc::kPicMasterVectorBase + irq
                                           : pc::kPicSlaveVectorBase + (irq - 8));
        uartWay.prevVector = pc::GetVector(uartWay.vectorNo);
        pc::SetVector(uartWay.vectorNo, Handler);
        uartWay.installed = true;
        {
            NoInterrupts guard;
            FifoDetect(kFcrDetect);
            In(kLsr);
            TakeMsr(In(kMsr), true);
            In(kRbrThr);
            uint16_t maskPort = irq < 8 ? pc::kPicMasterMask : pc::kPicSlaveMask;
            pc::OutPort(maskPort, uint8_t(pc::InPort(maskPort) & ~(1u << (irq & 7))));
            Out(kIer, kIerIdle);
            Out(kMcr, uint8_t(In(kMcr) | kMcrRts | kMcrOut2));
        }
    }
    FifoDetect(kFcrRunning);
    return 1;
}

void ResetUartWay() {
    if (uartWay.installed) Close();
    std::free(uartWay.block);
    uartWay = UartWay{};
}
