#include "vantrel-device/verification/verify_prompt.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "frontend/console_input.h"
#include "instruments/bench_instruments.h"
#include "vantrel-device/verification/reference_checks.h"
#include "vantrel-device/verification/typed_reading.h"
#include "vantrel-device/verification/verify_points.h"

namespace {

// Longer than any reading a meter shows; a longer line is refused whole.
enum { LINE_LIMIT = 64 };

// No 10 V range shows more: a full six and a half digits there is 19.99999 V.
const double METER_HIGHEST_VOLTS = 20.0;
// Any meter shows volts, any thermometer degrees: a last digit coarser
// than that is a slip, and would make the uncertainty absurd.
const double COARSEST_VOLTS = 1.0;
const double COARSEST_CELSIUS = 1.0;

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
    if (ScanNumber(*text, (size_t)*length, &TYPED_READING_GRAMMAR, value, nullptr) != NUMBER_SCAN_OK)
        return ENTRY_INVALID;
    return ENTRY_NUMBER;
}

// y or n; -1 once the input has ended.
int AskRight(const char *before, const char *text, int32_t length, const char *unit, bool *right) {
    for (;;) {
        printf("%sIs %.*s %s right? (y or n) : ", before, (int)length, text, unit);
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

// What a reading is, and what is asked again or questioned.
struct ReadingRules {
    const char *prompt;
    const char *invalid;
    const char *unit;        // in the question: "V", "degrees C"
    bool emptyIsNone;        // Enter alone: not stated
    double low, high;        // a value outside is refused (NaN: no bound)
    const char *outside;     // and this said
    double expected;         // NaN: nothing to compare with
    double farOff;           // more than this from expected is questioned ...
    bool relative;           // ... as a part of expected, else in the unit
    const char *questioned;  // said before the question, printf-style with expected
    double coarsest;         // a last typed digit worth more is refused as invalid
};

// 0 with *stated and the value; -1 once the input has ended.
int AskReading(const ReadingRules *rules, bool *stated, double *value, double *resolution) {
    for (;;) {
        printf("%s", rules->prompt);
        DiscardPendingInput();
        TypedLine line;
        if (!TakeLine(&line))
            return -1;
        const char *text = nullptr;
        int32_t length = 0;
        Entry entry = ReadEntry(&line, value, &text, &length);
        if (entry == ENTRY_EMPTY && rules->emptyIsNone) {
            *stated = false;
            return 0;
        }
        if (entry == ENTRY_EMPTY)
            continue;
        if (entry == ENTRY_COMMA) {
            printf("type a decimal point, not a comma\n");
            continue;
        }
        if (entry == ENTRY_INVALID) {
            printf("%s\n", rules->invalid);
            continue;
        }
        if (*value < rules->low || *value > rules->high) {
            printf("%s\n", rules->outside);
            continue;
        }
        // A typed reading carries its resolution: at least its last digit.
        // One coarser than the instrument shows ("0e16") is no reading.
        *resolution = TypedResolution(text, length);
        if (*resolution > rules->coarsest) {
            printf("%s\n", rules->invalid);
            continue;
        }
        double allowed = rules->relative ? rules->farOff * fabs(rules->expected) : rules->farOff;
        if (!isnan(rules->expected) && fabs(*value - rules->expected) > allowed) {
            char before[160] = "";
            if (rules->questioned != nullptr)
                snprintf(before, sizeof before, rules->questioned, rules->expected);
            bool right = false;
            if (AskRight(before, text, length, rules->unit, &right) != 0)
                return -1;
            if (!right)
                continue;
        }
        *stated = true;
        return 0;
    }
}

const char CELSIUS_OUTSIDE[] = "A temperature here is -10 to 60 degrees C: type what the thermometer shows.";

}  // namespace

int AskMeterReading(double expected, double *value, double *resolution) {
    ReadingRules rules = {"Please enter the voltage your meter reads: ",
                          "Invalid meter voltage: type the number your meter shows.",
                          "V",
                          false,
                          -METER_HIGHEST_VOLTS,
                          METER_HIGHEST_VOLTS,
                          "A meter on its 10 V range shows -20 to 20 V at most: type what the meter shows.",
                          expected,
                          FAR_OFF,
                          true,
                          nullptr,
                          COARSEST_VOLTS};
    bool stated = false;
    return AskReading(&rules, &stated, value, resolution);
}

int AskThermometerReading(double deviceCelsius, double *value, double *resolution) {
    ReadingRules rules = {"Please enter the current temperature degrees Celsius: ",
                          "Invalid temperature: type the number your thermometer shows.",
                          "degrees C",
                          false,
                          BENCH_KINDS[BENCH_THERMOMETER].plausibleLow,
                          BENCH_KINDS[BENCH_THERMOMETER].plausibleHigh,
                          CELSIUS_OUTSIDE,
                          deviceCelsius,
                          FAR_OFF_CELSIUS,
                          false,
                          "The device's own sensor reads %.2f degrees C. ",
                          COARSEST_CELSIUS};
    bool stated = false;
    return AskReading(&rules, &stated, value, resolution);
}

int AskAmbientTemperature(bool *stated, double *value) {
    ReadingRules rules = {"Please enter the ambient temperature degrees Celsius (Enter if not measured): ",
                          "Invalid temperature: type the number your thermometer shows, or Enter alone.",
                          "degrees C",
                          true,
                          BENCH_KINDS[BENCH_THERMOMETER].plausibleLow,
                          BENCH_KINDS[BENCH_THERMOMETER].plausibleHigh,
                          CELSIUS_OUTSIDE,
                          NAN,
                          0.0,
                          false,
                          nullptr,
                          HUGE_VAL};
    double resolution = 0.0;
    return AskReading(&rules, stated, value, &resolution);
}

int AskRelativeHumidity(bool *stated, double *value) {
    ReadingRules rules = {"Please enter the relative humidity percent (Enter if not measured): ",
                          "Invalid humidity: type the number your hygrometer shows, or Enter alone.",
                          "%",
                          true,
                          0.0,
                          100.0,
                          "A relative humidity is 0 to 100 %: type what the hygrometer shows.",
                          NAN,
                          0.0,
                          false,
                          nullptr,
                          HUGE_VAL};
    double resolution = 0.0;
    return AskReading(&rules, stated, value, &resolution);
}
