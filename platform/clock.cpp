// Emulated PC: the clock.
#include "platform/clock.h"
#include <ctime>
#include "platform/cpu.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/settings.h"

namespace pc {
namespace {

// Works out emulated time on demand: a start point is stored, and each reading adds the scaled
// host time, or the virtual time, that has passed since. Start sets that point and must run before
// readings make sense. Ticks, date and time all derive from the same civil milliseconds, so they
// agree with each other. Reading the ticks also updates the BIOS data area and the day last seen.
ClockState clk;
constexpr int64_t kMsPerDay = 86400000;

int64_t HostNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Rounds down for negative values too, so times before 1970 fall in the right day: -1 ms is day
// -1, where plain division gives 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Local date and time of the host, as milliseconds of a calendar without zones.
int64_t HostCivilMs() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t secs = ts.tv_sec;
    tm local{};
    localtime_r(&secs, &local);
    // timegm takes the local fields as if they were UTC, and BrokenDown reverses it with gmtime_r,
    // so no zone shift creeps in.
    return int64_t(timegm(&local)) * 1000 + ts.tv_nsec / 1000000;
}

int64_t CivilMs(int y, int mo, int d, int h, int mi, int s) {
    tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return int64_t(timegm(&t)) * 1000;
}

void Start(int rate, int64_t civilMs) {
    // A rate of at least 1 also keeps the division in HostMillisFor valid.
    clk.rate = rate < 1 ? 1 : (rate > 1000 ? 1000 : rate);
    clk.startCivilMs = civilMs;
    clk.startHostNs = HostNs();
    // Starting on the current day keeps the first tick read from raising the midnight flag.
    clk.lastDay = FloorDiv(civilMs, kMsPerDay);
    clk.virtualTime = false;
    clk.virtualMs = 0;
}

int64_t NowCivilMs() { return clk.startCivilMs + EmulatedMillis(); }

tm BrokenDown(int64_t civilMs) {
    time_t secs = time_t(FloorDiv(civilMs, 1000));
    tm t{};
    gmtime_r(&secs, &t);
    return t;
}

}  // namespace

int64_t EmulatedMillis() {
    if (clk.virtualTime) return clk.virtualMs;
    // Going to microseconds before multiplying keeps the product within 64 bits; 2,500,000 ns at
    // rate 10 becomes 2500, 25,000, then 25 ms.
    return (HostNs() - clk.startHostNs) / 1000 * clk.rate / 1000;
}

int ClockRate() { return clk.rate; }

int64_t HostMonotonicMs() { return HostNs() / 1000000; }

int HostMillisFor(int64_t emulatedMs) {
    if (emulatedMs <= 0) return 0;
    int64_t rate = clk.virtualTime ? 1 : clk.rate;
    // Rounds up so that a sleep does not end early: 25 ms at rate 10 gives 3, not 2.
    int64_t host = (emulatedMs + rate - 1) / rate;
    if (host > 0x7FFFFFFF) host = 0x7FFFFFFF;
    return int(host);
}

uint32_t Ticks() {
    EnterPlatform();
    int64_t now = NowCivilMs();
    int64_t day = FloorDiv(now, kMsPerDay);
    int64_t msOfDay = now - day * kMsPerDay;
    int64_t t = msOfDay * 1193180 / (65536 * 1000);
    // The day's last millisecond works out at 1573040, which is kTicksPerDay itself, so it is held
    // at 1573039.
    if (t >= kTicksPerDay) t = kTicksPerDay - 1;
    // The flag is raised once, by the first read on a different day, however many days have
    // passed.
    if (day != clk.lastDay) {
        PokeB(kBdaMidnight, 1);
        clk.lastDay = day;
    }
    uint8_t* m = Memory();
    // Stored low byte first, as the PC keeps its 32-bit count.
    for (uint32_t i = 0; i < 4; ++i) m[kBdaTicks + i] = uint8_t(uint32_t(t) >> (8 * i));
    return uint32_t(t);
}

int64_t MillisUntilTicks(int32_t ticks) {
    if (ticks <= 0) return 0;
    int64_t now = NowCivilMs();
    int64_t msOfDay = now - FloorDiv(now, kMsPerDay) * kMsPerDay;
    int64_t target = msOfDay * 1193180 / (65536 * 1000) + ticks;
    int64_t days = target / kTicksPerDay;   // the count starts again at midnight
    target -= days * kTicksPerDay;
    // The first millisecond Ticks() shows the target at (its formula, inverted).
    int64_t targetMs = (target * 65536 * 1000 + 1193180 - 1) / 1193180;
    return days * kMsPerDay + targetMs - msOfDay;
}

DosDate GetDate() {
    tm t = BrokenDown(NowCivilMs());
    return DosDate{uint16_t(t.tm_year + 1900), uint8_t(t.tm_mon + 1), uint8_t(t.tm_mday),
                   uint8_t(t.tm_wday)};
}

DosTime GetTime() {
    int64_t now = NowCivilMs();
    tm t = BrokenDown(now);
    // The floored remainder stays within 0 to 999, so hundredths stay within 0 to 99.
    int64_t ms = now - FloorDiv(now, 1000) * 1000;
    return DosTime{uint8_t(t.tm_hour), uint8_t(t.tm_min), uint8_t(t.tm_sec), uint8_t(ms / 10)};
}

void ResetClock() {
    const Settings& s = GetSettings();
    int y, mo, d, h, mi, sec;
    if (!s.clock.empty() && ParseClockSetting(s.clock, y, mo, d, h, mi, sec)) {
        Start(s.clockRate, CivilMs(y, mo, d, h, mi, sec));
    } else {
        Start(s.clockRate, HostCivilMs());
    }
}

void SetClockForTest(int rate, int year, int month, int day, int hour, int minute, int second) {
    Start(rate, year == 0 ? HostCivilMs() : CivilMs(year, month, day, hour, minute, second));
}

void SetVirtualClockForTest(int year, int month, int day, int hour, int minute, int second) {
    SetClockForTest(1, year, month, day, hour, minute, second);
    // Set after the restart, because Start turns virtual time off.
    clk.virtualTime = true;
}

bool ClockIsVirtual() { return clk.virtualTime; }

void AdvanceClock(int64_t emulatedMs) {
    // Negative steps are ignored, so virtual time cannot run backwards.
    if (clk.virtualTime && emulatedMs > 0) clk.virtualMs += emulatedMs;
}

}  // namespace pc
