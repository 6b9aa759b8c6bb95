// The clock: tick rate, BIOS data area, fixed start, faster rates, midnight.
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <thread>
#include "platform/clock.h"
#include "platform/cpu.h"
#include "platform/idle.h"
#include "platform/memory.h"
#include "platform/settings.h"

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

using Steady = std::chrono::steady_clock;
double SecondsBetween(Steady::time_point a, Steady::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}
// Milliseconds since midnight of a DOS time.
int64_t MsOfDay(const pc::DosTime& t) {
    return ((int64_t(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10;
}

class Clock : public ::testing::Test {
protected:
    void SetUp() override { pc::ResetMachine(); }
    void TearDown() override {
        unsetenv("TV_CLOCK");
        unsetenv("TV_CLOCK_RATE");
        pc::LoadSettings();
        pc::ResetClock();
    }
};

TEST_F(Clock, TicksAdvanceAt18Point2PerSecond) {
    pc::SetVirtualClockForTest(2001, 2, 3, 0, 0, 0);
    EXPECT_EQ(pc::Ticks(), 0u);
    pc::AdvanceClock(1000);
    EXPECT_EQ(pc::Ticks(), 18u);            // 18.2065 a second
    pc::AdvanceClock(54000);
    EXPECT_EQ(pc::Ticks(), 1001u);          // 55 s
    pc::AdvanceClock(3600000 - 55000);
    EXPECT_EQ(pc::Ticks(), 65543u);         // an hour: 65543.4
}

// On the host's clock the count follows real time: each read is bracketed
// by host clock reads, so the count's change lies between the shortest and
// the longest host time the two reads can be apart, however loaded the host.
TEST_F(Clock, TicksFollowTheHostClock) {
    Steady::time_point a = Steady::now();
    uint32_t start = pc::Ticks();
    Steady::time_point b = Steady::now();
    SleepMs(300);
    Steady::time_point c = Steady::now();
    uint32_t end = pc::Ticks();
    Steady::time_point d = Steady::now();
    double ticks = double(end - start);
    EXPECT_GE(ticks, SecondsBetween(b, c) * pc::kTicksPerSecond - 1.0);
    EXPECT_LE(ticks, SecondsBetween(a, d) * pc::kTicksPerSecond + 1.0);
    EXPECT_GE(ticks, 5.0);   // 300 ms at the least
}

// Virtual time stands still but for the waits, which move it on by what
// they would have slept, without sleeping.
TEST_F(Clock, VirtualTimeMovesOnlyInWaits) {
    pc::SetVirtualClockForTest(2001, 2, 3, 12, 0, 0);
    EXPECT_TRUE(pc::ClockIsVirtual());
    auto t0 = std::chrono::steady_clock::now();
    SleepMs(20);
    EXPECT_EQ(pc::EmulatedMillis(), 0);
    pc::IdleWait(55);
    EXPECT_EQ(pc::EmulatedMillis(), 55);
    pc::IdleWait(0);
    EXPECT_EQ(pc::EmulatedMillis(), 56) << "a wait that sleeps nothing still moves time";
    for (int i = 0; i < 1000; ++i) pc::IdleWait(60000);
    EXPECT_EQ(pc::EmulatedMillis(), 56 + 60000000);
    pc::SpinStep();
    EXPECT_EQ(pc::EmulatedMillis(), 56 + 60000000 + 1);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2)) << "nothing slept";
    pc::DosDate d = pc::GetDate();
    EXPECT_EQ(d.day, 3 + 16 / 24 + 1);      // 16 h 40 min on: the next day
    pc::SetClockForTest(1, 0, 0, 0, 0, 0, 0);
    EXPECT_FALSE(pc::ClockIsVirtual());
}

TEST_F(Clock, TickReadStoresTheCountInTheDataArea) {
    uint32_t t = pc::Ticks();
    uint32_t stored = uint32_t(pc::Memory()[pc::kBdaTicks]) | (pc::Memory()[pc::kBdaTicks + 1] << 8) |
                      (pc::Memory()[pc::kBdaTicks + 2] << 16) | (uint32_t(pc::Memory()[pc::kBdaTicks + 3]) << 24);
    EXPECT_EQ(stored, t);
    // Reading the words through PeekW brings them up to date by itself.
    pc::SetClockForTest(1, 2001, 2, 3, 12, 0, 0);
    uint32_t viaPeek = pc::PeekW(pc::kBdaTicks) | (uint32_t(pc::PeekW(pc::kBdaTicks + 2)) << 16);
    EXPECT_NEAR(double(viaPeek), 12 * 3600 * pc::kTicksPerSecond, 2.0);
}

TEST_F(Clock, TvClockFixesDateAndTimeAndRunsOn) {
    setenv("TV_CLOCK", "1993-07-04T13:05:09", 1);
    pc::LoadSettings();
    const int64_t startMs = (13 * 3600 + 5 * 60 + 9) * 1000;
    Steady::time_point reset = Steady::now();
    pc::ResetClock();
    pc::DosDate d = pc::GetDate();
    pc::DosTime t = pc::GetTime();
    uint32_t ticks = pc::Ticks();
    int64_t sinceMs = int64_t(SecondsBetween(reset, Steady::now()) * 1000) + 1;
    EXPECT_EQ(d.year, 1993);
    EXPECT_EQ(d.month, 7);
    EXPECT_EQ(d.day, 4);
    EXPECT_EQ(d.weekday, 0);          // a Sunday
    // The time read is the fixed start plus at most the host time since the reset.
    EXPECT_GE(MsOfDay(t), startMs);
    EXPECT_LE(MsOfDay(t), startMs + sinceMs);
    EXPECT_GE(double(ticks), startMs / 1000.0 * pc::kTicksPerSecond - 1.0);
    EXPECT_LE(double(ticks), (startMs + sinceMs) / 1000.0 * pc::kTicksPerSecond + 1.0);
    SleepMs(250);
    pc::DosTime later = pc::GetTime();
    EXPECT_GE(MsOfDay(later), startMs + 250 - 10) << "the clock runs on from the fixed start";
}

TEST_F(Clock, TvClockRateSpeedsTicksDateAndSleeps) {
    setenv("TV_CLOCK", "2024-02-28T23:58:00", 1);
    setenv("TV_CLOCK_RATE", "200", 1);
    pc::LoadSettings();
    Steady::time_point reset = Steady::now();
    pc::ResetClock();
    uint32_t start = pc::Ticks();
    EXPECT_EQ(pc::ClockRate(), 200);
    EXPECT_EQ(pc::HostMillisFor(1000), 5);
    EXPECT_EQ(pc::HostMillisFor(1), 1);
    EXPECT_EQ(pc::HostMillisFor(0), 0);
    SleepMs(1000);                     // 200 s emulated: over midnight into the leap day
    uint32_t end = pc::Ticks();
    int64_t ms = pc::EmulatedMillis();
    double hostMs = SecondsBetween(reset, Steady::now()) * 1000;
    EXPECT_GE(ms, 200000);
    EXPECT_LE(double(ms), hostMs * 200 + 200) << "200 emulated ms for each host ms since the reset";
    // The first read came before midnight (two minutes emulated, 600 ms
    // host, after the reset).
    EXPECT_GE(start, uint32_t((23 * 3600 + 58 * 60) * pc::kTicksPerSecond));
    pc::DosDate d = pc::GetDate();
    EXPECT_EQ(d.month, 2);
    EXPECT_EQ(d.day, 29);
    EXPECT_LT(end, start);             // the count started again at midnight
    EXPECT_EQ(pc::PeekB(pc::kBdaMidnight), 1);
}

TEST_F(Clock, MidnightFlagIsReportedOnceByInt1A) {
    pc::SetVirtualClockForTest(1999, 12, 31, 23, 59, 59);
    pc::AdvanceClock(5000);
    pc::Regs r;
    r.ax = 0x0000;
    pc::Int86(0x1A, r);
    uint32_t t = (uint32_t(r.cx) << 16) | r.dx;
    EXPECT_EQ(r.al(), 1);
    EXPECT_LT(t, 200u);
    pc::Regs again;
    pc::Int86(0x1A, again);
    EXPECT_EQ(again.al(), 0);
    pc::DosDate d = pc::GetDate();
    EXPECT_EQ(d.year, 2000);
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.day, 1);
    EXPECT_EQ(d.weekday, 6);           // a Saturday
}

