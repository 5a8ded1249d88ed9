/*
 * Turns fixed-width date and time texts into day, second and month counts and back, keeping no
 * state. Reading goes through Field and DaysFromCivil, writing through CivilFromDays and
 * PrintWithin. The readers check nothing themselves, so a text must pass IsDayText or
 * IsUtcTimeText before DayNumber, UtcSeconds, MonthIndex or AddMonths sees it. The writers return
 * -1 for a year that four digits cannot hold and then leave the caller's buffer untouched.
 */
#include "vantrel-device/basics/calendar.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

const int64_t SECONDS_PER_DAY = 86400;
const int64_t LAST_YEAR = 9999;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Counts on count digits being there from at; it checks neither the length nor the characters.
int64_t Field(const char *text, size_t at, size_t count) {
    int64_t value = 0;
    for (size_t i = at; i < at + count; i++)
        value = value * 10 + (text[i] - '0');
    return value;
}

// text fits the pattern, 'd' standing for a digit.
bool FitsPattern(const char *text, size_t length, const char *pattern) {
    // Comparing lengths first keeps the loop within text, which needs no terminator.
    if (length != strlen(pattern))
        return false;
    for (size_t i = 0; i < length; i++) {
        if (pattern[i] == 'd' ? !IsDigit(text[i]) : text[i] != pattern[i])
            return false;
    }
    return true;
}

bool IsDayOfCalendar(const char *text) {
    int64_t month = Field(text, 5, 2);
    int64_t day = Field(text, 8, 2);
    return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(Field(text, 0, 4), (int32_t)month);
}

struct CivilDay {
    int64_t year;
    int64_t month;
    int64_t day;
};

// After H. Hinnant's days-from-civil algorithm and its inverse.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
    // Years are counted from March, so that the leap day comes last: 2024-02-29 becomes year 2023
    // with dayOfYear (153 * 11 + 2) / 5 + 28 = 365.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so the 399 makes it a floor: January of year 0 has year -1
    // here and belongs to era -1.
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t yearOfEra = year - era * 400;
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days; 719468 days lie between 0000-03-01 and 1970-01-01.
    return era * 146097 + dayOfEra - 719468;
}

CivilDay CivilFromDays(int64_t days) {
    int64_t z = days + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t dayOfEra = z - era * 146097;
    // Takes out the leap days before dividing: the era's last day, 146096, gives 145999 / 365 =
    // 399, where a plain division would give 400.
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Month 0 is March and month 11 February, hence the shift back below and the year added for
    // January and February.
    int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    CivilDay civil;
    civil.day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    civil.month = monthIndex + (monthIndex < 10 ? 3 : -9);
    civil.year = yearOfEra + era * 400 + (civil.month <= 2 ? 1 : 0);
    return civil;
}

// The floor of seconds / 86400, and what is left of the day.
int64_t DayOf(int64_t seconds, int64_t *secondOfDay) {
    int64_t day = seconds / SECONDS_PER_DAY;
    // Second -1 divides to day 0 with remainder -1; stepping back gives day -1 and second 86399.
    if (seconds % SECONDS_PER_DAY < 0)
        day--;
    *secondOfDay = seconds - day * SECONDS_PER_DAY;
    return day;
}

// The fields always fit; printing them wide first says so to the compiler.
#if defined(__GNUC__)
__attribute__((format(printf, 3, 4)))
#endif
int PrintWithin(char *text, size_t size, const char *format, ...) {
    char wide[64];
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(wide, sizeof wide, format, arguments);
    va_end(arguments);
    // A length equal to size is refused too, as the terminator needs a byte.
    if (length < 0 || (size_t)length >= size)
        return -1;
    memcpy(text, wide, (size_t)length + 1);
    return 0;
}

