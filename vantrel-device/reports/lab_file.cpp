#include "vantrel-device/reports/lab_file.h"

#include <stdio.h>
#include <string.h>

#include "vantrel-device/basics/calendar.h"
#include "vantrel-device/basics/line_file.h"
#include "vantrel-device/basics/tool_files.h"

namespace {

int RefuseLine(char problem[PROBLEM_TEXT_SIZE], int32_t line, const char *what) {
    return Refuse(problem, "line %d: %s", (int)line, what);
}

bool Is(const char *key, size_t keyLength, const char *name) {
    return keyLength == strlen(name) && memcmp(key, name, keyLength) == 0;
}

int Keep(char out[FREE_TEXT_SIZE], const char *value, size_t length, int32_t line, char problem[PROBLEM_TEXT_SIZE]) {
    if (!IsFreeText(value, length))
        return RefuseLine(problem, line, "the value is not 1 to 200 characters without a control character");
    memcpy(out, value, length);
    out[length] = '\0';
    return 0;
}

}  // namespace

int ParseLabFile(const char *text, size_t length, LabFile *lab, char problem[PROBLEM_TEXT_SIZE]) {
    memset(lab, 0, sizeof *lab);
    problem[0] = '\0';
    LineReader lines;
    StartLines(&lines, text, length, LINES_FROM_EDITORS);
    int32_t nameOn = 0, locationOn = 0, customerOn = 0, authorisedOn = 0, authorisedDayOn = 0, serialOn = 0;
    FileLine entry;
    while (NextEntry(&lines, &entry)) {
        int32_t line = entry.number;
        const char *at = entry.text;
        const char *colon = (const char *)memchr(at, ':', entry.length);
        if (colon == nullptr)
            return RefuseLine(problem, line, "not \"key: value\"");
        size_t keyLength = (size_t)(colon - at);
        const char *value = colon + 1;
        size_t valueLength = entry.length - keyLength - 1;
        while (valueLength > 0 && *value == ' ') {
            value++;
            valueLength--;
        }
        while (valueLength > 0 && value[valueLength - 1] == ' ')
            valueLength--;
        int32_t *seen = nullptr;
        char *out = nullptr;
        if (Is(at, keyLength, "name")) {
            seen = &nameOn;
            out = lab->name;
        } else if (Is(at, keyLength, "location")) {
            seen = &locationOn;
            out = lab->location;
        } else if (Is(at, keyLength, "customer")) {
            seen = &customerOn;
            out = lab->customer;
        } else if (Is(at, keyLength, "authorised")) {
            seen = &authorisedOn;
            out = lab->authorised;
        } else if (Is(at, keyLength, "authorised-on")) {
            seen = &authorisedDayOn;
            out = lab->authorisedOn;
            if (!IsDayText(value, valueLength))
                return RefuseLine(problem, line, "the date of authorisation is not a day YYYY-MM-DD of the calendar");
        } else if (Is(at, keyLength, "serial")) {
            seen = &serialOn;
            out = lab->serial;
        } else if (Is(at, keyLength, "address")) {
            if (lab->addressCount == LAB_ADDRESS_LINES)
                return RefuseLine(problem, line, "more than 4 address lines");
            if (Keep(lab->address[lab->addressCount], value, valueLength, line, problem) != 0)
                return -1;
            lab->addressCount++;
            continue;
        } else {
            return RefuseLine(problem, line,
                              "the key is none of name, address, location, customer, authorised, authorised-on, serial");
        }
        if (!TakeOnce(seen, line))
            return RefuseLine(problem, line, "the key is there twice");
        if (Keep(out, value, valueLength, line, problem) != 0)
            return -1;
    }
    if (nameOn == 0 || locationOn == 0 || lab->addressCount == 0) {
        return Refuse(problem, "it has no %s line",
                      nameOn == 0 ? "name:" : (lab->addressCount == 0 ? "address:" : "location:"));
    }
    return 0;
}

int LoadLabFile(const char *path, LabFile *lab) {
    static char text[LAB_FILE_LIMIT + 1];
    return LoadToolFile(path, text, LAB_FILE_LIMIT, "a lab file",
                        [](const char *whole, size_t length, void *parsed, char problem[PROBLEM_TEXT_SIZE]) {
                            return ParseLabFile(whole, length, static_cast<LabFile *>(parsed), problem);
                        },
                        lab);
}
