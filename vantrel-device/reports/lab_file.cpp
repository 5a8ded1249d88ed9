#include "vantrel-device/reports/lab_file.h"

#include <stdio.h>
#include <string.h>

#include "files/text_characters.h"
#include "vantrel-device/basics/calendar.h"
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
    size_t start = ByteOrderMarkLength(text, length);  // as an editor may save it
    int32_t line = 0;
    bool hasName = false, hasLocation = false, hasCountry = false, hasCustomer = false, hasAuthorised = false, hasAuthorisedOn = false,
         hasSerial = false;
    while (start < length) {
        line++;
        const char *end = (const char *)memchr(text + start, '\n', length - start);
        size_t lineLength = end != nullptr ? (size_t)(end - (text + start)) : length - start;
        const char *at = text + start;
        start += lineLength + 1;
        if (lineLength > 0 && at[lineLength - 1] == '\r')  // written on Windows
            lineLength--;
        if (lineLength == 0 || at[0] == '#')
            continue;
        const char *colon = (const char *)memchr(at, ':', lineLength);
        if (colon == nullptr)
            return RefuseLine(problem, line, "not \"key: value\"");
        size_t keyLength = (size_t)(colon - at);
        const char *value = colon + 1;
        size_t valueLength = lineLength - keyLength - 1;
        while (valueLength > 0 && *value == ' ') {
            value++;
            valueLength--;
        }
        while (valueLength > 0 && value[valueLength - 1] == ' ')
            valueLength--;
        bool *seen = nullptr;
        char *out = nullptr;
        if (Is(at, keyLength, "name")) {
            seen = &hasName;
            out = lab->name;
        } else if (Is(at, keyLength, "location")) {
            seen = &hasLocation;
            out = lab->location;
        } else if (Is(at, keyLength, "country")) {
            seen = &hasCountry;
            out = lab->country;
            // As a DCC states it: ISO 3166-1's two letters, not a name.
            if (valueLength != 2 || value[0] < 'A' || value[0] > 'Z' || value[1] < 'A' || value[1] > 'Z')
                return RefuseLine(problem, line, "the country is not a code of ISO 3166-1, two capital letters (\"DE\")");
        } else if (Is(at, keyLength, "customer")) {
            seen = &hasCustomer;
            out = lab->customer;
        } else if (Is(at, keyLength, "authorised")) {
            seen = &hasAuthorised;
            out = lab->authorised;
        } else if (Is(at, keyLength, "authorised-on")) {
            seen = &hasAuthorisedOn;
            out = lab->authorisedOn;
            if (!IsDayText(value, valueLength))
                return RefuseLine(problem, line, "the date of authorisation is not a day YYYY-MM-DD of the calendar");
        } else if (Is(at, keyLength, "serial")) {
            seen = &hasSerial;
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
                              "the key is none of name, address, location, country, customer, authorised, authorised-on, "
                              "serial");
        }
        if (*seen)
            return RefuseLine(problem, line, "the key is there twice");
        *seen = true;
        if (Keep(out, value, valueLength, line, problem) != 0)
            return -1;
    }
    if (!hasName || !hasLocation || lab->addressCount == 0) {
        return Refuse(problem, "it has no %s line",
                      !hasName ? "name:" : (lab->addressCount == 0 ? "address:" : "location:"));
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
