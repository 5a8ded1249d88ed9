#ifndef NUMBERS_DECIMAL_TEXT_H
#define NUMBERS_DECIMAL_TEXT_H

#include <stdint.h>

// Collects the digits of a decimal number as they are read, in fixed
// space whatever the length of the entry, and turns them into the nearest
// double without help from the locale.

enum { DECIMAL_KEPT_DIGITS = 800 };  // more than a double ever needs to round right

struct DecimalText {
    char digits[DECIMAL_KEPT_DIGITS + 1];
    int32_t count;         // significant digits kept, leading zeros dropped
    int64_t scale;         // value = digits × 10^(scale + exponent)
    int64_t exponent;      // the written exponent, saturated
    int32_t exponentSign;  // +1 or -1
    bool droppedNonZero;   // a digit past the kept ones was not zero
    bool negative;
};

void DecimalStart(DecimalText *text, bool negative);
void DecimalAddIntegerDigit(DecimalText *text, char digit);
void DecimalAddFractionDigit(DecimalText *text, char digit);
void DecimalSetExponentSign(DecimalText *text, int32_t sign);
void DecimalAddExponentDigit(DecimalText *text, char digit);

// 0 with the value stored; -1 when the number is too large for a double.
// A number too small for one becomes zero of its sign.
int DecimalToDouble(const DecimalText *text, double *value);

#endif
