// Shared utility library: date and time texts and day numbers.
#include "util/dates.h"

#include "platform/cpu.h"

namespace {

constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int kDaysBeforeLeap[12] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};


// "aa?bb?cc" (or "aa?bb" without c) from values kept to two digits each.
char* Fields(char* buf, int a, int b, int c, char sep) {
    int v[3] = {a, b, c};
    int n = c < 0 ? 2 : 3;
    char* p = buf;
    for (int i = 0; i < n; i++) {
        int x = ((v[i] % 100) + 100) % 100;
        if (i) *p++ = sep;
        *p++ = char('0' + x / 10);
        *p++ = char('0' + x % 10);
    }
    *p = 0;
    return buf;
}

}  // namespace

DosCalendarDate DosToday() {
    pc::Regs r;
    r.setAh(0x2A);
    pc::Int86(0x21, r);
    return {r.cx, r.dh(), r.dl(), r.al()};
}

DosClockTime DosNow() {
    pc::Regs r;
    r.setAh(0x2C);
    pc::Int86(0x21, r);
    return {r.ch(), r.cl(), r.dh(), r.dl()};
}

char* DateText(char* buf) {
    DosCalendarDate t = DosToday();
    return Fields(buf, t.month, t.day, t.year, '-');
}

char* TimeText(char* buf) {
    DosClockTime n = DosNow();
    return Fields(buf, n.hour, n.minute, n.second, ':');
}

char* TimeTextShort(char* buf) {
    DosClockTime n = DosNow();
    return Fields(buf, n.hour, n.minute, -1, ':');
}

uint16_t DateToDays(const char* text) {
    int nums[3] = {0, 0, 0};
    int n = 0;
    const char* p = text;
    // Up to three numbers of at most two digits; any non-digit separates them.
    while (n < 3 && p && *p) {
        if (*p < '0' || *p > '9') { p++; continue; }
        int v = *p++ - '0';
        if (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
        nums[n++] = v;
    }
    int month = nums[0], day = nums[1], year = nums[2];
    if (month == 0 && day == 0 && year == 0) return 0;
    // A month outside 1..12 names no date (and must not index the table).
    if (month < 1 || month > 12) return 0;
    // Day 0 is "no date" here, so January and February 1900 count one more.
    uint16_t days = DayNumber(month, day, year);
    return year == 0 && month <= 2 ? uint16_t(days + 1) : days;
}

uint16_t DayNumber(int month, int day, int year) {
    uint16_t m = uint16_t(month + 9);
    uint16_t y = uint16_t(year + m / 12 + 399);
    m = uint16_t(m % 12);
    return uint16_t(365u * y + y / 4 - y / 100 + y / 400 + (153u * m + 2) / 5 + uint16_t(day) - 14966u);
}

void DaysToParts(uint16_t days, int* month, int* day, int* year) {
    int32_t n = days;
    int32_t y = n * 100 / 36525;
    int leap = (y * 36525) % 100 == 0;
    int32_t d = n + leap - y * 36525 / 100;
    const int* before = leap ? kDaysBeforeLeap : kDaysBefore;
    int m = 1;
    for (int i = 1; i < 12; i++)
        if (before[i] < d) m = i + 1;
    *month = m;
    *day = int(d - before[m - 1]);
    *year = int(y);
}

char* DaysToDate(uint16_t days, char* buf) {
    if (days == 0) return Fields(buf, 0, 0, 0, '-');
    int month, day, year;
    DaysToParts(days, &month, &day, &year);
    return Fields(buf, month, day, year % 100, '-');
}

// Counted from today's date text, so that it agrees with the two-digit dates
// the board keeps (a year yy always reads as 19yy).
uint16_t TodayDays() {
    char buf[9];
    return DateToDays(DateText(buf));
}

int HhmmToMinutes(const char* text) {
    int v[2] = {0, 0};
    const char* p = text;
    for (int i = 0; i < 2 && p; i++) {
        for (int k = 0; k < 2 && *p >= '0' && *p <= '9'; k++) v[i] = v[i] * 10 + (*p++ - '0');
        if (i == 0) {
            if (*p == 0) break;
            p++;   // the one separator
        }
    }
    return v[0] * 60 + v[1];
}

int NowMinutes() {
    DosClockTime n = DosNow();
    return n.hour * 60 + n.minute;
}

int32_t NowSeconds() {
    DosClockTime n = DosNow();
    return int32_t(n.hour) * 3600 + n.minute * 60 + n.second;
}
