// Day numbers, date and time texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/cpu.h"
#include "util/dates.h"

TEST(Dates, DayNumbersOfKnownDates) {
    struct Case { const char* text; uint16_t days; } cases[] = {
        {"01-01-92", 33603}, {"02-29-92", 33662}, {"03-01-92", 33663},
        {"01/01/92", 33603}, {"010192", 33603},     // any separator, or none
        {"1-1-92", 33603},                          // one-digit numbers
        {"03-01-00", 60}, {"12-31-00", 365}, {"01-01-01", 366},
        {"12-31-99", 36524},
        {"00-00-00", 0}, {"", 0}, {"000000", 0},
        {"13-01-92", 0}, {"00-05-92", 0},           // no such month: no date
    };
    for (const auto& c : cases) EXPECT_EQ(DateToDays(c.text), c.days) << c.text;
}

TEST(Dates, DatesOfKnownDayNumbers) {
    struct Case { uint16_t days; const char* text; } cases[] = {
        {33603, "01-01-92"}, {33662, "02-29-92"}, {33663, "03-01-92"},
        {0, "00-00-00"}, {60, "03-01-00"}, {365, "12-31-00"}, {366, "01-01-01"},
        {36524, "12-31-99"}, {36525, "01-01-00"},   // 2000 prints as 00
        {65535, "06-05-79"},
    };
    char buf[9];
    for (const auto& c : cases) EXPECT_STREQ(DaysToDate(c.days, buf), c.text) << c.days;
}

TEST(Dates, PartsOfDayNumbersKeepTheWholeYear) {
    struct Case { uint16_t days; int month, day, year; } cases[] = {
        {0, 1, 1, 0}, {60, 3, 1, 0}, {33662, 2, 29, 92}, {36525, 1, 1, 100},
        {65535, 6, 5, 179},
    };
    for (const auto& c : cases) {
        int m = -1, d = -1, y = -1;
        DaysToParts(c.days, &m, &d, &y);
        EXPECT_EQ(m, c.month) << c.days;
        EXPECT_EQ(d, c.day) << c.days;
        EXPECT_EQ(y, c.year) << c.days;
    }
}

TEST(Dates, RoundTripFromMarch1900ThroughTheCentury) {
    char buf[9], prev[9] = "";
    for (uint16_t n = 60; n <= 36524; n++) {
        DaysToDate(n, buf);
        ASSERT_EQ(DateToDays(buf), n) << buf;
        ASSERT_STRNE(buf, prev) << n;   // no two days share a text
        std::memcpy(prev, buf, sizeof prev);
    }
}

// Every date from 01/01/00 on, one day after another: both conversions
// agree with the count through 12/31/99 (36524). Past it DaysToParts goes on
// in the same calendar (every fourth year a leap year) up to the last day
// number, 65535 on 06/05/179.
TEST(Dates, DayNumbersOfEveryDateBothWays) {
    constexpr int kLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    uint32_t expected = 0;
    int m = 1, d = 1, y = 0;
    for (;;) {
        if (y <= 99) {
            ASSERT_EQ(DayNumber(m, d, y), uint16_t(expected)) << m << "/" << d << "/" << y;
        }
        int pm = 0, pd = 0, py = 0;
        DaysToParts(uint16_t(expected), &pm, &pd, &py);
        ASSERT_TRUE(pm == m && pd == d && py == y)
            << expected << " gave " << pm << "/" << pd << "/" << py << ", not " << m << "/" << d << "/" << y;
        if (y == 99 && m == 12 && d == 31) {
            EXPECT_EQ(expected, 36524u);
        }
        if (expected == 65535) break;
        ++expected;
        int length = kLength[m - 1] + (m == 2 && y % 4 == 0 ? 1 : 0);
        if (++d > length) {
            d = 1;
            if (++m > 12) { m = 1; ++y; }
        }
    }
    EXPECT_TRUE(m == 6 && d == 5 && y == 179) << m << "/" << d << "/" << y;
}

// Past 12/31/99 the date-to-number formula keeps its century rule (year 100
// has no 29 February, so from March of it on it is one day behind
// DaysToParts), and it wraps modulo 65536.
TEST(Dates, DayNumbersPastTheCenturyAndTheWrap) {
    struct Case { int month, day, year; uint16_t days; } cases[] = {
        {1, 1, 100, 36525}, {2, 28, 100, 36583}, {3, 1, 100, 36584},
        {6, 6, 179, 65535}, {6, 7, 179, 0}, {12, 31, 179, 207},
        {12, 31, -1, 65535},   // the day before 01/01/00
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DayNumber(c.month, c.day, c.year), c.days) << c.month << "/" << c.day << "/" << c.year;
    }
}

TEST(Dates, DayNumbersCountOnPastTheEndOfAMonth) {
    struct Case { int month, day, year, sameMonth, sameDay, sameYear; } cases[] = {
        {13, 1, 92, 1, 1, 93},    // month 13 is January of the next year
        {0, 1, 93, 12, 1, 92},    // month 0 is December of the year before
        {2, 30, 92, 3, 1, 92},    // 30 February 1992 is 1 March
        {2, 29, 93, 3, 1, 93},
        {1, 0, 93, 12, 31, 92},   // day 0 is the last day of the month before
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DayNumber(c.month, c.day, c.year), DayNumber(c.sameMonth, c.sameDay, c.sameYear))
            << c.month << "/" << c.day << "/" << c.year;
    }
    // The door kit's texts use the same numbers from 1 March 1900 on; before
    // that its day 0 stays "no date".
    EXPECT_EQ(DateToDays("03-01-00"), DayNumber(3, 1, 0));
    EXPECT_EQ(DateToDays("01-01-00"), DayNumber(1, 1, 0) + 1);
}

TEST(Dates, HhmmToMinutes) {
    struct Case { const char* text; int minutes; } cases[] = {
        {"13:05", 785}, {"00:00", 0}, {"23:59", 1439}, {"07.30", 450}, {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(HhmmToMinutes(c.text), c.minutes) << c.text;
}

TEST(Dates, TextsAndCountsFromTheDosClock) {
    pc::ResetMachine();
    pc::SetClockForTest(1, 1993, 7, 4, 13, 5, 9);
    char buf[9];
    EXPECT_STREQ(DateText(buf), "07-04-93");
    std::string t = TimeText(buf);
    ASSERT_EQ(t.size(), 8u);
    EXPECT_EQ(t.substr(0, 6), "13:05:");   // the clock runs on
    EXPECT_EQ(std::string(TimeTextShort(buf)), "13:05");
    EXPECT_EQ(NowMinutes(), 785);
    EXPECT_GE(NowSeconds(), 13 * 3600 + 5 * 60 + 9);
    EXPECT_LT(NowSeconds(), 13 * 3600 + 6 * 60);
    EXPECT_EQ(TodayDays(), DateToDays("07-04-93"));
    DosCalendarDate today = DosToday();
    EXPECT_EQ(today.year, 1993);
    EXPECT_EQ(today.weekday, 0);   // a Sunday
    EXPECT_EQ(DosNow().hour, 13);

    pc::SetClockForTest(1, 2025, 1, 5, 0, 0, 0);
    EXPECT_STREQ(DateText(buf), "01-05-25");
    // Today agrees with the two-digit dates the board keeps.
    EXPECT_EQ(TodayDays(), DateToDays("01-05-25"));
    pc::ResetMachine();
}
