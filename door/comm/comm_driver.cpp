// Door kit: the comm driver's door-level operations.
// Opening and closing, output with flow control and the flow timeout,
// carrier checks and the direct calls of the table slots.
#include "door/comm/comm_driver.h"

#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/idle.h"
#include "util/door_hooks.h"

CommDriver commDriver;
CommState commState;
CommSettings commSettings;
CommHooks commHooks;

namespace {

constexpr int32_t kFlowTimeoutTicks = 1092;    // 60 seconds
constexpr int32_t kDrainTicks = 546;           // 30 seconds

bool RemoteCall() { return commSettings.remoteCall; }

// Ticks to send this many bytes at the connect speed (10 bits a byte).
int32_t ByteTicks(int32_t bytes) {
    if (commSettings.connectSpeed < 10) return 9;
    return int32_t(double(bytes) * 18.2 / double(commSettings.connectSpeed / 10));
}

// Waits for room for n bytes: 1 when there is room, 0 when the carrier is
// gone or the flow timeout struck (the output is then purged).
int WaitRoom(int n) {
    if (!commState.open) return 0;
    // The entry a tick read makes (the line's news before the checks); the
    // count itself is read only once there is no room, so output that fits
    // costs no clock read.
    pc::EnterPlatform();
    uint32_t start = 0;
    for (bool first = true;; first = false) {
        if (RemoteCall()) {
            if (commHooks.carrierKnownLost && commHooks.carrierKnownLost()) return 0;
            if (commDriver.carrierPresent() == 0) {
                if (commHooks.carrierLost) commHooks.carrierLost();
                return 0;
            }
        }
        // The timeout holds in every call: a port that never drains must not
        // hang the door. (Not yet on the first round: no time has been waited.)
        if (!first && CommTicksSince(start) >= uint32_t(kFlowTimeoutTicks)) {
            commDriver.purgeOutput();
            if (doorHooks.logEntry) doorHooks.logEntry("FLOW TIMEOUT");
            return 0;
        }
        if (commDriver.outputCount() + n < commState.outputCapacity) return 1;
        if (first) start = pc::Ticks();
        commDriver.kickOutput();
        pc::IdleWait(10);
        // Output the key's action sends (the sysop's goodbye) waits here
        // again without reading keys, so a key cannot nest another.
        if (commHooks.waitKey && !commState.inWaitKeyHook) {
            commState.inWaitKeyHook = true;
            commHooks.waitKey();
            commState.inWaitKeyHook = false;
        }
        pc::IdleWait(10);
    }
}

}  // namespace

uint32_t CommTicksSince(uint32_t start) {
    uint32_t now = pc::Ticks();
    if (now >= start) return now - start;
    return now + pc::kTicksPerDay - start;   // passed midnight
}

void CommWaitTicks(int32_t ticks, bool untilNoCarrier) {
    if (ticks <= 0) return;
    uint32_t start = pc::Ticks();
    while (CommTicksSince(start) < uint32_t(ticks)) {
        if (untilNoCarrier && commState.open && commDriver.carrierDetect() == 0) return;
        if (commState.open) commDriver.kickOutput();
        pc::IdleWait();
    }
}

void CommFatal(const char* message) {
    if (commHooks.fatal) {
        commHooks.fatal(message);
        return;
    }
    std::fprintf(stderr, "%s\n", message);
    pc::Exit(99);
}

int CommOpen() {
    if (commState.open) return 1;
    if (commSettings.port == 0) return 0;
    const char* text = commSettings.portText;
    bool uartWay = text[0] == 0 || std::strncmp(text, "COM", 3) == 0;
    int opened;
    if (uartWay) {
        opened = UartOpen(commSettings.port, commSettings.base, commSettings.irq, commSettings.portSpeed,
                          commSettings.flowControl, commSettings.chainUnclaimed);
    } else {
        opened = FossilOpen(commSettings.port, commSettings.portSpeed, commSettings.flowControl);
    }
    if (!opened) return 0;
    // Common end of opening.
    commState.open = true;
    if (!commState.callStarted) CommStartCall();
    CommWaitTicks(int32_t(commSettings.modemDelay) * 9 + 4, false);
    commDriver.raiseDtr();
    commDriver.raiseRts();
    return 1;
}

void CommStartCall() {
    commState.carrierFlag = 0x80;
    commState.callStarted = true;
}

void CommClose(bool hangUp) {
    if (!commState.open) return;
    int pending = commDriver.outputCount();
    if (commDriver.carrierDetect()) {
        WaitOutputDrain(kDrainTicks);
        if (hangUp) {
            int32_t extra = 9;
            if ((commSettings.connectSpeed > 2400 || commSettings.connectSpeed != commSettings.portSpeed) &&
                pending > 1000)
                extra = ByteTicks(pending) + 9;
            CommWaitTicks(extra, true);
        }
    }
    if (commState.way == CommWay::uart) commDriver.dropRts();
    if (hangUp) {
        int32_t d = commSettings.modemDelay;
        if (commDriver.carrierDetect()) {
            CommWaitTicks(d * 27, false);
            commDriver.dropDtr();
            CommWaitTicks(d * 9 + 18, true);
        } else {
            commDriver.dropDtr();
        }
    }
    commDriver.close();
    commState.open = false;
}

