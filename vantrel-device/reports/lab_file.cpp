/*
 * Parses a laboratory's "key: value" text into a fixed-size LabFile, stopping at the first wrong
 * line with a message that gives its number. LoadLabFile hands ParseLabFile to LoadToolFile as a
 * callback. For each entry ParseLabFile looks up the key, checks the value's form where the key
 * has one, and copies it: address lines are appended in order, other values go to the field
 * OneValue picks, once per key. Required keys are checked after the last line, because keys may
 * come in any order.
 */
#include "vantrel-device/reports/lab_file.h"

#include <stdio.h>
#include <string.h>

#include "vantrel-device/basics/calendar.h"
#include "vantrel-device/basics/line_file.h"
#include "vantrel-device/basics/tool_files.h"

namespace {

// The values index both KEY_NAMES and keyOn, so a new key needs its name at the same position in
// KEY_NAMES. It also needs a case in OneValue, unless ParseLabFile handles it earlier as it does
// the address keys.
enum LabKey {
    KEY_NAME,
    KEY_ADDRESS,
    KEY_LOCATION,
    KEY_COUNTRY,
    KEY_EMAIL,
    KEY_CUSTOMER,
    KEY_CUSTOMER_ADDRESS,
    KEY_CUSTOMER_CONTACT,
    KEY_CUSTOMER_EMAIL,
    KEY_AUTHORISED,
    KEY_AUTHORISED_ON,
    KEY_SERIAL,
    KEY_PROCEDURE,
    KEY_PROCEDURE_REVISION,
    KEY_COUNT
};

const char *const KEY_NAMES[KEY_COUNT] = {"name",           "address",          "location",
                                          "country",        "email",            "customer",
                                          "customer-address", "customer-contact", "customer-email",
                                          "authorised",     "authorised-on",    "serial",
                                          "procedure",      "procedure-revision"};

int RefuseLine(char problem[PROBLEM_TEXT_SIZE], int32_t line, const char *what) {
    return Refuse(problem, "line %d: %s", (int)line, what);
}

// The key is a slice of the line without a terminator, so lengths are compared first; this also
// keeps "customer" from matching "customer-email". Case counts, and so does a space before the
// colon.
int32_t FindKey(const char *key, size_t keyLength) {
    for (int32_t k = 0; k < KEY_COUNT; k++) {
        if (keyLength == strlen(KEY_NAMES[k]) && memcmp(key, KEY_NAMES[k], keyLength) == 0)
            return k;
    }
    return -1;
}

// The check must come before the copy, which has no bound of its own.
int Keep(char out[FREE_TEXT_SIZE], const char *value, size_t length, int32_t line, char problem[PROBLEM_TEXT_SIZE]) {
    if (!IsFreeText(value, length))
        return RefuseLine(problem, line, "the value is not 1 to 200 characters without a control character");
    memcpy(out, value, length);
    out[length] = '\0';
    return 0;
}

// The next of up to LAB_ADDRESS_LINES lines of an address.
int KeepAddressLine(char lines[LAB_ADDRESS_LINES][FREE_TEXT_SIZE], int32_t *count, const char *value, size_t length,
                    int32_t line, const char *tooMany, char problem[PROBLEM_TEXT_SIZE]) {
    // Tested before lines[*count] is used, since a fifth line would lie past the array. The count
    // rises only once a line is kept, so it equals the number of filled lines.
    if (*count == LAB_ADDRESS_LINES)
        return RefuseLine(problem, line, tooMany);
    if (Keep(lines[*count], value, length, line, problem) != 0)
        return -1;
    (*count)++;
    return 0;
}

// Where a key's one value goes.
char *OneValue(LabFile *lab, int32_t key) {
    // The two address keys have no case and would give nullptr; ParseLabFile deals with them
    // before it calls this.
    switch (key) {
    case KEY_NAME: return lab->name;
    case KEY_LOCATION: return lab->location;
    case KEY_COUNTRY: return lab->country;
    case KEY_EMAIL: return lab->email;
    case KEY_CUSTOMER: return lab->customer;
    case KEY_CUSTOMER_CONTACT: return lab->customerContact;
    case KEY_CUSTOMER_EMAIL: return lab->customerEmail;
    case KEY_AUTHORISED: return lab->authorised;
    case KEY_AUTHORISED_ON: return lab->authorisedOn;
    case KEY_SERIAL: return lab->serial;
    case KEY_PROCEDURE: return lab->procedure;
    case KEY_PROCEDURE_REVISION: return lab->procedureRevision;
    default: return nullptr;
    }
}

bool IsDomainLabel(const char *label, size_t length) {
    // The zero length is tested first because label[0] and label[length - 1] need a character to
    // read.
    if (length == 0 || length > 63 || label[0] == '-' || label[length - 1] == '-')
        return false;
    for (size_t i = 0; i < length; i++) {
        // As a signed char, a byte from 0x80 up would be negative and fail the last comparison
        // below.
        unsigned char c = (unsigned char)label[i];
        // A byte of 0x80 or more is part of a UTF-8 letter: the free-text rule checked the sequence.
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c >= 0x80))
            return false;
    }
    return true;
}

}  // namespace

