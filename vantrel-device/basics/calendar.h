#ifndef VANTREL_DEVICE_BASICS_CALENDAR_H
#define VANTREL_DEVICE_BASICS_CALENDAR_H

#include <stddef.h>
#include <time.h>

enum { UTC_TEXT_SIZE = 21 };  // "2025-01-02T03:04:05Z" and its terminator

// ISO 8601 in UTC, "YYYY-MM-DDTHH:MM:SSZ". Returns -1 for a time that has
// no such form.
int FormatUtcTime(time_t when, char text[UTC_TEXT_SIZE]);

// The same without separators, "YYYYMMDDTHHMMSSZ", for file names.
int FormatUtcStamp(time_t when, char text[UTC_TEXT_SIZE]);

// True when text (length bytes) is a valid "YYYY-MM-DDTHH:MM:SSZ".
bool IsUtcTimeText(const char *text, size_t length);

#endif
