/*
 * Reads a decimal number one character at a time as a small state machine and converts it to a
 * double at the end. A scan is started with a grammar, fed characters until one is refused, then
 * ended; the state in between lives in the caller's NumberScan, whose part only moves forward.
 * Digits go to the decimal text as they arrive, while the counts beside it decide whether the
 * whole is well formed and where its last digit stands.
 */
#include "numbers/number_scan.h"

#include <charconv>
#include <string.h>

namespace {

enum Part { SIGN, INTEGER, FRACTION, EXPONENT_SIGN, EXPONENT_DIGITS };

// Never more decimals than a nanovolt: beyond that a meter's digits are noise.
const int32_t MOST_DECIMALS = 9;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int32_t Digits(const NumberScan *scan) { return scan->integerDigits + scan->fractionDigits; }

// Where an exponent may follow: a mantissa with its digits, and, in a
// strict grammar, digits after a point there is.
bool MantissaIsWhole(const NumberScan *scan) {
    // Either side may supply the digits, but a lone "." has none and fails.
    if (scan->grammar->barePoint)
        return Digits(scan) > 0;
    return scan->integerDigits > 0 && (!scan->sawPoint || scan->fractionDigits > 0);
}

}  // namespace

void StartNumberScan(NumberScan *scan, const NumberGrammar *grammar) {
    memset(scan, 0, sizeof *scan);
    scan->grammar = grammar;
    scan->part = SIGN;
    DecimalStart(&scan->text, false);
}

bool TakeNumberCharacter(NumberScan *scan, char c) {
    const NumberGrammar *grammar = scan->grammar;
    switch (scan->part) {
    case SIGN:
        scan->part = INTEGER;
        if (c == '-' || (c == '+' && grammar->plusSign)) {
            scan->negative = c == '-';
            DecimalStart(&scan->text, scan->negative);
            return true;
        }
        // No sign here, so the same character is tried as a digit or point. The part has already
        // moved on, so this recurses once, and a sign offered after a refused character is not
        // taken.
        return TakeNumberCharacter(scan, c);
    case INTEGER:
        if (IsDigit(c)) {
            DecimalAddIntegerDigit(&scan->text, c);
            scan->integerDigits++;
            return true;
        }
        // The strict grammar refuses ".5" here, but takes the point of "5." and leaves
        // MantissaIsWhole to reject it if no digit follows.
        if (c == '.' && (grammar->barePoint || scan->integerDigits > 0)) {
            scan->part = FRACTION;
            scan->sawPoint = true;
            return true;
        }
        break;
    case FRACTION:
        if (IsDigit(c)) {
            DecimalAddFractionDigit(&scan->text, c);
            scan->fractionDigits++;
            return true;
        }
        break;
    case EXPONENT_SIGN:
        scan->part = EXPONENT_DIGITS;
        if (c == '+' || c == '-') {
            DecimalSetExponentSign(&scan->text, c == '-' ? -1 : 1);
            return true;
        }
        return TakeNumberCharacter(scan, c);
    case EXPONENT_DIGITS:
        if (IsDigit(c)) {
            DecimalAddExponentDigit(&scan->text, c);
            scan->exponentDigits++;
            return true;
        }
        return false;
    }
    // Reached from the integer and fraction parts alone, so a second 'e' is refused.
    if ((c == 'e' || c == 'E') && MantissaIsWhole(scan)) {
        scan->part = EXPONENT_SIGN;
        scan->exponentMark = true;
        return true;
    }
    return false;
}

int EndNumberScan(const NumberScan *scan, double *value) {
    const NumberGrammar *grammar = scan->grammar;
    if (!MantissaIsWhole(scan))
        return NUMBER_SCAN_MALFORMED;
    if (scan->exponentMark && scan->exponentDigits == 0 && !grammar->emptyExponentEnds)
        return NUMBER_SCAN_MALFORMED;
    double read = 0.0;
    if (DecimalToDouble(&scan->text, &read) != 0)
        return NUMBER_SCAN_TOO_LARGE;
    // Digits that were not all zero, read as zero: below a double's least.
    if (read == 0.0 && scan->text.count > 0 && !grammar->tinyIsZero)
        return NUMBER_SCAN_TOO_SMALL;
    *value = read;
    return NUMBER_SCAN_OK;
}

double LastDigitOf(const NumberScan *scan) {
    // For 1.25e-3 this is -1 * 3 - 2 = -5, hence 1e-5.
    int64_t place = scan->text.exponentSign * scan->text.exponent - scan->fractionDigits;
    // A power of ten as a decimal text reads it: correctly rounded.
    char text[32] = "1e";
    std::to_chars_result written = std::to_chars(text + 2, text + sizeof text, place);
    double power = 0.0;
    std::from_chars_result result = std::from_chars(text, written.ptr, power);
    // from_chars leaves power unchanged when out of range, so the sign of place tells overflow
    // (infinity) from underflow (zero).
    if (result.ec == std::errc::result_out_of_range)
        return place > 0 ? 1e308 * 10.0 : 0.0;
    return power;
}

int ScanNumber(const char *text, size_t length, const NumberGrammar *grammar, double *value, double *lastDigit) {
    NumberScan scan;
    StartNumberScan(&scan, grammar);
    for (size_t i = 0; i < length; i++) {
        if (!TakeNumberCharacter(&scan, text[i]))
            return NUMBER_SCAN_MALFORMED;
    }
    double read = 0.0;
    int result = EndNumberScan(&scan, &read);
    if (result != NUMBER_SCAN_OK)
        return result;
    *value = read;
    if (lastDigit != nullptr)
        *lastDigit = LastDigitOf(&scan);
    return NUMBER_SCAN_OK;
}

int32_t DecimalsOfResolution(double resolution) {
    int32_t decimals = 0;
    double unit = 1.0;
    // The slack absorbs rounding from the repeated division. A resolution of 0.05 passes 1 and 0.1
    // and stops at 0.01, giving 2; zero or less runs to the limit.
    while (decimals < MOST_DECIMALS && unit > resolution * (1.0 + 1e-6)) {
        unit /= 10.0;
        decimals++;
    }
    return decimals;
}
