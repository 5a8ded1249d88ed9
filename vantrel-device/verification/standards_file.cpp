/*
 * Turns the text of a standards file into a ReferenceStandards and copies that into a verification
 * record. The header line chooses a table of wanted items; each later entry is matched to an item
 * name and its value handed to Store, which checks it before keeping it. What can only be judged
 * on the whole file, missing items and the highest voltage, waits until the last line. The first
 * problem ends the parse, and the result may then be partly filled, so it counts only after a
 * return of 0. Due dates are judged on loading, and again when the record is filled.
 */
#include "vantrel-device/verification/standards_file.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "vantrel-device/basics/free_text.h"
#include "vantrel-device/basics/line_file.h"
#include "vantrel-device/basics/number_text.h"
#include "vantrel-device/basics/tool_files.h"
#include "vantrel-device/record/standard_terms.h"

namespace {

const char HEADER_ONE[] = "vantrel-device standards 1";
const char HEADER_TWO[] = "vantrel-device standards 2";
const char HEADER_THREE[] = "vantrel-device standards 3";
// The file states percentages and the record holds fractions: 0.0035 % is kept as 0.000035.
const double PERCENT = 0.01;

// The order matters: it indexes ITEM_NAMES and the WANTED tables, and Store takes the items before
// THERMOMETER_IDENTIFICATION for the meter's. The two serials stand outside that split, as they go
// to fields of their own.
enum Item {
    METER_IDENTIFICATION,
    METER_CERTIFICATE,
    METER_DUE,
    METER_RANGE,     // format 2, once a range
    METER_ACCURACY,  // format 1
    THERMOMETER_IDENTIFICATION,
    THERMOMETER_CERTIFICATE,
    THERMOMETER_DUE,
    THERMOMETER_ACCURACY,
    METER_SERIAL,        // format 3, at most once
    THERMOMETER_SERIAL,  // format 3, at most once
    ITEM_COUNT
};

// No name here is another one followed by a space, so an entry can match one item at most,
// whatever the order of the search.
const char *const ITEM_NAMES[ITEM_COUNT] = {
    "meter identification",       "meter certificate",       "meter due",       "meter range",
    "meter accuracy",             "thermometer identification", "thermometer certificate", "thermometer due",
    "thermometer accuracy",       "meter serial",            "thermometer serial",
};

// What each format asks for: 1 once, 2 one or more, 3 at most once; 0 none.
enum { ONCE = 1, ONCE_OR_MORE = 2, AT_MOST_ONCE = 3 };
// A 0 makes the item unknown to that format: "meter range" in a format 1 file is refused like any
// other unknown line.
const int32_t WANTED_ONE[ITEM_COUNT] = {1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 0};
const int32_t WANTED_TWO[ITEM_COUNT] = {1, 1, 1, 2, 0, 1, 1, 1, 1, 0, 0};
const int32_t WANTED_THREE[ITEM_COUNT] = {1, 1, 1, 2, 0, 1, 1, 1, 1, 3, 3};

// A cursor over one line's value.
struct Words {
    // The text is not taken to end in a null, so reads are bounded by length; at never passes
    // length, which keeps length - at from wrapping.
    const char *text;
    size_t length;
    size_t at;
};

// The cursor moves only on a match, so a caller can try another literal at the same place after a
// failure.
bool Literal(Words *words, const char *literal) {
    size_t size = strlen(literal);
    if (words->length - words->at < size || memcmp(words->text + words->at, literal, size) != 0)
        return false;
    words->at += size;
    return true;
}

// A finite number of 0 or more up to the next space or comma.
bool Number(Words *words, double *value) {
    // The stop character is left for the Literal that follows: "10 V: " gives 10 and leaves " V:
    // ". The negated comparison also turns down a NaN.
    size_t end = words->at;
    while (end < words->length && words->text[end] != ' ' && words->text[end] != ',')
        end++;
    if (ParseExactNumber(words->text + words->at, end - words->at, value) != NUMBER_OK || !(*value >= 0.0))
        return false;
    words->at = end;
    return true;
}

// ", specification" or ", expanded uncertainty k = K" to the end.
bool Kind(Words *words, StandardAccuracy *accuracy) {
    // A specification keeps this 0, having no k; an expanded uncertainty must state a k above 0.
    accuracy->coverageFactor = 0.0;
    if (Literal(words, ", specification")) {
        accuracy->kind = ACCURACY_SPECIFICATION;
    } else if (Literal(words, ", expanded uncertainty k = ") && Number(words, &accuracy->coverageFactor) &&
               accuracy->coverageFactor > 0.0) {
        accuracy->kind = ACCURACY_EXPANDED;
    } else {
        return false;
    }
    // Anything after the kind is refused, so ", specification limit" does not pass as ",
    // specification".
    return words->at == words->length;
}

// "R V: P % of reading + Q % of range, KIND" or "... + F V, KIND".
bool MeterRange(Words *words, StandardAccuracy *accuracy) {
    // "10 V: 0.0035 % of reading + 0.0005 % of range" gives range 10, readingFraction 0.000035 and
    // rangeFraction 0.000005. With "+ 0.000007 V" instead, fixed is 0.000007 and rangeFraction
    // stays 0.
    double percent = 0.0;
    double part = 0.0;
    if (!Number(words, &accuracy->range) || !(accuracy->range > 0.0) || !Literal(words, " V: ") ||
        !Number(words, &percent) || !Literal(words, " % of reading + ") || !Number(words, &part))
        return false;
    accuracy->readingFraction = percent * PERCENT;
    accuracy->rangeFraction = 0.0;
    accuracy->fixed = 0.0;
    if (Literal(words, " % of range"))
        accuracy->rangeFraction = part * PERCENT;
    else if (Literal(words, " V"))
        accuracy->fixed = part;
    else
        return false;
    return Kind(words, accuracy);
}

// "F degrees C, KIND".
bool ThermometerAccuracy(Words *words, StandardAccuracy *accuracy) {
    // The range stays 0, as a thermometer's one accuracy belongs to no range.
    memset(accuracy, 0, sizeof *accuracy);
    return Number(words, &accuracy->fixed) && Literal(words, " degrees C") && Kind(words, accuracy);
}

// Format 1's numbers separated by single spaces: a specification limit for every reading.
int AccuracyOne(const char *text, size_t length, int32_t count, int32_t line, StandardAccuracy *accuracy,
                char problem[PROBLEM_TEXT_SIZE]) {
    double values[2] = {0.0, 0.0};
    size_t start = 0;
    for (int32_t i = 0; i < count; i++) {
        size_t end = start;
        while (end < length && text[end] != ' ')
            end++;
        // A number that is not the last must stop at a space and the last must reach the end. This
        // one test refuses too few numbers, too many, a doubled space and a trailing one: "0.0001"
        // alone fails at once when two are wanted.
        if ((i + 1 < count) != (end < length))
            return Refuse(problem, "line %d: the accuracy is not %d number%s", (int)line, (int)count,
                          count == 1 ? "" : "s separated by a space");
        if (ParseExactNumber(text + start, end - start, &values[i]) != NUMBER_OK || !(values[i] >= 0.0))
            return Refuse(problem, "line %d: the accuracy is not a finite number of 0 or more", (int)line);
        start = end + 1;
    }
    memset(accuracy, 0, sizeof *accuracy);
    accuracy->kind = ACCURACY_SPECIFICATION;
    // Two numbers are the fraction of the reading and then the fixed part; a single one is the
    // fixed part.
    accuracy->readingFraction = count == 2 ? values[0] : 0.0;
    accuracy->fixed = count == 2 ? values[1] : values[0];
    return 0;
}

// A meter's range in its place among the others, in increasing order.
int AddRange(RecordStandard *meter, const StandardAccuracy *accuracy, int32_t line, char problem[PROBLEM_TEXT_SIZE]) {
    // This must come before the memmove, which writes one place beyond the ranges held.
    if (meter->rangeCount >= STANDARD_RANGE_LIMIT)
        return Refuse(problem, "line %d: more than %d meter ranges", (int)line, (int)STANDARD_RANGE_LIMIT);
    // The new range goes to the end unless a larger one is found: with 1 V and 10 V held, 2 V
    // takes place 1 and 10 V moves to place 2. A single accuracy without a range lands in place 0
    // by the same path.
    int32_t at = meter->rangeCount;
    for (int32_t i = 0; i < meter->rangeCount; i++) {
        if (meter->ranges[i].range == accuracy->range)
            return Refuse(problem, "line %d: the meter's %.10g V range is there twice", (int)line, accuracy->range);
        if (meter->ranges[i].range > accuracy->range && at == meter->rangeCount)
            at = i;
    }
    memmove(&meter->ranges[at + 1], &meter->ranges[at], (size_t)(meter->rangeCount - at) * sizeof meter->ranges[0]);
    meter->ranges[at] = *accuracy;
    meter->rangeCount++;
    return 0;
}

// Checks one entry's value and keeps it in the field its item names; the line number serves the
// messages only. Repeated items are the caller's to refuse, except a range given twice, which
// AddRange finds.
int Store(Item item, const char *value, size_t length, int32_t line, bool formatOne, ReferenceStandards *s,
          char problem[PROBLEM_TEXT_SIZE]) {
    RecordStandard *standard = item < THERMOMETER_IDENTIFICATION ? &s->meter : &s->thermometer;

    Words words = {value, length, 0};
    StandardAccuracy accuracy;
    memset(&accuracy, 0, sizeof accuracy);
    switch (item) {
    case METER_IDENTIFICATION:
    case THERMOMETER_IDENTIFICATION:
    case METER_CERTIFICATE:
    case THERMOMETER_CERTIFICATE: {
        // The check has to precede the copy, which takes the length as it is and adds the closing
        // null itself.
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
    case METER_RANGE:
        if (!MeterRange(&words, &accuracy))
            return Refuse(problem,
                          "line %d: the meter range is not \"R V: P %% of reading + Q %% of range\" or \"... + F V\", "
                          "then \", specification\" or \", expanded uncertainty k = K\"",
                          (int)line);
        return AddRange(standard, &accuracy, line, problem);
    case METER_ACCURACY:
        // AccuracyOne has already written the problem, so only the failure is passed on.
        if (AccuracyOne(value, length, 2, line, &accuracy, problem) != 0)
            return -1;
        return AddRange(standard, &accuracy, line, problem);
    case THERMOMETER_ACCURACY:
        // The item has one name in every format but two spellings of its value: "0.05" in format
        // 1, "0.05 degrees C, specification" or the like afterwards.
        if (formatOne) {
            if (AccuracyOne(value, length, 1, line, &accuracy, problem) != 0)
                return -1;
        } else if (!ThermometerAccuracy(&words, &accuracy)) {
            return Refuse(problem,
                          "line %d: the thermometer accuracy is not \"F degrees C\", then \", specification\" or "
                          "\", expanded uncertainty k = K\"",
                          (int)line);
        }
        return AddRange(standard, &accuracy, line, problem);
    // At most 63 characters, so that the closing null fits in the field.
    case METER_SERIAL:
    case THERMOMETER_SERIAL: {
        // What the instrument's *IDN? must name, when it is read over SCPI.
        if (!IsFreeText(value, length) || length >= STANDARDS_SERIAL_SIZE)
            return Refuse(problem, "line %d: %s is not 1 to %d characters without a control character", (int)line,
                          ITEM_NAMES[item], (int)STANDARDS_SERIAL_SIZE - 1);
        char *serial = item == METER_SERIAL ? s->meterSerial : s->thermometerSerial;
        memcpy(serial, value, length);
        serial[length] = '\0';
        return 0;
    }
    // The caller refuses an unmatched line before it gets here; the case completes the switch.
    case ITEM_COUNT:
        break;
    }
    return Refuse(problem, "line %d: unknown item", (int)line);
}

bool IsLine(const FileLine *line, const char *text) {
    return line->length == strlen(text) && memcmp(line->text, text, line->length) == 0;
}

}  // namespace

int ParseStandardsFile(const char *text, size_t length, ReferenceStandards *standards,
                       char problem[PROBLEM_TEXT_SIZE]) {
    // Clearing first gives AddRange a count of 0 to start from and leaves a serial the file does
    // not name as "".
    memset(standards, 0, sizeof *standards);
    if (length > STANDARDS_FILE_LIMIT)
        return Refuse(problem, "the file is larger than a standards file can be (%d bytes)",
                      (int)STANDARDS_FILE_LIMIT);
    // The line each item was seen on, for the messages; 0 means not yet.
    int32_t seenOn[ITEM_COUNT] = {0};
    const int32_t *wanted = nullptr;
    LineReader lines;
    StartLines(&lines, text, length, LINES_FROM_EDITORS);
    FileLine header;
    if (NextLine(&lines, &header)) {
        if (IsLine(&header, HEADER_THREE))
            wanted = WANTED_THREE;
        else if (IsLine(&header, HEADER_TWO))
            wanted = WANTED_TWO;
        else if (IsLine(&header, HEADER_ONE))
            wanted = WANTED_ONE;
        else
            return Refuse(problem, "not a standards file: the first line is not \"%s\" (or, of the formats before, "
                                   "\"%s\" or \"%s\")",
                          HEADER_THREE, HEADER_TWO, HEADER_ONE);
    }
    FileLine entry;
    while (wanted != nullptr && NextEntry(&lines, &entry)) {
        const char *start = entry.text;
        size_t lineLength = entry.length;
        int32_t line = entry.number;
        int32_t item = 0;
        size_t nameLength = 0;
        // The length test comes first so that start[nameLength] lies within the line. For "meter
        // range 10 V: ..." the name takes 11 characters, and the value starts after the space, at
        // 12.
        for (; item < ITEM_COUNT; item++) {
            nameLength = strlen(ITEM_NAMES[item]);
            if (wanted[item] != 0 && lineLength > nameLength && memcmp(start, ITEM_NAMES[item], nameLength) == 0 &&
                start[nameLength] == ' ')
                break;
        }
        if (item == ITEM_COUNT)
            return Refuse(problem, "line %d is none of the items of a standards file", (int)line);
        if (wanted[item] == ONCE_OR_MORE)
            seenOn[item] = line;  // a meter range, once for each range
        else if (!TakeOnce(&seenOn[item], line))
            return Refuse(problem, "%s appears twice, on lines %d and %d", ITEM_NAMES[item], (int)seenOn[item],
                          (int)line);
        if (Store((Item)item, start + nameLength + 1, lineLength - nameLength - 1, line, wanted == WANTED_ONE,
                  standards, problem) != 0)
            return -1;
    }
    if (wanted == nullptr)
        return Refuse(problem, "the file is empty");
    // Items may come in any order, so absence shows only now. The serials, wanted at most once,
    // may be missing.
    for (int32_t item = 0; item < ITEM_COUNT; item++) {
        if ((wanted[item] == ONCE || wanted[item] == ONCE_OR_MORE) && seenOn[item] == 0)
            return Refuse(problem, "%s is missing", ITEM_NAMES[item]);
    }
    // Ranges of 1 V and 2 V alone are refused here, as neither holds 5 V.
    if (RangeForReading(&standards->meter, STANDARDS_HIGHEST_READING) < 0)
        return Refuse(problem, "no meter range holds %.10g V, the highest voltage verify reads",
                      STANDARDS_HIGHEST_READING);
    // Set last, so a refused file leaves neither standard named.
    standards->meter.named = true;
    standards->thermometer.named = true;
    return 0;
}

// A standard due today is not yet overdue; it becomes so the day after.
bool IsOverdue(const RecordStandard *standard, const char *today) { return IsDayBefore(standard->due, today); }

int LoadStandardsFile(const char *path, bool allowOverdue, const char *today, ReferenceStandards *standards) {
    // One buffer serves every call, so two loads must not run at the same time. The parser copies
    // what it keeps, so the result does not point into it.
    static char text[STANDARDS_FILE_LIMIT + 1];
    if (LoadToolFile(path, text, STANDARDS_FILE_LIMIT, nullptr,
                     [](const char *whole, size_t length, void *parsed, char problem[PROBLEM_TEXT_SIZE]) {
                         return ParseStandardsFile(whole, length, static_cast<ReferenceStandards *>(parsed), problem);
                     },
                     standards) != 0)
        return -1;
    const RecordStandard *both[2] = {&standards->meter, &standards->thermometer};
    const char *names[2] = {"the reference meter", "the thermometer"};
    // Without allowOverdue the first overdue standard ends the load, the meter being judged before
    // the thermometer; with it, both may be noted.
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

// Call this before OpenReferenceInstruments: these assignments replace each standard whole, and
// would wipe the instrument details stored there. That step also looks up the meter's range in
// what is set here.
void NameStandards(const ReferenceStandards *standards, const char *today, VerificationRecord *record) {
    if (standards == nullptr) {
        DefaultMeter(&record->meter);
        DefaultThermometer(&record->thermometer);
        record->traceable = false;
        return;
    }
    record->meter = standards->meter;
    record->thermometer = standards->thermometer;
    // Worked out after the copy, which would overwrite it. An overdue standard is marked, yet the
    // record stays traceable.
    record->meter.overdue = IsOverdue(&record->meter, today);
    record->thermometer.overdue = IsOverdue(&record->thermometer, today);
    record->traceable = true;
}
