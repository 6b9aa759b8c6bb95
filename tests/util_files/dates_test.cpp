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

    pc::SetClockForTest(1, 2025, 1, 5, 0, 0, 0);
    EXPECT_STREQ(DateText(buf), "01-05-25");
    // Today agrees with the two-digit dates the board keeps.
    EXPECT_EQ(TodayDays(), DateToDays("01-05-25"));
    pc::ResetMachine();
}
