// Door kit: the FOSSIL way of the comm driver.
// Every slot is an INT 14h extended-service call on the FOSSIL port
// (commPort - 1); the driver keeps its own buffers.
#include <cstring>

#include "door/comm/comm_driver.h"
#include "platform/cpu.h"
#include "platform/fossil_functions.h"

namespace {

using namespace pc::fossil;

// The driver's output buffer must hold this much; the door leaves it
// kOutputSlack bytes short of full.
constexpr uint16_t kMinOutputBuffer = 2048, kOutputSlack = 128;

// Set by FossilOpen before its first driver call, because the helpers below all take DX from here;
// COM1 is port 0.
struct FossilWay {
    uint16_t port;          // DX of every call
};
FossilWay fossilWay;

// For functions whose arguments fit in AL. The whole register set comes back, so a caller can pick
// AX for a status or AL for a byte.
pc::Regs Call(uint8_t ah, uint8_t al = 0) {
    pc::Regs r;
    r.ax = uint16_t((ah << 8) | al);
    r.dx = fossilWay.port;
    pc::Int86(kInterrupt, r);
    return r;
}

// The information block; false when the driver gives fewer bytes.
bool Info(uint8_t block[kInfoBytes]) {
    pc::Regs r;
    r.ax = uint16_t(kDriverInfo << 8);
    r.cx = kInfoBytes;
    r.dx = fossilWay.port;
    r.ptr = block;
    r.ptr2 = block;
    pc::Int86(kInterrupt, r);
    return r.ax >= kInfoBytes;
}

// Low byte first: 00h, 10h gives 1000h, or 4096.
uint16_t Word(const uint8_t* b, int at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

int RingIndicator() { return 0; }
int Cts() { return 1; }
// Each reading also ANDs DCD into the sticky flag, so one reading without carrier clears it, and a
// carrier that returns does not set it again.
int Detect() {
    pc::Regs r = Call(kStatus);
    uint8_t dcd = uint8_t(r.al() & kStatusDcd);
    commState.carrierFlag &= dcd;
    return dcd ? 1 : 0;
}
// Once the sticky flag is clear this answers 0 without asking the driver, until CommStartCall sets
// the flag for a new call.
int Present() { return commState.carrierFlag ? Detect() : 0; }

// kSetLine's speed code (bits 7-5 of AL).
uint16_t SpeedCode(int32_t speed) {
    switch (speed) {
    case 300: return 2;
    case 2400: return 5;
    case 4800: return 6;
    case 9600: return 7;
    case 19200: return 0;
    case 38400: return 1;
    default: return 4;   // 1200; the BIOS codes go no higher than 38400
    }
}

void SetLine(uint16_t code) { Call(kSetLine, uint8_t((code << kSpeedShift) + kFormat8N2)); }

// Bytes waiting are size minus free: 4096 with 4090 free gives 6. If the information block can't
// be had, the buffer counts as empty.
int InCount() {
    uint8_t b[kInfoBytes] = {};
    if (!Info(b)) return 0;
    return Word(b, kInfoInputSize) - Word(b, kInfoInputFree);
}
int OutCount() {
    uint8_t b[kInfoBytes] = {};
    if (!Info(b)) return 0;
    return Word(b, kInfoOutputSize) - Word(b, kInfoOutputFree);
}
int Zero() { return 0; }
void DtrOff() { Call(kSetDtr, 0); }
void DtrOn() { Call(kSetDtr, 1); }
void Nothing() {}
void PurgeOut() { Call(kPurgeOutput); }
void PurgeIn() { Call(kPurgeInput); }
void Resume() { Call(kCtlCKTransmit, 0); }
void Pause() { Call(kCtlCKTransmit, kTransmitterOff); }

// Only the byte at the front is examined; a control key behind other input shows up once the bytes
// before it have been read.
int PeekCtl() {
    if (InCount() == 0) return 0;
    pc::Regs r = Call(kPeek);
    return (r.ax == kCtrlK || r.ax == kCtrlS || r.ax == kCtrlX) ? r.ax : 0;
}

// The receive call waits for a byte, so an empty buffer is answered with -1 first; otherwise the
// door would block here.
int Read() {
    if (InCount() == 0) return -1;
    return Call(kReceiveWait).al();
}

int ReadBlock(uint8_t* buf, int n) {
    if (!buf || n <= 0) return 0;
    pc::Regs r;
    r.ax = uint16_t(kReadBlock << 8);
    // CX holds 16 bits: without the limit a request for 70000 would wrap to 4464.
    r.cx = uint16_t(n > 0xFFFF ? 0xFFFF : n);
    r.dx = fossilWay.port;
    r.ptr = buf;
    r.ptr2 = buf;
    pc::Int86(kInterrupt, r);
    return r.ax;
}

int ReadString(char* buf, int n) {
    if (!buf || n <= 0) return 0;
    // One byte is kept for the terminator; with n of 1 nothing is read and the string is empty.
    int got = ReadBlock(reinterpret_cast<uint8_t*>(buf), n - 1);
    buf[got] = 0;
    return got;
}

void SendOne(uint8_t ch) { Call(kSendWait, ch); }

// May take fewer than n bytes; SendBlock advances by the returned count and sends the remainder in
// a later round.
int SendMany(const uint8_t* data, int n) {
    if (!data || n <= 0) return 0;
    pc::Regs r;
    r.ax = uint16_t(kWriteBlock << 8);
    r.cx = uint16_t(n > 0xFFFF ? 0xFFFF : n);
    r.dx = fossilWay.port;
    r.ptr = const_cast<uint8_t*>(data);
    r.ptr2 = r.ptr;
    pc::Int86(kInterrupt, r);
    return r.ax;
}

}  // namespace

int FossilOpen(int port, int32_t speed, bool flowControl) {
    fossilWay.port = uint16_t(port - 1);
    // Filled by position, so the order must match the slots of CommDriver. Line error counts read
    // 0, and the RTS and kick slots do nothing.
    commDriver = CommDriver{RingIndicator, Cts, Detect, Present, SpeedCode, SetLine, InCount,
                            OutCount, Zero, Zero, Zero, DtrOff, DtrOn, Nothing, Nothing,
                            Nothing, PurgeOut, PurgeIn, Resume, Pause, Nothing, PeekCtl, Read,
                            ReadString, ReadBlock, SendOne, Nothing, SendMany};
    commState.way = CommWay::fossil;
    commState.uartKind = "";
    pc::Regs r;
    r.ax = uint16_t(kInitialise << 8);
    r.bx = 0;
    r.dx = fossilWay.port;
    pc::Int86(kInterrupt, r);
    if (r.ax != kInitialised) {
        // A fatal hook may return, so each failure also returns 0 and CommOpen leaves the port
        // marked closed.
        CommFatal("Invalid comm port - FOSSIL driver not found");
        return 0;
    }
    uint8_t info[kInfoBytes] = {};
    if (!Info(info)) {
        CommFatal("Error obtaining FOSSIL information");
        return 0;
    }
    if (flowControl) Call(kFlowControl, kFlowCtsRts);
    // Clears any transmitter stop, as Resume does, so output starts unpaused.
    Call(kCtlCKTransmit, 0);
    SetLine(SpeedCode(speed));
    uint16_t outputSize = Word(info, kInfoOutputSize);
    if (outputSize < kMinOutputBuffer) {
        CommFatal("Output buffer must be configured for at least 2048 bytes");
        return 0;
    }
    // A 2048-byte buffer gives 1920, the limit WaitRoom compares the queued bytes against.
    commState.outputCapacity = outputSize - kOutputSlack;
    return 1;
}

void ResetFossilWay() { fossilWay = FossilWay{}; }
