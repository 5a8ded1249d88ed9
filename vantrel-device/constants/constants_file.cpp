/*
 * Writes a constants table as checksummed text and reads it back, refusing whatever departs from
 * that form. The text is a header, an edition line, a time of saving, one line per slot in order,
 * and a checksum over every byte before its own line. Reading checks the header first, then the
 * checksum, and only then the contents, so damage is reported as damage and not as some odd value.
 * Formatter and parser share the prefixes and the slot count, and a change to a line's form has to
 * be made on both sides. TableChecksum reuses the slot lines alone.
 */
#include "vantrel-device/constants/constants_file.h"

#include <math.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "vantrel-device/basics/crc32.h"
#include "vantrel-device/basics/line_file.h"
#include "vantrel-device/basics/number_text.h"

namespace {

const char FORMAT_NAME[] = "vantrel-device constants ";
const char CHECKSUM_PREFIX[] = "crc32 ";
const size_t CHECKSUM_DIGITS = 8;

#if defined(__GNUC__)
// The format is parameter 4 and its arguments start at 5, which lets the compiler check each call.
__attribute__((format(printf, 4, 5)))
#endif
bool Append(char *text, size_t size, size_t *used, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int written = vsnprintf(text + *used, size - *used, format, arguments);
    va_end(arguments);
    // The terminator needs a byte too: with 3 bytes left, 2 characters fit and 3 do not. On
    // failure *used stays where it was, though text may hold a cut piece after it; on success it
    // stays below size, so the subtraction cannot wrap.
    if (written < 0 || (size_t)written >= size - *used)
        return false;
    *used += (size_t)written;
    return true;
}

bool StartsWith(const FileLine *line, const char *prefix) {
    size_t length = strlen(prefix);
    // The length is compared first because memcmp would otherwise read past the end of a short
    // line.
    return line->length >= length && memcmp(line->text, prefix, length) == 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal count, no sign and no leading zero, up to limit.
// Returns -1 when text is none.
int64_t ParseCount(const char *text, size_t length, int64_t limit) {
    if (length == 0 || (length > 1 && text[0] == '0'))
        return -1;
    int64_t value = 0;
    for (size_t i = 0; i < length; i++) {
        if (!IsDigit(text[i]))
            return -1;
        value = value * 10 + (text[i] - '0');
        // Checking after each digit keeps the product small: with a limit of 1000000, value never
        // passes 10000009 before it is refused, however many digits follow.
        if (value > limit)
            return -1;
    }
    return value;
}

// Takes exactly eight lowercase digits, the form %08lx writes, so "0000001f" gives 31 and "1f" or
// "0000001F" is refused. *value is set only on success.
int ParseHex(const char *text, size_t length, uint32_t *value) {
    if (length != CHECKSUM_DIGITS)
        return -1;
    uint32_t result = 0;
    for (size_t i = 0; i < length; i++) {
        char c = text[i];
        uint32_t digit = 0;
        if (IsDigit(c))
            digit = (uint32_t)(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = (uint32_t)(c - 'a' + 10);
        else
            return -1;
        result = result * 16 + digit;
    }
    *value = result;
    return 0;
}

// Shows a piece of a line in a message, escaped and cut short.
void Quote(const char *text, size_t length, char *quoted, size_t size) { ShowValue(text, length, size - 1, quoted); }

// Both the file and TableChecksum get their slot lines here, so a change in their form also
// changes the checksum of every table.
bool AppendSlotLines(const ConstantsTable *table, char *text, size_t size, size_t *used) {
    char number[NUMBER_TEXT_SIZE];
    for (int32_t slot = 0; slot < CAL_CONSTANT_COUNT; slot++) {
        FormatExactNumber(table->constants[slot], number);
        if (!Append(text, size, used, "slot %d %s\n", (int)slot, number))
            return false;
    }
    return true;
}

int ParseHeader(const FileLine *line, char problem[PROBLEM_TEXT_SIZE]) {
    if (!StartsWith(line, FORMAT_NAME))
        return Refuse(problem, "not a constants file of vantrel-device: the first line is not \"%s%d\"",
                      FORMAT_NAME, (int)CONSTANTS_FORMAT_VERSION);
    // sizeof counts the terminating zero, which is no part of the prefix in the file; the same
    // holds for the prefixes below.
    size_t nameLength = sizeof FORMAT_NAME - 1;
    int64_t version = ParseCount(line->text + nameLength, line->length - nameLength, 1000000);
    char quoted[40];
    Quote(line->text + nameLength, line->length - nameLength, quoted, sizeof quoted);
    if (version < 0)
        return Refuse(problem, "line 1: the format version '%s' is not a number", quoted);
    if (version != CONSTANTS_FORMAT_VERSION)
        return Refuse(problem, "format version %s is unknown: this vantrel-device reads version %d", quoted,
                      (int)CONSTANTS_FORMAT_VERSION);
    return 0;
}

int ParseEdition(const FileLine *line, double *edition, char problem[PROBLEM_TEXT_SIZE]) {
    const char prefix[] = "edition ";
    if (!StartsWith(line, prefix))
        return Refuse(problem, "line %d: expected the edition line \"edition FLAG\"", (int)line->number);
    size_t at = sizeof prefix - 1;
    char quoted[40];
    Quote(line->text + at, line->length - at, quoted, sizeof quoted);
    int parsed = ParseExactNumber(line->text + at, line->length - at, edition);
    if (parsed == NUMBER_NOT_FINITE)
        return Refuse(problem, "line %d: the edition flag '%s' is not a finite number", (int)line->number, quoted);
    if (parsed != NUMBER_OK)
        return Refuse(problem, "line %d: the edition flag '%s' is not a number", (int)line->number, quoted);
    return 0;
}

int ParseSaved(const FileLine *line, char saved[UTC_TEXT_SIZE], char problem[PROBLEM_TEXT_SIZE]) {
    const char prefix[] = "saved ";
    size_t at = sizeof prefix - 1;
    if (!StartsWith(line, prefix) || !IsUtcTimeText(line->text + at, line->length - at))
        return Refuse(problem, "line %d: expected the time of saving, \"saved YYYY-MM-DDTHH:MM:SSZ\" (UTC)",
                      (int)line->number);
    // The length comes from the line, so the copy relies on IsUtcTimeText having accepted it
    // first. Text in a line has no terminator, hence the one added after it.
    memcpy(saved, line->text + at, line->length - at);
    saved[line->length - at] = '\0';
    return 0;
}

// One "slot N VALUE" line; the slot number into *slot.
int ParseSlotLine(const FileLine *line, int32_t *slot, double *value, char problem[PROBLEM_TEXT_SIZE]) {
    const char prefix[] = "slot ";
    size_t at = sizeof prefix - 1;
    const char *space = StartsWith(line, prefix)
                            ? (const char *)memchr(line->text + at, ' ', line->length - at)
                            : nullptr;
    // In "slot 16 0.5" the number starts at 5 and the space is at 7, so two characters are parsed
    // and the value starts at 8. A second space after "slot" makes the number empty, which is
    // refused.
    int64_t number = space != nullptr ? ParseCount(line->text + at, (size_t)(space - line->text) - at, 1000000) : -1;
    if (number < 0)
        return Refuse(problem, "line %d: expected a constant, \"slot NUMBER VALUE\"", (int)line->number);
    // The slot becomes an array index in ParseSlots, so it must be refused here. ParseCount's
    // wider limit lets a number such as 128 reach this clearer message.
    if (number >= CAL_CONSTANT_COUNT)
        return Refuse(problem, "line %d: there is no slot %d: slots are 0 to %d", (int)line->number, (int)number,
                      (int)CAL_CONSTANT_COUNT - 1);
    *slot = (int32_t)number;
    const char *valueText = space + 1;
    size_t length = line->length - (size_t)(valueText - line->text);
    char quoted[40];
    Quote(valueText, length, quoted, sizeof quoted);
    int parsed = ParseExactNumber(valueText, length, value);
    if (parsed == NUMBER_NOT_FINITE)
        return Refuse(problem, "line %d: slot %d holds '%s', not a finite number", (int)line->number, (int)number,
                      quoted);
    if (parsed != NUMBER_OK)
        return Refuse(problem, "line %d: slot %d holds '%s', which is not a number", (int)line->number, (int)number,
                      quoted);
    return 0;
}

int ParseSlots(LineReader *lines, ConstantsTable *table, char problem[PROBLEM_TEXT_SIZE]) {
    int32_t lineOfSlot[CAL_CONSTANT_COUNT];
    for (int32_t &seen : lineOfSlot)
        seen = 0;
    int32_t outOfOrder = -1;  // the first slot found where another belongs
    int32_t outOfOrderLine = 0;
    int32_t count = 0;
    FileLine line;
    while (NextLine(lines, &line)) {
        int32_t slot = 0;
        double value = 0.0;
        if (ParseSlotLine(&line, &slot, &value, problem) != 0)
            return -1;
        if (!TakeOnce(&lineOfSlot[slot], line.number))
            return Refuse(problem, "slot %d appears twice, on lines %d and %d", (int)slot, (int)lineOfSlot[slot],
                          (int)line.number);
        // count is the slot that belongs on this line. The mismatch is only noted, since a missing
        // slot shifts all that follow: without slot 3, slot 4 arrives while count is 3.
        if (slot != count && outOfOrder < 0) {
            outOfOrder = slot;
            outOfOrderLine = line.number;
        }
        table->constants[slot] = value;
        count++;
    }
    // Missing slots are looked for before the order is judged, so that a gap is named as a gap.
    // Only when all are present is the noted slot truly misplaced, as slot 2 is in 0, 2, 1, 3.
    for (int32_t slot = 0; slot < CAL_CONSTANT_COUNT; slot++) {
        if (lineOfSlot[slot] == 0)
            return Refuse(problem, "slot %d is missing", (int)slot);
    }
    if (outOfOrder >= 0)
        return Refuse(problem, "slot %d is out of order, on line %d: slots go from 0 to %d in order", (int)outOfOrder,
                      (int)outOfOrderLine, (int)CAL_CONSTANT_COUNT - 1);
    return 0;
}

}  // namespace

int FormatConstantsFile(const ConstantsFile *file, char *text, size_t size, size_t *length,
                        char problem[PROBLEM_TEXT_SIZE]) {
    // Values that are not finite are refused before anything is written, because the parser would
    // refuse the finished file.
    if (!isfinite(file->edition))
        return Refuse(problem, "the edition flag is not a finite number");
    for (int32_t slot = 0; slot < CAL_CONSTANT_COUNT; slot++) {
        if (!isfinite(file->table.constants[slot]))
            return Refuse(problem, "slot %d holds %.17g, which a constants file cannot hold: not a finite number",
                          (int)slot, file->table.constants[slot]);
    }
    if (!IsUtcTimeText(file->saved, strlen(file->saved)))
        return Refuse(problem, "the time of saving is not a UTC time");
    size_t used = 0;
    char number[NUMBER_TEXT_SIZE];
    FormatExactNumber(file->edition, number);
    bool fits = Append(text, size, &used, "%s%d\nedition %s\nsaved %s\n", FORMAT_NAME,
                       (int)CONSTANTS_FORMAT_VERSION, number, file->saved);
    fits = fits && AppendSlotLines(&file->table, text, size, &used);
    // The arguments are worked out before Append writes, so the checksum covers just the lines so
    // far, the same bytes that ParseConstantsFile checks.
    if (fits)
        fits = Append(text, size, &used, "%s%08lx\n", CHECKSUM_PREFIX, (unsigned long)Crc32(text, used));
    if (!fits)
        return Refuse(problem, "the constants do not fit in %u bytes", (unsigned)size);
    *length = used;
    return 0;
}

// Fills file as it goes, so after a failure it may hold a new edition or some of the slots; use it
// only when 0 is returned.
int ParseConstantsFile(const char *text, size_t length, ConstantsFile *file, char problem[PROBLEM_TEXT_SIZE]) {
    if (length == 0)
        return Refuse(problem, "the file is empty");
    if (length > CONSTANTS_FILE_LIMIT)
        return Refuse(problem, "the file is larger than a constants file can be (%d bytes)",
                      (int)CONSTANTS_FILE_LIMIT);
    // Every byte as written: the checksum covers them all.
    LineReader lines;
    StartLines(&lines, text, length, LINES_AS_WRITTEN);
    FileLine line;
    NextLine(&lines, &line);
    // The header comes before the checksum so that another kind of file, or another format
    // version, is named as such and not called damaged.
    if (ParseHeader(&line, problem) != 0)
        return -1;
    if (text[length - 1] != '\n')
        return Refuse(problem, "the last line has no line end: the file is cut short");

    // The checksum line is the last one; everything before it is checked.
    size_t checksumStart = length - 1;
    while (checksumStart > 0 && text[checksumStart - 1] != '\n')
        checksumStart--;
    FileLine last = {text + checksumStart, length - 1 - checksumStart, 0};
    uint32_t stored = 0;
    size_t prefixLength = sizeof CHECKSUM_PREFIX - 1;
    // A start of 0 means a single line with nothing before it to check. StartsWith must precede
    // ParseHex, or the length passed could wrap below zero.
    if (checksumStart == 0 || !StartsWith(&last, CHECKSUM_PREFIX) ||
        ParseHex(last.text + prefixLength, last.length - prefixLength, &stored) != 0)
        return Refuse(problem, "the last line is not the checksum \"crc32 XXXXXXXX\": the file is cut short or damaged");
    uint32_t computed = Crc32(text, checksumStart);
    if (computed != stored)
        return Refuse(problem,
                      "the checksum does not match: the file says %08lx, its contents give %08lx: the file was "
                      "altered or damaged",
                      (unsigned long)stored, (unsigned long)computed);

    lines.end = checksumStart;  // the lines before the checksum's
    if (!NextLine(&lines, &line))
        return Refuse(problem, "the edition line is missing");
    if (ParseEdition(&line, &file->edition, problem) != 0)
        return -1;
    if (!NextLine(&lines, &line))
        return Refuse(problem, "the time of saving is missing");
    if (ParseSaved(&line, file->saved, problem) != 0)
        return -1;
    return ParseSlots(&lines, &file->table, problem);
}

// Covers the slot lines only, so tables with equal constants agree whatever their edition or time
// of saving, and the result is not the checksum stored in a file. The static buffer is shared, so
// calls must not overlap.
uint32_t TableChecksum(const ConstantsTable *table) {
    static char text[CONSTANTS_FILE_LIMIT];
    size_t used = 0;
    AppendSlotLines(table, text, sizeof text, &used);  // 128 lines always fit
    return Crc32(text, used);
}

void FormatTableChecksum(const ConstantsTable *table, char text[9]) {
    // Eight digits and the terminator fill the 9 bytes. The size is written out because text is a
    // pointer here and sizeof would give the pointer's size.
    snprintf(text, 9, "%08lx", (unsigned long)TableChecksum(table));
}
