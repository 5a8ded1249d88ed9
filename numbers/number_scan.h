#ifndef NUMBERS_NUMBER_SCAN_H
#define NUMBERS_NUMBER_SCAN_H

#include <stddef.h>
#include <stdint.h>

#include "numbers/decimal_text.h"

// The one scanner of decimal numbers, typed or sent by an instrument:
// [sign]digits[.digits][(e|E)[sign]digits], read a character at a time (so
// that a console reader takes no character past the number's end) or
// whole, without the locale, to the nearest double. Where the dialogues and
// files differ, they differ by their grammar, a parameter of it: each user
// keeps its own row (vantrel-cal's console, vantrel-device's typed readings
// and files, an instrument's replies).

struct NumberGrammar {
    bool plusSign;           // a leading '+' is taken (a '-' always is)
    bool barePoint;          // a digit on one side of the point is enough (".5", "5."); else digits before it,
                             // and after it when there is one
    bool emptyExponentEnds;  // "1e" and "1e+" are the number 1, the 'e' and its sign taken; else no number
    bool tinyIsZero;         // a number too small for a double is zero of its sign; else refused
};

enum NumberScanResult {
    NUMBER_SCAN_OK = 0,
    NUMBER_SCAN_MALFORMED,  // not a number of the grammar
    NUMBER_SCAN_TOO_LARGE,  // beyond a double
    NUMBER_SCAN_TOO_SMALL   // not zero, but below a double's least, where the grammar refuses it
};

struct NumberScan {
    const NumberGrammar *grammar;
    int32_t part;  // where the next character goes: sign, integer, fraction, exponent sign, exponent digits
    bool negative;
    int32_t integerDigits;
    int32_t fractionDigits;
    bool sawPoint;
    bool exponentMark;  // an 'e' taken
    int32_t exponentDigits;
    DecimalText text;  // the digits and the exponent, as they will be converted
};

void StartNumberScan(NumberScan *scan, const NumberGrammar *grammar);
// true when c continues the number (it is taken); false when the number,
// if any, ends before c, which is not taken.
bool TakeNumberCharacter(NumberScan *scan, char c);
// What was taken, as a number of the grammar: NUMBER_SCAN_OK with *value.
int EndNumberScan(const NumberScan *scan, double *value);
// The place of the last digit taken: 0.980492 gives 1e-6, 4.5 0.1, 12 1 and
// 1.25e-3 1e-5 (the resolution a typed reading carries).
double LastDigitOf(const NumberScan *scan);

// Exactly length bytes as one number of the grammar; *lastDigit (when not
// null) the place of its last digit.
int ScanNumber(const char *text, size_t length, const NumberGrammar *grammar, double *value, double *lastDigit);

// The fewest decimals whose last digit is no coarser than resolution
// (within a part per million, for a resolution such as 1E-06 that an
// instrument states in decimal), at most 9: 1e-6 prints to the microvolt.
// How a reading taken at that resolution is printed, in both programs.
int32_t DecimalsOfResolution(double resolution);

#endif
