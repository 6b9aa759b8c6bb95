// Shared utility library: date and time texts and day numbers (INT 21h 2Ah/2Ch).
// A day number counts days from 1 January 1900 in a calendar where every
// year divisible by 4 is a leap year, as an unsigned 16-bit value that wraps.
// DayNumber and DaysToParts are the one conversion pair: the date statements,
// the system @-fields and the door kit all use them. The door kit's date
// texts (DateToDays, DaysToDate) keep 0 for "no date", so there day 1 is
// 1 January 1900; from 1 March 1900 on both agree.
#pragma once
#include <cstdint>

// Today's date and the time of day from DOS (INT 21h 2Ah and 2Ch).
struct DosCalendarDate { int year, month, day, weekday; };   // full year; weekday 0 = Sunday
struct DosClockTime { int hour, minute, second, hundredths; };
DosCalendarDate DosToday();
DosClockTime DosNow();

char* DateText(char* buf);             // "MM-DD-YY" (9 bytes)
char* TimeText(char* buf);             // "HH:MM:SS" (9 bytes)
char* TimeTextShort(char* buf);        // "HH:MM" (6 bytes)
uint16_t DateToDays(const char* text); // 0 for an empty or all-zero date
char* DaysToDate(uint16_t days, char* buf);   // "MM-DD-YY", "00-00-00" for 0 (9 bytes)
// Day number of month, day and year counted from 1900 (01/01/00 is 0,
// 12/31/99 is 36524), all in unsigned 16-bit arithmetic: a month or day out
// of range counts on into the following months, and the result wraps.
uint16_t DayNumber(int month, int day, int year);
// Month 1..12, day and year counted from 1900 (not cut to two digits) of a
// day number; 0 decodes as 1 January 1900, 65535 as 5 June 2079.
void DaysToParts(uint16_t days, int* month, int* day, int* year);
uint16_t TodayDays();
int HhmmToMinutes(const char* text);   // "13:05" -> 785
int NowMinutes();                      // minutes since midnight
int32_t NowSeconds();                  // seconds since midnight
