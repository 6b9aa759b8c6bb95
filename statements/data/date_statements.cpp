// Data and file statements: dates and times (CURDATE, CURTIME, DATEADD,
// DATESUB, DATEADDM, DATESUBM, DATEDIF, ADJTIME).
//
// A date text is MM?DD?YY: month, day and year read from positions 1-2, 4-5
// and 7-8 (the leading digits there, 0 when there are none), with any
// separator at positions 3 and 6; a result takes the third character of the
// date given as its separator ("/" when the text has none). Day numbers come
// from the shared pair in util/dates.h.
//
// Two-digit years are the year's last two digits: CURDATE on 25 December
// 2026 gives 12/25/26, never 12/25/126, and a result of DATEADD or DATEADDM
// that leaves the years 00 to 99 keeps its last two digits too, so every
// date text fits the eight characters a script keeps it in.
#include <cstdio>
#include <cstring>

#include "door/caller_input.h"
#include "door/door_context.h"
#include "door/status_line.h"
#include "engine/argument_reader.h"
#include "engine/errors.h"
#include "engine/fields.h"
#include "engine/statements.h"
#include "util/dates.h"
#include "util/strings.h"

namespace {

constexpr int kDateTextMax = 21;        // characters of a date text that DATEADDM reads
constexpr int kResultMax = 63;          // the longest CURDATE text is 31 characters
constexpr char kDefaultSeparator = '/';
constexpr int kCurdateLastLayout = 13;
constexpr int16_t kAdjtimeMaxMinutes = 1440;   // one day either way
constexpr int32_t kCenturyDays = 36525;        // 01/01/00 .. 12/31/99
// A date text's day number lies from -32 (00/00/00) to 39273 (99/99/99); in
// 16 bits the ones below 0 wrap to 65504 and up, so those stand for them.
constexpr uint16_t kWrappedBelowZero = 0xC000;

const char* const kWeekdays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
constexpr int kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

struct DateParts {
    int month, day, year;
    char separator;
};

int TwoDigits(const char* text, size_t length, size_t at) {
    int v = 0;
    for (size_t i = at; i < at + 2 && i < length && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10 + (text[i] - '0');
    return v;
}

DateParts ReadDateParts(const char* text) {
    size_t length = strlen(text);
    char separator = length > 2 ? text[2] : 0;
    return {TwoDigits(text, length, 0), TwoDigits(text, length, 3), TwoDigits(text, length, 6),
            separator ? separator : kDefaultSeparator};
}

int LastTwoDigits(int year) { return ((year % 100) + 100) % 100; }

// The day number of a date text as a signed count from 01/01/00.
int32_t SignedDays(const DateParts& d) {
    uint16_t n = DayNumber(d.month, d.day, d.year);
    return n >= kWrappedBelowZero ? int32_t(n) - 65536 : int32_t(n);
}

// "MM?DD?YY" with the year's last two digits.
void FormatDate(char* out, int month, int day, int year, char separator) {
    snprintf(out, kResultMax + 1, "%02d%c%02d%c%02d", month, separator, day, separator, LastTwoDigits(year));
}

// The value argument copied out of the reader's buffer, which the next
// reading overwrites.
void ReadValueInto(char* out, int size) { CopyBounded(out, ReadValue(), size); }

// A result past 12/31/99 or before 01/01/00 goes round the century, as
// two-digit years do: the day after 12/31/99 is 01/01/00 and the day before
// it 12/31/99.
int16_t AddDays(int sign) {
    char date[kValueMax + 1];
    ReadValueInto(date, int(sizeof date));
    int16_t days = ReadNumber();
    ReadWord();
    DateParts d = ReadDateParts(date);
    int32_t n = (SignedDays(d) + sign * int32_t(days)) % kCenturyDays;
    if (n < 0) n += kCenturyDays;
    int month, day, year;
    DaysToParts(uint16_t(n), &month, &day, &year);
    char result[kResultMax + 1];
    FormatDate(result, month, day, year, d.separator);
    StoreValueOrSystem(args.word, result);
    return 1;
}

// A month step carries the year at most once; a year that then leaves
// 1..99 is "*BAD_YEAR*" and is written with its last two digits.
int16_t AddMonths(int sign) {
    SetStatusWord(kStatOk);
    char date[kDateTextMax + 1];
    ReadValueInto(date, int(sizeof date));
    int16_t months = ReadNumber();
    ReadWord();
    if (months < 1) months = 1;
    if (months > 12) months = 12;
    DateParts d = ReadDateParts(date);
    int month = d.month, day = d.day, year = d.year;
    if (sign > 0) {
        month += months;
        if (month > 12) {
            month -= 12;
            ++year;
        }
    } else {
        month -= months;
        if (month <= 0) {
            month += 12;
            --year;
        }
    }
    if (month < 1 || month > 12) {
        SetStatusWord(kStatBadMonth);
    } else if (year < 1 || year > 99) {
        SetStatusWord(kStatBadYear);
    } else {
        int length = kMonthLength[month - 1] + (month == 2 && year % 4 == 0 ? 1 : 0);
        if (day < 1 || day > length) day = length;
    }
    char result[kResultMax + 1];
    FormatDate(result, month, day, year, d.separator);
    StoreValueOrSystem(args.word, result);
    return 1;
}

}  // namespace

// Layouts below 0 give layout 0 and above 13 layout 13, as CURTIME keeps
// its layouts to 0..5; an empty separator gives "/".
int16_t CurdateStatement(int16_t) {
    int16_t layout = ReadNumber();
    char separator = ReadValue()[0];
    if (!separator) separator = kDefaultSeparator;
    ReadWord();
    if (layout < 0) layout = 0;
    if (layout > kCurdateLastLayout) layout = kCurdateLastLayout;
    DosCalendarDate t = DosToday();
    const char* weekday = kWeekdays[(t.weekday % 7 + 7) % 7];
    const char* month = kMonths[(t.month - 1 + 12) % 12];
    int yy = LastTwoDigits(t.year);
    char c = separator;
    char out[kResultMax + 1];
    switch (layout) {
        case 0: snprintf(out, sizeof out, "%s  %s %d, %d", weekday, month, t.day, t.year); break;
        case 1: snprintf(out, sizeof out, "%.3s  %s %d, %d", weekday, month, t.day, t.year); break;
        case 2: snprintf(out, sizeof out, "%s %d, %d", month, t.day, t.year); break;
        case 3: snprintf(out, sizeof out, "%d %.3s %02d", t.day, month, yy); break;
        case 4: snprintf(out, sizeof out, "%d%c%d%c%02d", t.month, c, t.day, c, yy); break;
        case 5: snprintf(out, sizeof out, "%02d%c%02d%c%02d", t.month, c, t.day, c, yy); break;
        case 6: snprintf(out, sizeof out, "%d%c%d%c%02d", t.day, c, t.month, c, yy); break;
        case 7: snprintf(out, sizeof out, "%02d%c%02d%c%02d", t.day, c, t.month, c, yy); break;
        case 8: snprintf(out, sizeof out, "%02d%c%d%c%d", yy, c, t.month, c, t.day); break;
        case 9: snprintf(out, sizeof out, "%02d%c%02d%c%02d", yy, c, t.month, c, t.day); break;
        case 10: snprintf(out, sizeof out, "%d%c%d%c%d", t.month, c, t.day, c, t.year); break;
        case 11: snprintf(out, sizeof out, "%02d%c%02d%c%d", t.month, c, t.day, c, t.year); break;
        case 12: snprintf(out, sizeof out, "%02d%02d%02d", t.month, t.day, yy); break;
        default: snprintf(out, sizeof out, "%02d%02d%02d", yy, t.month, t.day); break;
    }
    StoreValueOrSystem(args.word, out);
    return 1;
}

int16_t CurtimeStatement(int16_t) {
    int16_t layout = ReadNumber();
    ReadWord();
    DosClockTime t = DosNow();
    int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    bool pm = t.hour >= 12;
    char out[kResultMax + 1];
    if (layout <= 0)
        snprintf(out, sizeof out, "%02d:%02d:%02d.%02d", t.hour, t.minute, t.second, t.hundredths);
    else if (layout == 1)
        snprintf(out, sizeof out, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    else if (layout == 2)
        snprintf(out, sizeof out, "%d:%02d %s", hour12, t.minute, pm ? "PM" : "AM");
    else if (layout == 3)
        snprintf(out, sizeof out, "%d:%02d%c", hour12, t.minute, pm ? 'p' : 'a');
    else if (layout == 4)
        snprintf(out, sizeof out, "%d:%02d", hour12, t.minute);
    else
        snprintf(out, sizeof out, "%02d:%02d", t.hour, t.minute);
    StoreValueOrSystem(args.word, out);
    return 1;
}

int16_t DateaddStatement(int16_t) { return AddDays(1); }
int16_t DatesubStatement(int16_t) { return AddDays(-1); }
int16_t DateaddmStatement(int16_t) { return AddMonths(1); }
int16_t DatesubmStatement(int16_t) { return AddMonths(-1); }

// The difference is not cut to 16 bits: the days from 01/01/00 to 12/31/99
// are 36524, not -29012.
int16_t DatedifStatement(int16_t) {
    char first[kValueMax + 1], second[kValueMax + 1];
    ReadValueInto(first, int(sizeof first));
    ReadValueInto(second, int(sizeof second));
    ReadWord();
    int32_t difference = SignedDays(ReadDateParts(second)) - SignedDays(ReadDateParts(first));
    char out[16];
    snprintf(out, sizeof out, "%ld", long(difference));
    StoreFieldValue(args.word, out);
    return 1;
}

// Through the door kit's credit, so the time limit, its warnings and the
// status line all follow: the status line is drawn again at once, and time
// taken away past the limit ends the call here rather than at the next key.
// Minutes beyond a day either way count as a day (minutes x 60 would no
// longer fit the 16 bits of the seconds and turn an ADD into a SUB).
int16_t AdjtimeStatement(int16_t) {
    char command[kValueMax + 1];
    ReadValueInto(command, int(sizeof command));
    int16_t minutes = ReadNumber();
    bool add = StrIEqual(command, "ADD");
    if (!add && !StrIEqual(command, "SUB")) ScriptError("Invalid ADJTIME command.");
    if (minutes > kAdjtimeMaxMinutes) minutes = kAdjtimeMaxMinutes;
    if (minutes < -kAdjtimeMaxMinutes) minutes = -kAdjtimeMaxMinutes;
    int32_t seconds = int32_t(minutes) * 60;
    if (add)
        AddCredit(seconds);
    else
        SubtractCredit(seconds);
    DrawStatusLine();
    if (door.timeCheckActive && TimerRemaining(kTimerLimit) <= 3 * kTicksPerMinute) TimeLimitCheck();
    return 1;
}
