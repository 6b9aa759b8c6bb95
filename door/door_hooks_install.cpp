// Door kit: the file layer's upward calls, pointed at the door kit.
#include "door/door_hooks_install.h"

#include "door/caller_input.h"
#include "door/caller_output.h"
#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "door/video/local_video.h"
#include "platform/idle.h"
#include "util/door_hooks.h"
#include "util/strings.h"

namespace {

// On a line of its own; what follows (a "." of the busy-file wait) may go on it.
void ShowTextRecord(int record, bool logIt) {
    NewLineIfNeeded();
    PrintTextRecord(record, logIt ? kRecLogIndented : 0);
}

void SetOptionText(const char* text) { CopyBounded(door.opText, text != nullptr ? text : "", sizeof door.opText); }

void DelayTicks(int ticks) { Delay(ticks); }

// The file layer only cuts its wait short; the key readers end the call.
bool PollCarrier() {
    if (door.callMode != kCallRemote) return true;
    if (!door.carrierLost && !CarrierPresent()) door.carrierLost = true;
    return !door.carrierLost;
}

bool CallerIsSysop() { return door.userRecordNumber == 1; }

int BusyFileSeconds() { return door.board.busyFileSeconds; }

void LocalBell() {
    if (door.pageBell) Tone(1000, 15);
}

}  // namespace

void InstallDoorHooks() {
    doorHooks.showTextRecord = ShowTextRecord;
    doorHooks.setOptionText = SetOptionText;
    doorHooks.printText = PrintText;
    doorHooks.newLine = NewLine;
    doorHooks.delayTicks = DelayTicks;
    doorHooks.startTimer = StartTimer;
    doorHooks.timerExpired = TimerExpired;
    doorHooks.expireTimer = ExpireTimer;
    doorHooks.pollCarrier = PollCarrier;
    doorHooks.callerIsSysop = CallerIsSysop;
    doorHooks.busyFileSeconds = BusyFileSeconds;
    videoHooks.bell = LocalBell;
    pc::SetIdleDeadlineHook(NextTimerDeadlineMs);   // waits for a key sleep to the next deadline
}
