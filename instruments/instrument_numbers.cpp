#include "instruments/instrument_numbers.h"

#include <charconv>
#include <math.h>
#include <string.h>

#include "instruments/instrument.h"
#include "instruments/instrument_fault.h"
#include "numbers/number_scan.h"

// Numbers as SCPI writes them, read with the one number scanner and
// written with <charconv>, neither of which knows a locale: a decimal
// comma set for the user's messages cannot change a reading.

namespace {

// A meter's overload mark is 9.9E37 of either sign; nothing it measures
// comes near 1E37, so any magnitude from there on is that mark however it
// is spelt (+9.90000000E+37, 9.9e37, 99E36; 9.91E37, SCPI's "not a number",
// too).
const double OVERLOAD_FLOOR = 1e37;

const char *const OVERLOAD_WORDS[] = {"OVLD", "OVL", "OVERLOAD", "OL"};

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// SCPI's NR1, NR2 and NR3: [+|-]digits[.digits][E[+|-]digits], a digit on
// at least one side of the point; nothing beyond a double's range, at
// either end.
const NumberGrammar SCPI_NUMBER_GRAMMAR = {true, true, false, false};

bool SameWord(const char *text, size_t length, const char *word) {
    if (strlen(word) != length)
        return false;
    for (size_t i = 0; i < length; i++) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
        if (c != word[i])
            return false;
    }
    return true;
}

bool IsOverloadWord(const char *text, size_t length) {
    if (length > 0 && (text[0] == '+' || text[0] == '-')) {
        text++;
        length--;
    }
    for (const char *word : OVERLOAD_WORDS)
        if (SameWord(text, length, word))
            return true;
    return false;
}

int Refuse(const char *text, int32_t length, const char *what, int32_t code, InstrumentFault *fault) {
    char shown[INSTRUMENT_SHOWN_REPLY + 1];
    ShowInstrumentText(text, (size_t)length, INSTRUMENT_SHOWN_REPLY, shown);
    if (code == INSTRUMENT_ERR_OVERLOAD)
        SetInstrumentFault(fault, code, "%s was \"%s\"", what, shown);
    else
        SetInstrumentFault(fault, code, "%s was \"%s\", not a number", what, shown);
    return -1;
}

}  // namespace

int ParseInstrumentNumber(const char *text, int32_t length, const char *what, double *value, InstrumentFault *fault) {
    const char *start = text;
    const char *end = text + length;
    while (start < end && IsSpace(*start))
        start++;
    while (end > start && IsSpace(end[-1]))
        end--;
    size_t size = (size_t)(end - start);
    if (IsOverloadWord(start, size))
        return Refuse(text, length, what, INSTRUMENT_ERR_OVERLOAD, fault);
    // Beyond a double's range (1E-400, 1E+400) is no reading either.
    double read = 0.0;
    if (ScanNumber(start, size, &SCPI_NUMBER_GRAMMAR, &read, nullptr) != NUMBER_SCAN_OK || !isfinite(read))
        return Refuse(text, length, what, INSTRUMENT_ERR_GARBLED, fault);
    if (fabs(read) >= OVERLOAD_FLOOR)
        return Refuse(text, length, what, INSTRUMENT_ERR_OVERLOAD, fault);
    *value = read;
    return 0;
}

void FormatInstrumentNumber(double value, char text[INSTRUMENT_NUMBER_SIZE]) {
    std::to_chars_result result = std::to_chars(text, text + INSTRUMENT_NUMBER_SIZE - 1, value);
    *result.ptr = '\0';
}
