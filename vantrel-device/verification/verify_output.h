#ifndef VANTREL_DEVICE_VERIFICATION_VERIFY_OUTPUT_H
#define VANTREL_DEVICE_VERIFICATION_VERIFY_OUTPUT_H

#include "vantrel-device/verification/verify_result.h"

// What verify prints, on standard output.

// "as found", "as left" or "verification".
const char *VerifyKindName(VerifyKind kind);

// The quantity's name as the menu prints it, its unit ("V" or
// "degrees C") and where its reference values come from.
const char *QuantityName(const VerifyQuantity *quantity);
const char *QuantityUnit(const VerifyQuantity *quantity);
const char *QuantityTraceability(const VerifyQuantity *quantity);

// The method's exclusion for a quantity, or null.
const char *QuantityExclusion(const VerifyQuantity *quantity);

void PrintQuantity(const VerifyQuantity *quantity);
void PrintSummary(const VerifyReport *report);

#endif
