/*
 * Gathers a decimal number digit by digit and turns it into a double. DecimalStart comes first,
 * then integer digits, fraction digits and the exponent; DecimalToDouble reads the result. The
 * value is the kept digits as an integer times ten to the power of scale plus the signed exponent:
 * "12.5" is kept as 125 with scale -1.
 */
#include "numbers/decimal_text.h"

#include <charconv>
#include <math.h>
#include <stdio.h>
#include <string.h>

namespace {

const int64_t EXPONENT_CEILING = 1000000000;  // far beyond any double

// Beyond these decimal magnitudes a double is certainly infinite or zero.
const int64_t LARGEST_MAGNITUDE = 310;
const int64_t SMALLEST_MAGNITUDE = -330;

void KeepDigit(DecimalText *text, char digit) {
    if (text->count < DECIMAL_KEPT_DIGITS) {
        text->digits[text->count++] = digit;
        return;
    }
    if (digit != '0')
        text->droppedNonZero = true;
}

double SignedZero(bool negative) { return negative ? -0.0 : 0.0; }

}  // namespace

void DecimalStart(DecimalText *text, bool negative) {
    memset(text, 0, sizeof *text);
    // Set after the memset, because a sign of 0 would cancel an exponent written without a sign.
    text->exponentSign = 1;
    text->negative = negative;
}

void DecimalAddIntegerDigit(DecimalText *text, char digit) {
    if (text->count == 0 && digit == '0')
        return;
    // Tested before KeepDigit raises count, or the last digit that fits would be scaled as if
    // dropped.
    if (text->count == DECIMAL_KEPT_DIGITS)
        text->scale++;
    KeepDigit(text, digit);
}

void DecimalAddFractionDigit(DecimalText *text, char digit) {
    // Leading zeros take no room but move the point: "0.05" becomes 5 with scale -2.
    if (text->count == 0 && digit == '0') {
        text->scale--;
        return;
    }
    if (text->count < DECIMAL_KEPT_DIGITS)
        text->scale--;
    KeepDigit(text, digit);
}

void DecimalSetExponentSign(DecimalText *text, int32_t sign) { text->exponentSign = sign; }

void DecimalAddExponentDigit(DecimalText *text, char digit) {
    if (text->exponent < EXPONENT_CEILING)
        text->exponent = text->exponent * 10 + (digit - '0');
}

int DecimalToDouble(const DecimalText *text, double *value) {
    // Zero whatever the exponent, so "0e999" does not overflow.
    if (text->count == 0) {
        *value = SignedZero(text->negative);
        return 0;
    }
    int64_t power = text->scale + text->exponentSign * text->exponent;
    int64_t magnitude = power + text->count;  // the value lies below 10^magnitude
    if (magnitude > LARGEST_MAGNITUDE)
        return -1;
    if (magnitude < SMALLEST_MAGNITUDE) {
        *value = SignedZero(text->negative);
        return 0;
    }

    // A trailing 1 stands for the dropped digits that were not all zero,
    // which is all that correct rounding needs of them.
    char number[DECIMAL_KEPT_DIGITS + 32];
    int length = 0;
    if (text->negative)
        number[length++] = '-';
    memcpy(number + length, text->digits, (size_t)text->count);
    length += text->count;
    if (text->droppedNonZero) {
        number[length++] = '1';
        power--;
    }
    length += snprintf(number + length, sizeof number - (size_t)length, "e%lld", (long long)power);

    double converted = 0.0;
    std::from_chars_result result = std::from_chars(number, number + length, converted);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars gives the same error for too large and too small; magnitude tells them apart.
        // 1e309 is refused, 1e-326 becomes zero.
        if (magnitude > 0)
            return -1;
        converted = SignedZero(text->negative);
    } else if (result.ec != std::errc() || result.ptr != number + length) {
        return -1;
    }
    if (!isfinite(converted))
        return -1;
    *value = converted;
    return 0;
}
