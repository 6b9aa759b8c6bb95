// Door kit: the FOSSIL way of the comm driver.
// Every slot is an INT 14h extended-service call on the FOSSIL port
// (commPort - 1); the driver keeps its own buffers.
#include <cstring>

#include "door/comm/comm_driver.h"
#include "platform/cpu.h"

namespace {

struct FossilWay {
    uint16_t port;          // DX of every call
};
FossilWay fossilWay;

pc::Regs Call(uint8_t ah, uint8_t al = 0) {
    pc::Regs r;
    r.ax = uint16_t((ah << 8) | al);
    r.dx = fossilWay.port;
    pc::Int86(0x14, r);
    return r;
}

// The 1Bh information block (19 bytes); false when the driver gives fewer.
bool Info(uint8_t block[19]) {
    pc::Regs r;
    r.ax = 0x1B00;
    r.cx = 19;
    r.dx = fossilWay.port;
    r.ptr = block;
    r.ptr2 = block;
    pc::Int86(0x14, r);
    return r.ax >= 19;
}

uint16_t Word(const uint8_t* b, int at) { return uint16_t(b[at] | (b[at + 1] << 8)); }

int RingIndicator() { return 0; }
int Cts() { return 1; }
int Detect() {
    pc::Regs r = Call(0x03);
    uint8_t dcd = uint8_t(r.al() & 0x80);
    commState.carrierFlag &= dcd;
    return dcd ? 1 : 0;
}
int Present() { return commState.carrierFlag ? Detect() : 0; }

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

void SetLine(uint16_t code) { Call(0x00, uint8_t(code * 32 + 0x17)); }

int InCount() {
    uint8_t b[19] = {};
    if (!Info(b)) return 0;
    return Word(b, 0x08) - Word(b, 0x0A);
}
int OutCount() {
    uint8_t b[19] = {};
    if (!Info(b)) return 0;
    return Word(b, 0x0C) - Word(b, 0x0E);
}
int Zero() { return 0; }
void DtrOff() { Call(0x06, 0); }
void DtrOn() { Call(0x06, 1); }
void Nothing() {}
void PurgeOut() { Call(0x09); }
void PurgeIn() { Call(0x0A); }
void Resume() { Call(0x10, 0); }
void Pause() { Call(0x10, 2); }   // transmitter stopped

int PeekCtl() {
    if (InCount() == 0) return 0;
    pc::Regs r = Call(0x0C);
    return (r.ax == 0x0B || r.ax == 0x13 || r.ax == 0x18) ? r.ax : 0;
}

int Read() {
    if (InCount() == 0) return -1;
    return Call(0x02).al();
}

int ReadBlock(uint8_t* buf, int n) {
    if (!buf || n <= 0) return 0;
    pc::Regs r;
    r.ax = 0x1800;
    r.cx = uint16_t(n > 0xFFFF ? 0xFFFF : n);
    r.dx = fossilWay.port;
    r.ptr = buf;
    r.ptr2 = buf;
    pc::Int86(0x14, r);
    return r.ax;
}

int ReadString(char* buf, int n) {
    if (!buf || n <= 0) return 0;
    int got = ReadBlock(reinterpret_cast<uint8_t*>(buf), n - 1);
    buf[got] = 0;
    return got;
}

void SendOne(uint8_t ch) { Call(0x01, ch); }

int SendMany(const uint8_t* data, int n) {
    if (!data || n <= 0) return 0;
    pc::Regs r;
    r.ax = 0x1900;
    r.cx = uint16_t(n > 0xFFFF ? 0xFFFF : n);
    r.dx = fossilWay.port;
    r.ptr = const_cast<uint8_t*>(data);
    r.ptr2 = r.ptr;
    pc::Int86(0x14, r);
    return r.ax;
}

}  // namespace

int FossilOpen(int port, int32_t speed, bool flowControl) {
    fossilWay.port = uint16_t(port - 1);
    commDriver = CommDriver{RingIndicator, Cts, Detect, Present, SpeedCode, SetLine, InCount,
                            OutCount, Zero, Zero, Zero, DtrOff, DtrOn, Nothing, Nothing,
                            Nothing, PurgeOut, PurgeIn, Resume, Pause, Nothing, PeekCtl, Read,
                            ReadString, ReadBlock, SendOne, Nothing, SendMany};
    commState.way = CommWay::fossil;
    commState.uartKind = "";
    pc::Regs r;
    r.ax = 0x0400;
    r.bx = 0;
    r.dx = fossilWay.port;
    pc::Int86(0x14, r);
    if (r.ax != 0x1954) {
        CommFatal("Invalid comm port - FOSSIL driver not found");
        return 0;
    }
    uint8_t info[19] = {};
    if (!Info(info)) {
        CommFatal("Error obtaining FOSSIL information");
        return 0;
    }
    if (flowControl) Call(0x0F, 2);
    Call(0x10, 0);
    SetLine(SpeedCode(speed));
    uint16_t outputSize = Word(info, 0x0C);   // the driver's output buffer
    if (outputSize < 2048) {
        CommFatal("Output buffer must be configured for at least 2048 bytes");
        return 0;
    }
    commState.outputCapacity = outputSize - 128;
    return 1;
}

void ResetFossilWay() { fossilWay = FossilWay{}; }