int FormatTime(int64_t seconds, bool separators, char text[UTC_TEXT_SIZE]) {
    int64_t secondOfDay = 0;
    CivilDay civil = CivilFromDays(DayOf(seconds, &secondOfDay));
    // Checked before the year is narrowed to int.
    if (civil.year < 0 || civil.year > LAST_YEAR)
        return -1;
    int hour = (int)(secondOfDay / 3600);
    int minute = (int)(secondOfDay / 60 % 60);
    int second = (int)(secondOfDay % 60);
    if (separators)
        return PrintWithin(text, UTC_TEXT_SIZE, "%04d-%02d-%02dT%02d:%02d:%02dZ", (int)civil.year, (int)civil.month,
                           (int)civil.day, hour, minute, second);
    return PrintWithin(text, UTC_TEXT_SIZE, "%04d%02d%02dT%02d%02d%02dZ", (int)civil.year, (int)civil.month,
                       (int)civil.day, hour, minute, second);
}

}  // namespace

bool IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int32_t DaysInMonth(int64_t year, int32_t month) {
    const int32_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsDayText(const char *text, size_t length) {
    return FitsPattern(text, length, "dddd-dd-dd") && IsDayOfCalendar(text);
}

bool IsUtcTimeText(const char *text, size_t length) {
    // The pattern is tested first, so Field meets only digits. Second 60 passes in any minute, and
    // UtcSeconds counts it as second 0 of the next.
    return FitsPattern(text, length, "dddd-dd-ddTdd:dd:ddZ") && IsDayOfCalendar(text) && Field(text, 11, 2) <= 23 &&
           Field(text, 14, 2) <= 59 && Field(text, 17, 2) <= 60;
}

// Zero-padded fields, largest unit first, make byte order the order of days; a time after the day
// is ignored.
bool IsDayBefore(const char *text, const char *other) { return strncmp(text, other, DAY_TEXT_SIZE - 1) < 0; }

int64_t DayNumber(const char *text) { return DaysFromCivil(Field(text, 0, 4), Field(text, 5, 2), Field(text, 8, 2)); }

int64_t UtcSeconds(const char *text) {
    return DayNumber(text) * SECONDS_PER_DAY + Field(text, 11, 2) * 3600 + Field(text, 14, 2) * 60 +
           Field(text, 17, 2);
}

int FormatDay(int64_t day, char text[DAY_TEXT_SIZE]) {
    CivilDay civil = CivilFromDays(day);
    if (civil.year < 0 || civil.year > LAST_YEAR)
        return -1;
    return PrintWithin(text, DAY_TEXT_SIZE, "%04d-%02d-%02d", (int)civil.year, (int)civil.month, (int)civil.day);
}

int64_t MonthIndex(const char *text) { return Field(text, 0, 4) * 12 + (Field(text, 5, 2) - 1); }

int64_t FirstDayOfMonth(int64_t monthIndex) { return DaysFromCivil(monthIndex / 12, monthIndex % 12 + 1, 1); }

int AddMonths(const char *day, int32_t months, char text[DAY_TEXT_SIZE]) {
    // months may be negative; a result before year 0 fails below.
    int64_t index = MonthIndex(day) + months;
    if (index < 0)
        return -1;
    int64_t year = index / 12;
    int32_t month = (int32_t)(index % 12) + 1;
    int64_t date = Field(day, 8, 2);
    // 2024-01-31 plus one month has index 24289, so February 2024, and day 31 becomes 29.
    if (date > DaysInMonth(year, month))
        date = DaysInMonth(year, month);
    if (year > LAST_YEAR)
        return -1;
    return PrintWithin(text, DAY_TEXT_SIZE, "%04d-%02d-%02d", (int)year, (int)month, (int)date);
}

int FormatUtcTime(int64_t seconds, char text[UTC_TEXT_SIZE]) { return FormatTime(seconds, true, text); }

int FormatUtcStamp(int64_t seconds, char text[UTC_TEXT_SIZE]) { return FormatTime(seconds, false, text); }
