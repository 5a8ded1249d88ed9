#include "vantrel-device/basics/calendar.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

int BreakDown(time_t when, struct tm *parts) {
#if defined(_WIN32)
    return gmtime_s(parts, &when) == 0 ? 0 : -1;
#else
    return gmtime_r(&when, parts) != nullptr ? 0 : -1;
#endif
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int Field(const char *text, size_t at, size_t count) {
    int value = 0;
    for (size_t i = at; i < at + count; i++)
        value = value * 10 + (text[i] - '0');
    return value;
}

// The fields of a broken-down time always fit; the check says so to the
// compiler as well.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
int Print(char text[UTC_TEXT_SIZE], const char *format, ...) {
    char wide[64];
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(wide, sizeof wide, format, arguments);
    va_end(arguments);
    if (length < 0 || length >= UTC_TEXT_SIZE)
        return -1;
    memcpy(text, wide, (size_t)length + 1);
    return 0;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The years of four digits that both forms hold.
int FormatUtc(time_t when, const char *format, char text[UTC_TEXT_SIZE]) {
    struct tm parts;
    if (BreakDown(when, &parts) != 0 || parts.tm_year + 1900 < 0 || parts.tm_year + 1900 > 9999)
        return -1;
    return Print(text, format, parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
                 parts.tm_sec);
}

}  // namespace

int FormatUtcTime(time_t when, char text[UTC_TEXT_SIZE]) {
    return FormatUtc(when, "%04d-%02d-%02dT%02d:%02d:%02dZ", text);
}

int FormatUtcStamp(time_t when, char text[UTC_TEXT_SIZE]) { return FormatUtc(when, "%04d%02d%02dT%02d%02d%02dZ", text); }

bool IsUtcTimeText(const char *text, size_t length) {
    const char pattern[] = "dddd-dd-ddTdd:dd:ddZ";
    if (length != sizeof pattern - 1)
        return false;
    for (size_t i = 0; i < length; i++) {
        if (pattern[i] == 'd' ? !IsDigit(text[i]) : text[i] != pattern[i])
            return false;
    }
    int year = Field(text, 0, 4);
    int month = Field(text, 5, 2);
    int day = Field(text, 8, 2);
    const int daysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1)
        return false;
    int lastDay = daysInMonth[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
    // A leap second is written as :60.
    return day <= lastDay && Field(text, 11, 2) <= 23 && Field(text, 14, 2) <= 59 && Field(text, 17, 2) <= 60;
}
