// The one calendar of the tool: the proleptic Gregorian calendar in UTC,
// years 0 to 9999, as its files and records write dates and times.
#ifndef VANTREL_DEVICE_BASICS_CALENDAR_H
#define VANTREL_DEVICE_BASICS_CALENDAR_H

#include <stddef.h>
#include <stdint.h>

enum {
    UTC_TEXT_SIZE = 21,  // "2025-01-02T03:04:05Z" and its terminator
    DAY_TEXT_SIZE = 11   // "2025-01-02" and its terminator
};

bool IsLeapYear(int64_t year);

// 28 to 31; 0 for a month that is not 1 to 12.
int32_t DaysInMonth(int64_t year, int32_t month);

// True when text (length bytes) is a day of the calendar, "YYYY-MM-DD".
bool IsDayText(const char *text, size_t length);

// True when text (length bytes) is a UTC time of the calendar,
// "YYYY-MM-DDTHH:MM:SSZ" (a leap second written as :60).
bool IsUtcTimeText(const char *text, size_t length);

// True when the day that text starts with ("YYYY-MM-DD") lies before the
// day that other starts with.
bool IsDayBefore(const char *text, const char *other);

// The days since 1970-01-01 of a text that starts with a valid "YYYY-MM-DD".
int64_t DayNumber(const char *text);

// The seconds since 1970-01-01T00:00:00Z of a valid UTC time text.
int64_t UtcSeconds(const char *text);

// "YYYY-MM-DD" of a day number; -1 outside the years 0 to 9999.
int FormatDay(int64_t day, char text[DAY_TEXT_SIZE]);

// The day months after a valid "YYYY-MM-DD" (its day of the month kept, or
// that month's last); -1 past the year 9999.
int AddMonths(const char *day, int32_t months, char text[DAY_TEXT_SIZE]);

// Months counted from January of the year 0: the month of a text that starts
// with a valid "YYYY-MM-DD", and the day number of a month's first day.
int64_t MonthIndex(const char *text);
int64_t FirstDayOfMonth(int64_t monthIndex);

// A time in seconds since 1970 as "YYYY-MM-DDTHH:MM:SSZ", and without
// separators as "YYYYMMDDTHHMMSSZ" for file names; -1 outside the years 0
// to 9999.
int FormatUtcTime(int64_t seconds, char text[UTC_TEXT_SIZE]);
int FormatUtcStamp(int64_t seconds, char text[UTC_TEXT_SIZE]);

#endif
