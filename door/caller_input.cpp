// Door kit: the key readers (caller and local keyboard), the typeahead ring,
// and pause/abort keys while output runs.
#include "door/caller_input.h"

#include "door/caller_output.h"
#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "door/door_startup.h"
#include "door/sysop_keys.h"
#include "door/video/local_video.h"
#include "platform/console.h"
#include "platform/cpu.h"
#include "platform/keyboard.h"
#include "platform/line.h"

namespace {

constexpr int kEsc = 27;
constexpr int kEscWait = 12;      // ticks for the byte after ESC
constexpr int kSequenceWait = 36; // ticks for each further byte of a sequence

// The time-limit check runs once the call is within its first warning (three minutes).
void CheckTimeLimitNear() {
    if (door.timeCheckActive && TimerRemaining(kTimerLimit) <= 3 * kTicksPerMinute) TimeLimitCheck();
}

void RestartInactivityTimer() { StartTimer(kTimerInactivity, door.inactivityTicks); }

// Carrier gone: remember it and, unless the call is kept, end it.
int LoseCarrier() {
    door.carrierLost = true;
    if (!door.keepOnCarrierLoss) ShutDownDoor(true);
    return kKeyLost;
}

bool RingEmpty() { return door.typeaheadRead == door.typeaheadWrite; }
bool RingFull() { return uint8_t(door.typeaheadWrite + 1) == door.typeaheadRead; }

// A key typed while 255 wait is dropped, as a full BIOS buffer drops one.
void RingAppend(int key) {
    if (RingFull()) return;
    door.typeahead[door.typeaheadWrite] = uint16_t(key);
    ++door.typeaheadWrite;
}

int RingTake() {
    int key = door.typeahead[door.typeaheadRead];
    ++door.typeaheadRead;
    return key;
}

// The BIOS keyboard: its character, or 1000 + scan code; 0 when none waits.
int ReadBiosKey() {
    pc::Regs peek;
    peek.ax = 0x0100;
    pc::Int86(0x16, peek);
    if (peek.cf) return 0;
    pc::Regs read;
    read.ax = 0x0000;
    pc::Int86(0x16, read);
    return read.al() != 0 ? read.al() : 1000 + read.ah();
}

// The rest of a sequence after ESC "[": cursor keys, the position report.
int ControlSequenceKey() {
    if (!WaitForByte(kSequenceWait)) return 0;
    int previous = '[';
    for (;;) {
        int b = ReadByte();
        if (b < 0) return 0;
        if ((b >= '0' && b <= '9') || b == ';' || b == '[') {
            previous = b;
            if (!WaitForByte(kSequenceWait)) return 0;
            continue;
        }
        switch (b) {
            case 'A': return kWsUp;
            case 'B': return kWsDown;
            case 'C': return kWsRight;
            case 'D': return kWsLeft;
            case 'H': return kWsHome;
            case 'K': return kWsEnd;
            case 'R': door.ansiPositioning = true; return 0;   // answer to ProbeAnsi
            case 0xFF:
                if (previous == '[') {
                    door.remoteMarkSeen = true;
                } else if (previous == '3' && door.remoteMarkSeen) {
                    static const uint8_t kReply[2] = {0xFE, 0x08};
                    SendBytesToCaller(kReply, 2);
                }
                return 0;
            default: return 0;
        }
    }
}

// Ctrl-K / Ctrl-X while output runs.
void AbortListing() {
    if (door.callMode == kCallRemote) {
        PurgeOutput();
        PurgeInput();
    }
    ClearTypeahead();
    if (door.graphics) {
        SetAttribute(0);   // the next colour goes out in full
        SetDefaultColour();
        SetDefaultColour();
        ClearToLineEnd();
    }
    door.outputAborted = true;
}

// Ctrl-S: output stops until another key.
void PauseListing(bool fromCaller) {
    if (door.callMode == kCallRemote) {
        PauseOutput();
        while (fromCaller && InputCount() > 0) {
            int b = ReadByte();
            if (b < 0 || b == kCtrlS) break;
        }
    }
    for (;;) {
        int key = GetKey();
        if ((key == kCtrlK || key == kCtrlX) && door.stopAllowed) {
            ResumeOutput();
            AbortListing();
            return;
        }
        if (key == kCtrlS) {
            RestartInactivityTimer();
            continue;
        }
        if (key != 0) {
            ResumeOutput();   // the key that ends the pause is used up
            return;
        }
        if (door.callMode == kCallRemote && !door.carrierLost && !CarrierPresent()) {
            LoseCarrier();
            return;
        }
        if (door.inactivityTicks == 0 || !TimerExpired(kTimerInactivity)) continue;
        ResumeOutput();
        PurgeOutput();
        InactivityCheck();
        return;
    }
}

}  // namespace

