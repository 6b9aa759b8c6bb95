// Shared utility library: date and time texts and day numbers (INT 21h 2Ah/2Ch).
// Day 1 is 1 January 1900 in a calendar whose years are 365.25 days; 0 is no date.
#pragma once
#include <cstdint>

char* DateText(char* buf);             // "MM-DD-YY" (9 bytes)
char* TimeText(char* buf);             // "HH:MM:SS" (9 bytes)
char* TimeTextShort(char* buf);        // "HH:MM" (6 bytes)
uint16_t DateToDays(const char* text); // 0 for an empty or all-zero date
char* DaysToDate(uint16_t days, char* buf);   // "MM-DD-YY", "00-00-00" for 0 (9 bytes)
// Month 1..12, day and year counted from 1900 (not cut to two digits) of a
// day number; 0 decodes as 1 January 1900.
void DaysToParts(uint16_t days, int* month, int* day, int* year);
uint16_t TodayDays();
int HhmmToMinutes(const char* text);   // "13:05" -> 785
int NowMinutes();                      // minutes since midnight
int32_t NowSeconds();                  // seconds since midnight
