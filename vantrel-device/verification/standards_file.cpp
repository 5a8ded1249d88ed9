#include "vantrel-device/verification/standards_file.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "vantrel-device/basics/number_text.h"
#include "vantrel-device/basics/tool_files.h"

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
        if (!IsFreeText(value, length))
            return Refuse(problem, "line %d: %s is not 1 to 200 characters without a control character", (int)line,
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
        if (!IsDayText(value, length))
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

bool IsOverdue(const ReferenceStandard *standard, const char *today) { return IsDayBefore(standard->due, today); }

int LoadStandardsFile(const char *path, bool allowOverdue, const char *today, ReferenceStandards *standards) {
    static char text[STANDARDS_FILE_LIMIT + 1];
    if (LoadToolFile(path, text, STANDARDS_FILE_LIMIT, nullptr,
                     [](const char *whole, size_t length, void *parsed, char problem[PROBLEM_TEXT_SIZE]) {
                         return ParseStandardsFile(whole, length, static_cast<ReferenceStandards *>(parsed), problem);
                     },
                     standards) != 0)
        return -1;
    const ReferenceStandard *both[2] = {&standards->meter, &standards->thermometer};
    const char *names[2] = {"the reference meter", "the thermometer"};
    for (int i = 0; i < 2; i++) {
        if (!IsOverdue(both[i], today))
            continue;
        if (!allowOverdue) {
            char problem[PROBLEM_TEXT_SIZE];
            Refuse(problem,
                   "%s's calibration was due on %s: calibrate it, or verify with --allow-overdue, which the record "
                   "states",
                   names[i], both[i]->due);
            return RefuseToolFile(path, problem);
        }
        printf("Note: %s's calibration was due on %s (--allow-overdue)\n", names[i], both[i]->due);
    }
    return 0;
}

void NameStandards(const ReferenceStandards *standards, const char *today, VerificationRecord *record) {
    const ReferenceStandard *from[2] = {&standards->meter, &standards->thermometer};
    RecordStandard *to[2] = {&record->meter, &record->thermometer};
    for (int i = 0; i < 2; i++) {
        memset(to[i], 0, sizeof *to[i]);
        to[i]->present = true;
        snprintf(to[i]->identification, sizeof to[i]->identification, "%s", from[i]->identification);
        snprintf(to[i]->certificate, sizeof to[i]->certificate, "%s", from[i]->certificate);
        snprintf(to[i]->due, sizeof to[i]->due, "%s", from[i]->due);
        to[i]->overdue = IsOverdue(from[i], today);
        to[i]->accuracyFraction = from[i]->fraction;
        to[i]->accuracyFixed = from[i]->fixed;
    }
    record->traceable = true;
}
