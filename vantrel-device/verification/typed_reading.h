#ifndef VANTREL_DEVICE_VERIFICATION_TYPED_READING_H
#define VANTREL_DEVICE_VERIFICATION_TYPED_READING_H

#include <stdint.h>

#include "numbers/number_scan.h"

// A reading as verify takes it typed: the tool's exact numbers with an
// optional '+' (one sign at most: "+-5" is a slip).
extern const NumberGrammar TYPED_READING_GRAMMAR;

// The last digit of a decimal number as typed: 0.980492 gives 1e-6, 4.5
// 0.1, 12 1 and 1.25e-3 1e-5; a reading typed carries it as part of its
// uncertainty. Returns 0 for text that is no such number.
double TypedResolution(const char *text, int32_t length);

#endif
