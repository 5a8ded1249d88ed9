#include "vantrel-device/reports/lab_file.h"

#include <stdio.h>
#include <string.h>

#include "vantrel-device/basics/tool_files.h"

namespace {

int Refuse(char problem[PROBLEM_TEXT_SIZE], int32_t line, const char *what) {
    snprintf(problem, PROBLEM_TEXT_SIZE, "line %d: %s", (int)line, what);
    return -1;
}

bool Is(const char *key, size_t keyLength, const char *name) {
    return keyLength == strlen(name) && memcmp(key, name, keyLength) == 0;
}

// Well-formed UTF-8, so that a page shows what the file says.
bool IsUtf8(const unsigned char *text, size_t length) {
    size_t i = 0;
    while (i < length) {
        unsigned char c = text[i];
        size_t more = 9;
        if (c < 0x80)
            more = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            more = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            more = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            more = 3;
        if (more == 9 || more >= length - i)  // not a lead byte, or cut short
            return false;
        for (size_t k = 1; k <= more; k++) {
            if ((text[i + k] & 0xC0) != 0x80)
                return false;
        }
        // No overlong forms, no surrogates, nothing past U+10FFFF.
        if (more == 2 && ((c == 0xE0 && text[i + 1] < 0xA0) || (c == 0xED && text[i + 1] >= 0xA0)))
            return false;
        if (more == 3 && ((c == 0xF0 && text[i + 1] < 0x90) || (c == 0xF4 && text[i + 1] >= 0x90)))
            return false;
        i += more + 1;
    }
    return true;
}

int Keep(char out[RECORD_TEXT_SIZE], const char *value, size_t length, int32_t line, char problem[PROBLEM_TEXT_SIZE]) {
    if (!IsPlainText(value, length))
        return Refuse(problem, line, "the value is not 1 to 200 characters without a control character");
    memcpy(out, value, length);
    out[length] = '\0';
    return 0;
}

}  // namespace

bool IsPlainText(const char *text, size_t length) {
    if (length == 0 || length >= RECORD_TEXT_SIZE || !IsUtf8((const unsigned char *)text, length))
        return false;
    size_t characters = 0;
    for (size_t i = 0; i < length; i++) {
        if ((unsigned char)text[i] < 0x20 || text[i] == 0x7F)
            return false;
        characters += ((unsigned char)text[i] & 0xC0) != 0x80 ? 1 : 0;
    }
    return characters <= 200;
}

int ParseLabFile(const char *text, size_t length, LabFile *lab, char problem[PROBLEM_TEXT_SIZE]) {
    memset(lab, 0, sizeof *lab);
    problem[0] = '\0';
    size_t start = 0;
    int32_t line = 0;
    bool hasName = false, hasLocation = false, hasCustomer = false, hasAuthorised = false;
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
            return Refuse(problem, line, "not \"key: value\"");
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
        } else if (Is(at, keyLength, "customer")) {
            seen = &hasCustomer;
            out = lab->customer;
        } else if (Is(at, keyLength, "authorised")) {
            seen = &hasAuthorised;
            out = lab->authorised;
        } else if (Is(at, keyLength, "address")) {
            if (lab->addressCount == LAB_ADDRESS_LINES)
                return Refuse(problem, line, "more than 4 address lines");
            if (Keep(lab->address[lab->addressCount], value, valueLength, line, problem) != 0)
                return -1;
            lab->addressCount++;
            continue;
        } else {
            return Refuse(problem, line, "the key is none of name, address, location, customer, authorised");
        }
        if (*seen)
            return Refuse(problem, line, "the key is there twice");
        *seen = true;
        if (Keep(out, value, valueLength, line, problem) != 0)
            return -1;
    }
    if (!hasName || !hasLocation || lab->addressCount == 0) {
        snprintf(problem, PROBLEM_TEXT_SIZE, "it has no %s line",
                 !hasName ? "name:" : (lab->addressCount == 0 ? "address:" : "location:"));
        return -1;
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
