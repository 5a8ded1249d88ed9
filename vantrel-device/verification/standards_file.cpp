#include "vantrel-device/verification/standards_file.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "vantrel-device/basics/number_text.h"

namespace {

const char HEADER[] = "vantrel-device standards 1";

enum Item {
    METER_IDENTIFICATION,
    METER_CERTIFICATE,
    METER_DUE,
    METER_ACCURACY,
    THERMOMETER_IDENTIFICATION,
    THERMOMETER_CERTIFICATE,
    THERMOMETER_DUE,
    THERMOMETER_ACCURACY,
    ITEM_COUNT
};

const char *const ITEM_NAMES[ITEM_COUNT] = {
    "meter identification",       "meter certificate",       "meter due",       "meter accuracy",
    "thermometer identification", "thermometer certificate", "thermometer due", "thermometer accuracy",
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int DaysIn(int year, int month) {
    const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

bool IsDay(const char *text, size_t length) {
    if (length != 10 || text[4] != '-' || text[7] != '-')
        return false;
    for (size_t i = 0; i < length; i++) {
        if (i != 4 && i != 7 && !IsDigit(text[i]))
            return false;
    }
    int year = (text[0] - '0') * 1000 + (text[1] - '0') * 100 + (text[2] - '0') * 10 + (text[3] - '0');
    int month = (text[5] - '0') * 10 + (text[6] - '0');
    int day = (text[8] - '0') * 10 + (text[9] - '0');
    return month >= 1 && month <= 12 && day >= 1 && day <= DaysIn(year, month);
}

// Numbers separated by single spaces, each finite and not negative.
int ParseAccuracy(const char *text, size_t length, double *values, int32_t count, int32_t line,
                  char problem[PROBLEM_TEXT_SIZE]) {
    size_t start = 0;
    for (int32_t i = 0; i < count; i++) {
        size_t end = start;
        while (end < length && text[end] != ' ')
            end++;
        if ((i + 1 < count) != (end < length))
            return Refuse(problem, "line %d: the accuracy is not %d number%s", (int)line, (int)count,
                          count == 1 ? "" : "s separated by a space");
        if (ParseExactNumber(text + start, end - start, &values[i]) != NUMBER_OK || !(values[i] >= 0.0))
            return Refuse(problem, "line %d: the accuracy is not a finite number of 0 or more", (int)line);
        start = end + 1;
    }
    return 0;
}

int Store(Item item, const char *value, size_t length, int32_t line, ReferenceStandards *s,
          char problem[PROBLEM_TEXT_SIZE]) {
    ReferenceStandard *standard = item < THERMOMETER_IDENTIFICATION ? &s->meter : &s->thermometer;
    switch (item) {
    case METER_IDENTIFICATION:
    case THERMOMETER_IDENTIFICATION:
    case METER_CERTIFICATE:
    case THERMOMETER_CERTIFICATE: {
        if (!IsRecordText(value, length))
            return Refuse(problem, "line %d: %s is not 1 to 200 printable ASCII characters", (int)line,
                          ITEM_NAMES[item]);
        char *target = (item == METER_IDENTIFICATION || item == THERMOMETER_IDENTIFICATION)
                           ? standard->identification
                           : standard->certificate;
        memcpy(target, value, length);
        target[length] = '\0';
        return 0;
    }
    case METER_DUE:
    case THERMOMETER_DUE:
        if (!IsDay(value, length))
            return Refuse(problem, "line %d: %s is not a date YYYY-MM-DD", (int)line, ITEM_NAMES[item]);
        memcpy(standard->due, value, length);
        standard->due[length] = '\0';
        return 0;
    case METER_ACCURACY: {
        double values[2] = {0.0, 0.0};
        if (ParseAccuracy(value, length, values, 2, line, problem) != 0)
            return -1;
        standard->fraction = values[0];
        standard->fixed = values[1];
        return 0;
    }
    case THERMOMETER_ACCURACY:
        standard->fraction = 0.0;
        return ParseAccuracy(value, length, &standard->fixed, 1, line, problem);
    case ITEM_COUNT:
        break;
    }
    return Refuse(problem, "line %d: unknown item", (int)line);
}

}  // namespace

bool IsRecordText(const char *text, size_t length) {
    if (length == 0 || length > STANDARDS_TEXT_SIZE - 1)
        return false;
    for (size_t i = 0; i < length; i++) {
        if (text[i] < 0x20 || text[i] > 0x7E)
            return false;
    }
    return true;
}

int ParseStandardsFile(const char *text, size_t length, ReferenceStandards *standards,
                       char problem[PROBLEM_TEXT_SIZE]) {
    memset(standards, 0, sizeof *standards);
    if (length > STANDARDS_FILE_LIMIT)
        return Refuse(problem, "the file is larger than a standards file can be (%d bytes)",
                      (int)STANDARDS_FILE_LIMIT);
    int32_t seenOn[ITEM_COUNT] = {0};
    bool headerSeen = false;
    size_t offset = 0;
    int32_t line = 0;
    while (offset < length) {
        const char *start = text + offset;
        const char *newline = (const char *)memchr(start, '\n', length - offset);
        size_t lineLength = newline != nullptr ? (size_t)(newline - start) : length - offset;
        offset += lineLength + 1;
        line++;
        if (lineLength > 0 && start[lineLength - 1] == '\r')
            lineLength--;  // a file made on Windows
        if (!headerSeen) {
            if (lineLength != sizeof HEADER - 1 || memcmp(start, HEADER, lineLength) != 0)
                return Refuse(problem, "not a standards file: the first line is not \"%s\"", HEADER);
            headerSeen = true;
            continue;
        }
        if (lineLength == 0 || start[0] == '#')
            continue;
        int32_t item = 0;
        size_t nameLength = 0;
        for (; item < ITEM_COUNT; item++) {
            nameLength = strlen(ITEM_NAMES[item]);
            if (lineLength > nameLength && memcmp(start, ITEM_NAMES[item], nameLength) == 0 &&
                start[nameLength] == ' ')
                break;
        }
        if (item == ITEM_COUNT)
            return Refuse(problem, "line %d is none of the items of a standards file", (int)line);
        if (seenOn[item] != 0)
            return Refuse(problem, "%s appears twice, on lines %d and %d", ITEM_NAMES[item], (int)seenOn[item],
                          (int)line);
        seenOn[item] = line;
        if (Store((Item)item, start + nameLength + 1, lineLength - nameLength - 1, line, standards, problem) != 0)
            return -1;
    }
    if (!headerSeen)
        return Refuse(problem, "the file is empty");
    for (int32_t item = 0; item < ITEM_COUNT; item++) {
        if (seenOn[item] == 0)
            return Refuse(problem, "%s is missing", ITEM_NAMES[item]);
    }
    return 0;
}

bool IsOverdue(const ReferenceStandard *standard, const char *today) { return strcmp(standard->due, today) < 0; }
