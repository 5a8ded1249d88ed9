/*
 * Finds the size of the last typed digit by counting digits, not by converting the number. It
 * walks the text once through sign, digits, decimals and exponent, and any character left over
 * makes the result 0.
 */
#include "vantrel-device/verification/typed_reading.h"

#include "vantrel-device/basics/exact_math.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

double TypedResolution(const char *text, int32_t length) {
    int32_t i = 0;
    if (i < length && (text[i] == '-' || text[i] == '+'))
        i++;
    int32_t digits = 0;
    while (i < length && IsDigit(text[i])) {
        i++;
        digits++;
    }
    int32_t decimals = 0;
    if (i < length && text[i] == '.') {
        i++;
        while (i < length && IsDigit(text[i])) {
            i++;
            decimals++;
        }
    }
    // A sign or a point alone is no number, but "4." and ".5" are, giving 1 and 0.1.
    if (digits + decimals == 0)
        return 0.0;
    int64_t exponent = 0;
    if (i < length && (text[i] == 'e' || text[i] == 'E')) {
        i++;
        int64_t sign = 1;
        if (i < length && (text[i] == '-' || text[i] == '+'))
            sign = text[i++] == '-' ? -1 : 1;
        // Catches both "5e" and "5e+", where no exponent digit follows.
        if (i == length)
            return 0.0;
        while (i < length && IsDigit(text[i])) {
            // Stops the growth of a very long exponent, which ends at 999999 at most and cannot
            // overflow; its remaining digits are still passed over.
            if (exponent < 100000)
                exponent = exponent * 10 + (text[i] - '0');
            i++;
        }
        exponent *= sign;
    }
    if (i != length)
        return 0.0;
    // For 1.25e-3 the exponent is -3 and there are 2 decimals, so the result is 10 to the power
    // -5.
    return ScaleByPowerOfTen(1.0, exponent - decimals);
}
