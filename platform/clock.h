// Emulated PC: the clock.
// BIOS ticks at 18.2065 Hz from CLOCK_MONOTONIC, the DOS date and time from
// local time; TV_CLOCK fixes the start, TV_CLOCK_RATE speeds everything up.
// Tests can run it on virtual time instead: it stands still until an idle
// wait or a calibrated delay step moves it on by the time it would sleep.
#pragma once
#include <cstdint>

namespace pc {

constexpr double kTicksPerSecond = 1193180.0 / 65536.0;   // 18.2065
constexpr uint32_t kTicksPerDay = 0x1800B0;               // the count rolls over to 0 here

// The clock's state: civil time = startCivilMs + (host time since start) x rate.
struct ClockState {
    int rate = 1;                // emulated milliseconds per host millisecond
    int64_t startCivilMs = 0;    // local date and time at the start, ms since 1970-01-01 00:00
    int64_t startHostNs = 0;     // CLOCK_MONOTONIC at the start
    int64_t lastDay = 0;         // day of the last tick read (sets the roll-over flag)
    bool virtualTime = false;    // the clock moves only when a wait advances it
    int64_t virtualMs = 0;       // emulated milliseconds since the start, on virtual time
};

struct DosDate { uint16_t year; uint8_t month, day, weekday; };   // weekday 0 = Sunday
struct DosTime { uint8_t hour, minute, second, hundredths; };

uint32_t Ticks();                 // ticks since midnight; also stored at 0:046Ch (+ roll-over flag)
// Emulated milliseconds from now until the tick count has moved on by this
// many ticks (counting on across midnight, where it starts again at 0): the
// time an idle wait sleeps to reach a deadline on the tick count. 0 for 0
// or fewer ticks.
int64_t MillisUntilTicks(int32_t ticks);
DosDate GetDate();                // INT 21h 2Ah
DosTime GetTime();                // INT 21h 2Ch
int64_t EmulatedMillis();         // emulated milliseconds since the clock was reset
int ClockRate();                  // TV_CLOCK_RATE (1..1000)
// Host milliseconds to sleep for this many emulated milliseconds (>= 1 when
// ms > 0). On virtual time one to one: only waits for something outside the
// emulated PC (a child program) use it then.
int HostMillisFor(int64_t emulatedMs);
// The host's CLOCK_MONOTONIC in milliseconds (real time, not sped up).
int64_t HostMonotonicMs();

void ResetClock();                // start again from TV_CLOCK or the host clock
// Tests: restart the clock now with this rate and start (year 0 = host
// clock); holds until the next ResetClock.
void SetClockForTest(int rate, int year, int month, int day, int hour, int minute, int second);
// Tests: restart the clock on virtual time from this start (year 0 = host
// clock); holds until the next ResetClock or SetClockForTest.
void SetVirtualClockForTest(int year, int month, int day, int hour, int minute, int second);
bool ClockIsVirtual();
// On virtual time: moves the clock on (idle waits call it); otherwise nothing.
void AdvanceClock(int64_t emulatedMs);

}  // namespace pc
