#include "vantrel-device/verification/verify_prompt.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "frontend/console_input.h"
#include "vantrel-device/basics/number_text.h"
#include "vantrel-device/verification/verify_budget.h"

namespace {

// Longer than any reading a meter shows; a longer line is refused whole.
enum { LINE_LIMIT = 64 };

const double FAR_OFF = 0.10;

struct TypedLine {
    char text[LINE_LIMIT + 1];
    int32_t length;
    bool tooLong;
};

// One line, its end not included; false once the input has ended with
// nothing more on it.
bool TakeLine(TypedLine *line) {
    line->length = 0;
    line->tooLong = false;
    bool any = false;
    for (;;) {
        char c = 0;
        if (ScanChar(&c) != CONSOLE_READ_OK)
            return any;
        any = true;
        if (c == '\n')
            return true;
        if (line->length < LINE_LIMIT)
            line->text[line->length++] = c;
        else
            line->tooLong = true;
    }
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

enum Entry { ENTRY_NUMBER, ENTRY_EMPTY, ENTRY_COMMA, ENTRY_INVALID };

Entry ReadEntry(TypedLine *line, double *value, const char **text, int32_t *length) {
    int32_t start = 0;
    int32_t end = line->length;
    while (start < end && IsBlank(line->text[start]))
        start++;
    while (end > start && IsBlank(line->text[end - 1]))
        end--;
    if (line->tooLong)
        return ENTRY_INVALID;
    if (start == end)
        return ENTRY_EMPTY;
    if (memchr(line->text + start, ',', (size_t)(end - start)) != nullptr)
        return ENTRY_COMMA;
    *text = line->text + start;
    *length = end - start;
    int32_t digits = start + (line->text[start] == '+' ? 1 : 0);
    if (ParseExactNumber(line->text + digits, (size_t)(end - digits), value) != NUMBER_OK)
        return ENTRY_INVALID;
    return ENTRY_NUMBER;
}

// y or n; -1 once the input has ended.
int AskRight(const char *text, int32_t length, bool *right) {
    for (;;) {
        printf("Is %.*s V right? (y or n) : ", (int)length, text);
        DiscardPendingInput();
        char answer = 0;
        if (ScanChar(&answer) != CONSOLE_READ_OK)
            return -1;
        if (answer == 'y' || answer == 'n') {
            DiscardPendingInput();
            *right = answer == 'y';
            return 0;
        }
        printf("Invalid answer.\n");
    }
}

int AskReading(const char *prompt, const char *invalid, double expected, double *value, double *resolution) {
    for (;;) {
        printf("%s", prompt);
        DiscardPendingInput();
        TypedLine line;
        if (!TakeLine(&line))
            return -1;
        const char *text = nullptr;
        int32_t length = 0;
        Entry entry = ReadEntry(&line, value, &text, &length);
        if (entry == ENTRY_EMPTY)
            continue;
        if (entry == ENTRY_COMMA) {
            printf("type a decimal point, not a comma\n");
            continue;
        }
        if (entry == ENTRY_INVALID) {
            printf("%s\n", invalid);
            continue;
        }
        // A typed reading carries its resolution: at least its last digit.
        *resolution = TypedResolution(text, length);
        if (!isnan(expected) && fabs(*value - expected) > FAR_OFF * fabs(expected)) {
            bool right = false;
            if (AskRight(text, length, &right) != 0)
                return -1;
            if (!right)
                continue;
        }
        return 0;
    }
}

}  // namespace

int AskMeterReading(double expected, double *value, double *resolution) {
    return AskReading("Please enter the voltage your meter reads: ",
                      "Invalid meter voltage: type the number your meter shows.", expected, value, resolution);
}

int AskThermometerReading(double *value, double *resolution) {
    return AskReading("Please enter the current temperature degrees Celsius: ",
                      "Invalid temperature: type the number your thermometer shows.", NAN, value, resolution);
}
