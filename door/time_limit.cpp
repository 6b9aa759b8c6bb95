// Door kit: time-limit warnings and end, keyboard inactivity.
#include <climits>
#include <cstring>

#include "door/caller_input.h"
#include "door/caller_output.h"
#include "door/comm/comm_driver.h"
#include "door/door_context.h"
#include "door/door_startup.h"
#include "door/pcboard_text.h"
#include "door/video/local_video.h"
#include "platform/clock.h"
#include "platform/idle.h"

namespace {

constexpr int32_t kLimitWarnings[] = {3276, 2184, 1092};      // 3, 2, 1 minutes: warning
constexpr int32_t kLimitBeeps[] = {910, 728, 546, 364, 182};  // 50 .. 10 seconds: beep
constexpr int32_t kIdleBeeps[] = {1092, 910, 728, 546, 364, 182};

// The key readers sample the clock from a loop that sleeps up to a tick, so a
// value still counts two ticks after it passed; each is acted on once. Later
// than that (the program was busy elsewhere) it is skipped.
constexpr int32_t kLateTicks = 2;

int tickSliceHolders = 0;   // TickSlices held

template <size_t N>
int32_t Reached(int32_t remaining, const int32_t (&values)[N]) {
    for (int32_t v : values)
        if (remaining <= v && remaining >= v - kLateTicks) return v;
    return 0;
}

bool ActOnce(int32_t remaining, int32_t value, int32_t& actedAt) {
    if (actedAt != 0 && remaining > actedAt) actedAt = 0;   // the slot was extended or restarted
    if (value == 0 || value == actedAt) return false;
    actedAt = value;
    return true;
}

void EndCall(int record, uint16_t flags) {
    door.inactivityActive = false;
    door.timeCheckActive = false;
    AbortOutput();
    NewLineIfNeeded();
    PrintTextRecord(record, flags);
    ShutDownDoor(true);
}

}  // namespace

void RestartInactivity() {
    if (door.inactivityTicks != 0) {
        StartTimer(kTimerInactivity, door.inactivityTicks);
        door.inactivityActive = true;
    } else {
        door.inactivityActive = false;
    }
}

void TimeLimitCheck() {
    int32_t remaining = TimerRemaining(kTimerLimit);
    if (remaining <= 0) {
        EndCall(4, kRecBeep | kRecLogIndented | kRecBreakBefore | kRecBreakAfter);
        return;
    }
    int32_t& acted = doorTimers.limitActedAt;
    int32_t warning = Reached(remaining, kLimitWarnings);
    if (ActOnce(remaining, warning, acted))
        door.warningMinute = uint8_t('0' + warning / kTicksPerMinute);
    if (ActOnce(remaining, Reached(remaining, kLimitBeeps), acted)) Beep();
}

int InactivityCheck() {
    if (TimerExpired(kTimerInactivity)) {
        uint16_t flags = kRecBeep | kRecBreakBefore | kRecBreakAfter;
        if (door.userRecordNumber != 0) flags |= kRecLogIndented;
        EndCall(55, flags);
        return -1;
    }
    int32_t remaining = TimerRemaining(kTimerInactivity);
    if (ActOnce(remaining, Reached(remaining, kIdleBeeps), doorTimers.inactivityActedAt)) Beep();
    return 0;
}

TickSlices::TickSlices() { ++tickSliceHolders; }
TickSlices::~TickSlices() { --tickSliceHolders; }

int64_t NextTimerDeadlineMs() {
    // Something to do at once: a warning waits to be shown, output to be
    // sent, a device is watched.
    if (door.warningMinute != 0 || OutputCount() != 0 || tickSliceHolders > 0) return pc::kOneTickMs;
    uint32_t now = NowTicks();
    int32_t next = INT32_MAX;
    bool justPassed = false;
    // A point just passed may not have been looked at yet (the clock moved
    // on between the look and this): a tick's wait, as the acting window allows.
    auto consider = [&](int32_t ticksAhead) {
        if (ticksAhead > 0 && ticksAhead < next) next = ticksAhead;
        if (ticksAhead <= 0 && ticksAhead >= -kLateTicks) justPassed = true;
    };
    // Every slot's expiry: a wait loop watches at most these (one nobody
    // watches costs a wake-up when it passes).
    for (int slot = 0; slot < kTimerSlots; ++slot) consider(TimerRemainingAt(slot, now));
    if (door.timeCheckActive) {
        int32_t remaining = TimerRemainingAt(kTimerLimit, now);
        for (int32_t v : kLimitWarnings) consider(remaining - v);
        for (int32_t v : kLimitBeeps) consider(remaining - v);
    }
    if (door.inactivityActive) {
        int32_t remaining = TimerRemainingAt(kTimerInactivity, now);
        for (int32_t v : kIdleBeeps) consider(remaining - v);
    }
    if (justPassed) return pc::kOneTickMs;
    if (next == INT32_MAX) return -1;
    return pc::MillisUntilTicks(next);
}

bool ShowTimeWarning() {
    if (door.warningMinute == 0 || door.warningShowing) return false;
    int minutes = door.warningMinute - '0';
    if (TimerRemaining(kTimerLimit) > int32_t(minutes) * kTicksPerMinute) {
        door.warningMinute = 0;   // the limit was extended meanwhile
        return false;
    }
    door.warningShowing = true;
    Beep();
    char buf[84];
    ReadTextRecord(76, buf);
    char* text = buf + 1;
    char* slot = std::strstr(text, "( )");
    if (slot != nullptr) slot[1] = char(door.warningMinute);
    // A record without a colour of its own keeps the current one.
    uint8_t colour = uint8_t(buf[0]);
    PromptLine(colour != 0 ? colour : GetAttribute(), text);
    door.warningMinute = 0;
    door.warningShowing = false;
    return true;
}
