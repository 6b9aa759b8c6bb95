// Door kit: the test port of the comm driver.
// An in-memory far side behind the CommDriver table: what the door sends
// is taken with LoopbackTake, what a test pushes is received.
#include <deque>

#include "door/comm/comm_driver.h"

namespace {

constexpr int kCapacity = 2048;

struct LoopbackPort {
    std::deque<uint8_t> input;     // received, not yet read by the door
    std::deque<uint8_t> queued;    // sent while stalled or paused, still in the port
    std::deque<uint8_t> farSide;   // sent and arrived at the far side
    bool carrier = true;           // DCD
    bool dtr = false;              // DTR as last set
    bool stalled = false;          // far side reads nothing
    bool paused = false;           // PauseOutput in force
};
LoopbackPort loopbackPort;

void Move() {
    if (loopbackPort.stalled || loopbackPort.paused) return;
    while (!loopbackPort.queued.empty()) {
        loopbackPort.farSide.push_back(loopbackPort.queued.front());
        loopbackPort.queued.pop_front();
    }
}

int Queue(const uint8_t* data, int n) {
    int taken = 0;
    for (; taken < n; ++taken) {
        if ((loopbackPort.stalled || loopbackPort.paused) && int(loopbackPort.queued.size()) >= kCapacity) break;
        loopbackPort.queued.push_back(data[taken]);
    }
    Move();
    return taken;
}

int Zero() { return 0; }
int One() { return 1; }
int Detect() {
    int dcd = loopbackPort.carrier ? 1 : 0;
    commState.carrierFlag &= loopbackPort.carrier ? 0x80 : 0;
    return dcd;
}
uint16_t SpeedCode(int32_t) { return 0; }
void SetLine(uint16_t) {}
int InCount() { return int(loopbackPort.input.size()); }
int OutCount() { return int(loopbackPort.queued.size()); }
// Dropping DTR hangs up, as on a socket line.
void DropDtrLb() {
    loopbackPort.dtr = false;
    loopbackPort.carrier = false;
}
void RaiseDtrLb() { loopbackPort.dtr = true; }
void Nothing() {}
void Kick() { Move(); }
void PurgeOut() { loopbackPort.queued.clear(); }
void PurgeIn() { loopbackPort.input.clear(); }
void Resume() {
    loopbackPort.paused = false;
    Move();
}
void Pause() { loopbackPort.paused = true; }
int PeekCtl() {
    for (uint8_t b : loopbackPort.input)
        if (b == 0x13 || b == 0x18 || b == 0x0B) return b;
    return 0;
}
int Read() {
    if (loopbackPort.input.empty()) return -1;
    int b = loopbackPort.input.front();
    loopbackPort.input.pop_front();
    return b;
}
int ReadString(char* buf, int n) {
    if (!buf || n <= 0) return 0;
    int i = 0;
    while (i < n - 1 && !loopbackPort.input.empty()) buf[i++] = char(Read());
    buf[i] = 0;
    return i;
}
int ReadBlock(uint8_t* buf, int n) {
    int i = 0;
    while (buf && i < n && !loopbackPort.input.empty()) buf[i++] = uint8_t(Read());
    return i;
}
void SendOne(uint8_t ch) { Queue(&ch, 1); }
int SendMany(const uint8_t* data, int n) { return data ? Queue(data, n) : 0; }

}  // namespace

void FillLoopbackSet() {
    commDriver = CommDriver{Zero, One, Detect, Detect, SpeedCode, SetLine, InCount, OutCount,
                            Zero, Zero, Zero, DropDtrLb, RaiseDtrLb, Nothing, Nothing, Kick,
                            PurgeOut, PurgeIn, Resume, Pause, Nothing, PeekCtl, Read,
                            ReadString, ReadBlock, SendOne, Nothing, SendMany};
}

void LoopbackPush(const void* data, int n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    for (int i = 0; p && i < n; ++i) loopbackPort.input.push_back(p[i]);
}

int LoopbackTake(uint8_t* buf, int max) {
    int i = 0;
    while (buf && i < max && !loopbackPort.farSide.empty()) {
        buf[i++] = loopbackPort.farSide.front();
        loopbackPort.farSide.pop_front();
    }
    return i;
}

void LoopbackSetCarrier(bool on) { loopbackPort.carrier = on; }

void LoopbackStallOutput(bool stalled) {
    loopbackPort.stalled = stalled;
    Move();
}

void ResetLoopbackWay() { loopbackPort = LoopbackPort{}; }

bool LoopbackDtrRaised() { return loopbackPort.dtr; }