void WaitForRoom(int n) { WaitRoom(n); }

void SendBlock(const void* data, int n) {
    if (!commState.open || data == nullptr) return;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // A block larger than the output is queued in pieces, each after waiting for room.
    int piece = commState.outputCapacity / 2;
    if (piece < 1) piece = 1;
    while (n > 0) {
        int chunk = n < piece ? n : piece;
        // A piece that fits is queued in a few entries close together: they
        // share one clock reading (a wait for room reads it afresh).
        pc::EntryTimeHold still;
        if (!WaitRoom(chunk)) return;
        int taken = commDriver.sendBlock(p, chunk);
        // A driver that takes nothing although it reports room would make
        // this loop spin for ever; the rest of the block is dropped instead.
        if (taken <= 0) return;
        p += taken;
        n -= taken;
    }
}

// The byte is queued whenever there is room, also with no carrier: the
// modem statements talk to a modem that has no caller yet.
void SendByte(uint8_t ch) {
    if (!commState.open) return;
    WaitRoom(1);
    if (commState.open && commDriver.outputCount() + 1 < commState.outputCapacity) commDriver.sendByte(ch);
}

void WaitOutputDrain(int ticks) {
    if (!commState.open || !RemoteCall()) return;
    uint32_t start = pc::Ticks();
    while (CommTicksSince(start) < uint32_t(ticks > 0 ? ticks : 0)) {
        if (commDriver.outputCount() == 0) return;
        if (commDriver.carrierDetect() == 0) return;
        commDriver.kickOutput();
        pc::IdleWait(10);
    }
}

void AbortOutput() {
    if (!commState.open || !RemoteCall()) return;
    int pending = commDriver.outputCount();
    commDriver.purgeOutput();
    int32_t bytes;
    if (pending == 0 || (commSettings.portSpeed <= commSettings.connectSpeed && commSettings.portSpeed <= 2400))
        bytes = 128;
    else if (pending <= 128)
        bytes = 1024;
    else if (pending <= 1500)
        bytes = 2048;
    else
        bytes = 3076;
    CommWaitTicks(ByteTicks(bytes), true);
}

int CarrierPresent() { return commState.open ? commDriver.carrierPresent() : 0; }
int CarrierDetect() { return commState.open ? commDriver.carrierDetect() : 0; }
int InputCount() { return commState.open ? commDriver.inputCount() : 0; }
int OutputCount() { return commState.open ? commDriver.outputCount() : 0; }
int ReadByte() { return commState.open ? commDriver.readByte() : -1; }
int PeekControlKey() { return commState.open ? commDriver.peekControlKey() : 0; }
void PauseOutput() { if (commState.open) commDriver.pauseOutput(); }
void ResumeOutput() { if (commState.open) commDriver.resumeOutput(); }
void HoldOutput() { if (commState.open) commDriver.holdOutput(); }
void KickOutput() { if (commState.open) commDriver.kickOutput(); }
void PurgeInput() { if (commState.open) commDriver.purgeInput(); }
void PurgeOutput() { if (commState.open) commDriver.purgeOutput(); }
void RaiseDtr() { if (commState.open) commDriver.raiseDtr(); }
void DropDtr() { if (commState.open) commDriver.dropDtr(); }
int CtsState() { return commState.open ? commDriver.ctsState() : 0; }
int OverrunCount() { return commState.open ? commDriver.overrunCount() : 0; }
int ParityCount() { return commState.open ? commDriver.parityCount() : 0; }
int FramingCount() { return commState.open ? commDriver.framingCount() : 0; }
bool CommIsOpen() { return commState.open; }
const char* UartKindText() { return commState.uartKind ? commState.uartKind : ""; }
int CommOutputCapacity() { return commState.open ? commState.outputCapacity : 0; }

void CommOpenLoopback() {
    if (commState.open) commDriver.close();
    FillLoopbackSet();
    commState.way = CommWay::loopback;
    commState.outputCapacity = 2048;
    commState.uartKind = "";
    commState.open = true;
    if (!commState.callStarted) CommStartCall();
}

void ResetCommDriver() {
    ResetUartWay();   // closes an open UART port (vector, IRQ mask, registers)
    ResetFossilWay();
    ResetLoopbackWay();
    commDriver = CommDriver{};
    commState = CommState{};
    commState.uartKind = "";
    commSettings = CommSettings{};
    commSettings.flowControl = true;
    commHooks = CommHooks{};
}