TEST_F(Clock, TickCountStaysBelowTheRollOverValue) {
    pc::SetVirtualClockForTest(2010, 5, 6, 23, 59, 59);
    pc::AdvanceClock(950);
    EXPECT_EQ(pc::Ticks(), pc::kTicksPerDay - 1);   // 1573039.9
    pc::AdvanceClock(49);                           // 23:59:59.999 would be 1573040
    EXPECT_EQ(pc::Ticks(), pc::kTicksPerDay - 1);
    EXPECT_EQ(pc::GetDate().day, 6);
    pc::AdvanceClock(1);
    EXPECT_EQ(pc::Ticks(), 0u);
    EXPECT_EQ(pc::GetDate().day, 7);
}

// The time to a later tick count is the first millisecond the count shows
// it: a wait of that long reaches it, one millisecond less does not, also
// where the count starts again at midnight.
TEST_F(Clock, MillisUntilTicksReachesTheCountExactly) {
    struct Case { int hour, minute, second; int64_t extraMs; int32_t ticks; };
    const Case cases[] = {
        {10, 0, 0, 0, 1}, {10, 0, 0, 0, 400}, {10, 0, 0, 27, 3276},
        {23, 59, 58, 0, 37}, {23, 59, 58, 0, 38}, {23, 59, 58, 500, 1092},
    };
    for (const Case& c : cases) {
        pc::SetVirtualClockForTest(2024, 3, 1, c.hour, c.minute, c.second);
        pc::AdvanceClock(c.extraMs);
        uint32_t start = pc::Ticks();
        uint32_t target = uint32_t((int64_t(start) + c.ticks) % pc::kTicksPerDay);
        int64_t ms = pc::MillisUntilTicks(c.ticks);
        ASSERT_GT(ms, 0);
        pc::AdvanceClock(ms - 1);
        EXPECT_NE(pc::Ticks(), target) << c.hour << ":" << c.minute << " +" << c.ticks;
        pc::AdvanceClock(1);
        EXPECT_EQ(pc::Ticks(), target) << c.hour << ":" << c.minute << " +" << c.ticks;
    }
    EXPECT_EQ(pc::MillisUntilTicks(0), 0);
    EXPECT_EQ(pc::MillisUntilTicks(-5), 0);
}

}  // namespace