namespace {

// The next key in the caller's bytes (at least one waits); 0 when they
// made none (a position report, a broken sequence).
int DecodeRemoteKey() {
    int c = ReadByte();
    if (c < 0) return 0;
    if (c == 0) {
        // An extended key: NUL and the scan code (E0h may come first).
        if (!WaitForByte(kSequenceWait)) return 0;
        int s = ReadByte();
        if (s == 0xE0) {
            if (!WaitForByte(kSequenceWait)) return 0;
            s = ReadByte();
        }
        return s < 0 ? 0 : 1000 + s;
    }
    if (c != kEsc) return c;
    if (!WaitForByte(kEscWait)) return kEsc;
    int b = ReadByte();
    if (b != '[') {
        door.remoteHeldKey = uint16_t(b < 0 ? 0 : b);
        return kEsc;
    }
    return ControlSequenceKey();
}

constexpr int kSequencesPerCall = 4096;   // bytes that make no key, taken in one call at most

}  // namespace

int RemoteKey() {
    door.lastKeyLocal = false;
    if (door.remoteHeldKey != 0) {
        int key = door.remoteHeldKey;
        door.remoteHeldKey = 0;
        return key;
    }
    if (door.callMode != kCallRemote) return 0;
    // Sequences that make no key are used up here, not one per time slice:
    // a caller sending thousands of position reports holds nobody up, and a
    // hang-up behind them is seen at once.
    for (int n = 0; n < kSequencesPerCall; ++n) {
        if (door.carrierLost || !CarrierPresent()) return LoseCarrier();
        if (InputCount() == 0) return 0;
        RestartInactivityTimer();
        int key = DecodeRemoteKey();
        if (key != 0) return key;
    }
    return 0;
}

int LocalKey() {
    door.lastKeyLocal = true;
    if (pc::CarrierSignalled() && !door.exiting) return LoseCarrier();
    CheckTimeLimitNear();
    int key;
    bool fromRing = false;
    if (!RingEmpty()) {
        key = RingTake();
        fromRing = true;
    } else {
        key = ReadBiosKey();
        if (key == 0) {
            if (door.inactivityActive && TimerRemaining(kTimerInactivity) <= kTicksPerMinute &&
                InactivityCheck() < 0)
                return kKeyLost;
            KickOutput();
            GiveTimeSlice();
            return 0;
        }
    }
    RestartInactivityTimer();
    if (door.localDisplayOff && !fromRing && key != kKeyF9) SysopKey(kKeyF9);
    if (key >= kSysopKeyFirst && key <= kSysopKeyLast) return SysopKey(key);
    return key;
}

int GetKey() {
    int key = RemoteKey();
    return key != 0 ? key : LocalKey();
}

bool KeysCanArrive() {
    if (door.callMode == kCallRemote || door.remoteHeldKey != 0 || pc::KeyWaiting()) return true;
    return pc::CurrentConsoleKind() == pc::ConsoleKind::Terminal;
}

bool WaitForByte(int32_t ticks) {
    StartTimer(kTimerShort, ticks);
    for (;;) {
        if (InputCount() != 0) return true;
        if (TimerExpired(kTimerShort)) return false;
        if (door.callMode == kCallRemote && !CarrierPresent()) return false;   // nothing more comes
        GiveTimeSlice();
    }
}

void CheckCallGone(bool carrierToo) {
    if (door.exiting) return;
    if (pc::CarrierSignalled()) {
        LoseCarrier();
        return;
    }
    if (!carrierToo || door.callMode != kCallRemote || door.carrierLost) return;
    pc::EnterPlatform();   // the line's state reaches the port's model
    if (!CarrierPresent()) LoseCarrier();
}

void CheckOutputKeys() {
    if (pc::CarrierSignalled() && !door.exiting) {
        LoseCarrier();
        return;
    }
    CheckTimeLimitNear();
    int key = 0;
    if (door.callMode == kCallRemote && !door.carrierLost) {
        if (!CarrierPresent()) {
            LoseCarrier();
            return;
        }
        int c = PeekControlKey();
        if (c == kCtrlK || c == kCtrlS || c == kCtrlX) key = c;
    }
    bool local = false;
    for (;;) {
        if (key == 0) {
            key = ReadBiosKey();
            if (key == 0) return;
            local = true;
        }
        RestartInactivityTimer();
        if (key == kCtrlS) {
            PauseListing(!local);
            return;
        }
        if (key == kCtrlK || key == kCtrlX) {
            if (door.stopAllowed) AbortListing();
            else if (local) RingAppend(key);   // the caller's byte stays queued as input
            return;
        }
        if (!local) return;
        if (key >= kSysopKeyFirst && key <= kSysopKeyLast) SysopKey(key);
        else RingAppend(key);
        key = 0;   // look for further local keys
    }
}

void PollLocalKeyWhileSending() {
    int key = ReadBiosKey();
    if (key == 0) return;
    RestartInactivityTimer();
    if (key >= kSysopKeyFirst && key <= kSysopKeyLast) key = SysopKey(key);
    if (key != 0) RingAppend(key);
}

void PushBackKey(int key) {
    if (RingFull()) --door.typeaheadWrite;   // the newest key makes room
    --door.typeaheadRead;
    door.typeahead[door.typeaheadRead] = uint16_t(key);
}

void ClearTypeahead() { door.typeaheadRead = door.typeaheadWrite; }
