// Door kit: the nine timer slots on the BIOS tick count, and the call's time
// limit and credit.
#include "door/caller_input.h"
#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "door/video/local_video.h"
#include "platform/clock.h"
#include "util/dates.h"

// Keeps each countdown as a start and an expiry tick; nothing runs in the background, so the time
// left is worked out whenever it is asked for. Starting a slot again replaces its old countdown,
// and credit changes are restarts of the limit slot. Times come in as seconds and are held as
// ticks, 18.2 to the second.
DoorTimers doorTimers;

namespace {
bool ValidSlot(int slot) { return slot >= 0 && slot < kTimerSlots; }
int32_t SecondsToTicks(int32_t seconds) { return int32_t(int64_t(seconds) * 182 / 10); }
int32_t TicksToSeconds(int32_t ticks) { return int32_t(int64_t(ticks) * 10 / 182); }
// Seconds to whole minutes, to the nearest minute.
int32_t RoundMinutes(int32_t seconds) { return (seconds > 0 ? seconds + 30 : seconds - 30) / 60; }
}  // namespace

uint32_t NowTicks() { return pc::Ticks(); }

void StartTimer(int slot, int32_t ticks) {
    if (!ValidSlot(slot)) return;
    uint32_t now = NowTicks();
    doorTimers.start[slot] = now;
    doorTimers.expiry[slot] = now + uint32_t(ticks);
}

int32_t TimerRemaining(int slot) { return TimerRemainingAt(slot, NowTicks()); }

int32_t TimerRemainingAt(int slot, uint32_t now) {
    if (!ValidSlot(slot)) return 0;
    // The unsigned difference read as signed goes negative once the expiry has passed: expiry 100
    // at tick 130 gives -30.
    int32_t remaining = int32_t(doorTimers.expiry[slot] - now);
    // The BIOS count restarted at midnight since the slot was started.
    if (now < doorTimers.start[slot] && doorTimers.start[slot] - now > 65535) remaining -= kTicksPerDay;
    return remaining;
}

bool TimerExpired(int slot) { return TimerRemaining(slot) <= 0; }
void ExpireTimer(int slot) { StartTimer(slot, 0); }

int MinutesLeft() { return int(TicksToSeconds(TimerRemaining(kTimerLimit)) / 60); }

int32_t SetTimeLimit(int32_t seconds) {
    if (seconds == 0) {
        StartTimer(kTimerLimit, 0);
    } else {
        StartTimer(kTimerLimit, SecondsToTicks(seconds));
        // Logon at minute 1430 and a clock of 300 seconds give -85500, plus 86400 is 900 seconds;
        // the logon slot then starts at -16380 ticks, already that far past its expiry.
        int32_t elapsed = NowSeconds() - int32_t(door.logonMinute) * 60;
        if (elapsed < 0) elapsed += 86400;
        StartTimer(kTimerLogon, -SecondsToTicks(elapsed));
    }
    return TicksToSeconds(TimerRemaining(kTimerLimit));
}

int32_t AddCredit(int32_t seconds) {
    door.creditMinutes = uint16_t(door.creditMinutes + RoundMinutes(seconds));
    // The limit moves by the exact seconds, the credit by rounded minutes: 90 seconds add 1638
    // ticks but 2 minutes.
    StartTimer(kTimerLimit, TimerRemaining(kTimerLimit) + SecondsToTicks(seconds));
    return TicksToSeconds(TimerRemaining(kTimerLimit));
}

int32_t SubtractCredit(int32_t seconds) {
    if (!TimerExpired(kTimerLimit)) {
        door.creditMinutes = uint16_t(door.creditMinutes - RoundMinutes(seconds));
        StartTimer(kTimerLimit, TimerRemaining(kTimerLimit) - SecondsToTicks(seconds));
    }
    return TicksToSeconds(TimerRemaining(kTimerLimit));
}

void Delay(int32_t ticks) {
    // All delays share this slot, so one started inside another would replace its end; zero ticks
    // return at once.
    StartTimer(kTimerDelay, ticks);
    while (!TimerExpired(kTimerDelay)) {
        // A delay waits out a lost carrier, but not the host's signal.
        CheckCallGone(false);
        KickOutput();
        GiveTimeSlice();
    }
}