bool IsTypedEmailAddress(const char *text, size_t length) {
    const char *at = (const char *)memchr(text, '@', length);
    if (at == nullptr || memchr(at + 1, '@', length - (size_t)(at - text) - 1) != nullptr)
        return false;
    size_t local = (size_t)(at - text);
    if (local == 0 || local > 64 || text[0] == '.' || text[local - 1] == '.')
        return false;
    for (size_t i = 0; i < local; i++) {
        unsigned char c = (unsigned char)text[i];
        // The look ahead at text[i + 1] stays inside the text: after the local part's last
        // character it reads the "@".
        if (c <= ' ' || c == 0x7F || strchr("(),:;<>[\\]\"", c) != nullptr || (c == '.' && text[i + 1] == '.'))
            return false;
    }
    const char *domain = at + 1;
    size_t rest = length - local - 1, labels = 0;
    while (true) {
        const char *dot = (const char *)memchr(domain, '.', rest);
        size_t label = dot != nullptr ? (size_t)(dot - domain) : rest;
        if (!IsDomainLabel(domain, label))
            return false;
        labels++;
        if (dot == nullptr)
            break;
        domain = dot + 1;
        rest -= label + 1;
    }
    return labels >= 2;
}

int ParseLabFile(const char *text, size_t length, LabFile *lab, char problem[PROBLEM_TEXT_SIZE]) {
    // Zeroing gives the "" and 0 that stand for values not given, and starts the address counts.
    // After a refusal, the fields read before the wrong line remain filled.
    memset(lab, 0, sizeof *lab);
    problem[0] = '\0';
    LineReader lines;
    StartLines(&lines, text, length, LINES_FROM_EDITORS);
    // 0 stands for a key not met yet; the check after the loop relies on it.
    int32_t keyOn[KEY_COUNT] = {0};
    FileLine entry;
    while (NextEntry(&lines, &entry)) {
        int32_t line = entry.number;
        // The first colon ends the key, so a value may hold more: "procedure: A: 2" gives the
        // value "A: 2".
        const char *colon = (const char *)memchr(entry.text, ':', entry.length);
        if (colon == nullptr)
            return RefuseLine(problem, line, "not \"key: value\"");
        size_t keyLength = (size_t)(colon - entry.text);
        const char *value = colon + 1;
        size_t valueLength = entry.length - keyLength - 1;
        // Only spaces are trimmed, not tabs. "country:  DE" starts with a valueLength of 4 and
        // ends with 2, which the country check needs.
        while (valueLength > 0 && *value == ' ') {
            value++;
            valueLength--;
        }
        while (valueLength > 0 && value[valueLength - 1] == ' ')
            valueLength--;
        int32_t key = FindKey(entry.text, keyLength);
        if (key < 0)
            return RefuseLine(problem, line,
                              "the key is none of name, address, location, country, email, customer, "
                              "customer-address, customer-contact, customer-email, authorised, authorised-on, serial, "
                              "procedure, procedure-revision");
        // Address lines may repeat, so they leave the loop body before TakeOnce. Their keyOn stays
        // 0, and whether an address was given is judged by addressCount.
        if (key == KEY_ADDRESS) {
            if (KeepAddressLine(lab->address, &lab->addressCount, value, valueLength, line, "more than 4 address lines",
                                problem) != 0)
                return -1;
            continue;
        }
        if (key == KEY_CUSTOMER_ADDRESS) {
            if (KeepAddressLine(lab->customerAddress, &lab->customerAddressCount, value, valueLength, line,
                                "more than 4 customer-address lines", problem) != 0)
                return -1;
            continue;
        }
        // The checks of form come before the one for a repeated key, so a second line with a
        // malformed value is refused for its value. An empty e-mail skips the address check and is
        // left to Keep.
        if (key == KEY_AUTHORISED_ON && !IsDayText(value, valueLength))
            return RefuseLine(problem, line, "the date of authorisation is not a day YYYY-MM-DD of the calendar");
        // As a DCC states it: ISO 3166-1's two letters, not a name.
        if (key == KEY_COUNTRY &&
            (valueLength != 2 || value[0] < 'A' || value[0] > 'Z' || value[1] < 'A' || value[1] > 'Z'))
            return RefuseLine(problem, line, "the country is not a code of ISO 3166-1, two capital letters (\"DE\")");
        // As a DCC's contact states it, and a reader writes to it: an address, not a name.
        if ((key == KEY_EMAIL || key == KEY_CUSTOMER_EMAIL) && valueLength > 0 &&
            !IsTypedEmailAddress(value, valueLength))
            return RefuseLine(problem, line,
                              "the e-mail is not an address as one is typed, name@example.org (one @, no space)");
        if (!TakeOnce(&keyOn[key], line))
            return RefuseLine(problem, line, "the key is there twice");
        if (Keep(OneValue(lab, key), value, valueLength, line, problem) != 0)
            return -1;
    }
    // One message names one missing key, looked for in the order name, address, location.
    if (keyOn[KEY_NAME] == 0 || keyOn[KEY_LOCATION] == 0 || lab->addressCount == 0) {
        return Refuse(problem, "it has no %s line",
                      keyOn[KEY_NAME] == 0 ? "name:" : (lab->addressCount == 0 ? "address:" : "location:"));
    }
    return 0;
}

int LoadLabFile(const char *path, LabFile *lab) {
    // Static, so the 8 KB stay off the stack, but calls share it and must not overlap. The values
    // are copied into the LabFile, so nothing there points into this buffer.
    static char text[LAB_FILE_LIMIT + 1];
    // The lambda captures nothing; the LabFile reaches it as the void pointer passed last, so the
    // cast inside must match that argument's type.
    return LoadToolFile(path, text, LAB_FILE_LIMIT, "a lab file",
                        [](const char *whole, size_t length, void *parsed, char problem[PROBLEM_TEXT_SIZE]) {
                            return ParseLabFile(whole, length, static_cast<LabFile *>(parsed), problem);
                        },
                        lab);
}
