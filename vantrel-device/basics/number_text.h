#ifndef VANTREL_DEVICE_BASICS_NUMBER_TEXT_H
#define VANTREL_DEVICE_BASICS_NUMBER_TEXT_H

#include <stddef.h>
#include <stdint.h>

#include "numbers/number_scan.h"

// Constants are written and read without the locale, so that a file saved
// on one machine reads back bit for bit on any other.

enum {
    NUMBER_TEXT_SIZE = 32,  // room for any double as %.17g writes it

    NUMBER_OK = 0,
    NUMBER_MALFORMED = -1,
    NUMBER_NOT_FINITE = -2  // inf, nan, or a number too large for a double
};

// Writes value as %.17g does in the C locale, "-0" and subnormals included.
void FormatExactNumber(double value, char text[NUMBER_TEXT_SIZE]);

// Writes value times 10^shift with the fewest digits that read back as
// value itself (the digits a JSON record holds), the decimal point moved
// by shift in the text, so that no digit is lost to a multiplication:
// 0.00081 with shift 3 gives "0.81". Positional for a decimal exponent of
// -7 to 16, "1.5e-20" beyond; "-0" for a negative zero; "inf", "nan" for a
// value that is not finite, which a caller refuses first.
void FormatShortestNumber(double value, int32_t shift, char text[NUMBER_TEXT_SIZE]);

// The numbers of the tool's files and typed figures:
// [-]digits[.digits][e[+|-]digits], digits on both sides of a point there
// is; a number too small for a double is zero.
extern const NumberGrammar EXACT_NUMBER_GRAMMAR;

// Reads exactly length bytes as one such number through the one scanner.
// Returns NUMBER_OK with *value set, NUMBER_NOT_FINITE for inf, nan or an
// overflow, NUMBER_MALFORMED for anything else.
int ParseExactNumber(const char *text, size_t length, double *value);

// The decimals that show a positive value, rounded, to its first digits
// significant ones (0 to 12; 0.0996 to two digits is 0.10, two decimals):
// how a stated uncertainty is written, and the last decimal its result
// gets. 0 for a value that is not above 0.
int32_t SignificantDecimals(double value, int32_t digits);

#endif
