// Emulated PC: the clock.
// BIOS ticks at 18.2065 Hz from CLOCK_MONOTONIC, the DOS date and time from
// local time; TV_CLOCK fixes the start, TV_CLOCK_RATE speeds everything up.
#pragma once
#include <cstdint>

namespace pc {

constexpr double kTicksPerSecond = 1193180.0 / 65536.0;   // 18.2065

struct DosDate { uint16_t year; uint8_t month, day, weekday; };   // weekday 0 = Sunday
struct DosTime { uint8_t hour, minute, second, hundredths; };

uint32_t Ticks();                 // ticks since midnight; also stored at 0:046Ch (+ roll-over flag)
DosDate GetDate();                // INT 21h 2Ah
DosTime GetTime();                // INT 21h 2Ch
int64_t EmulatedMillis();         // emulated milliseconds since the clock was reset
int ClockRate();                  // TV_CLOCK_RATE (1..1000)
// Host milliseconds to sleep for this many emulated milliseconds (>= 1 when ms > 0).
int HostMillisFor(int64_t emulatedMs);

void ResetClock();                // start again from TV_CLOCK or the host clock
// Tests: fix the rate and the start (year 0 = host clock).
void SetClockForTest(int rate, int year, int month, int day, int hour, int minute, int second);

}  // namespace pc
