#ifndef VANTREL_DEVICE_VERIFICATION_VERIFY_OUTPUT_H
#define VANTREL_DEVICE_VERIFICATION_VERIFY_OUTPUT_H

#include "vantrel-device/record/record_model.h"

// What verify prints, on standard output, from the record it fills in.

// Its first lines: the device, the rule, the standards (or the defaults it
// takes, and that the results are not traceable), the ranges.
void PrintVerifyHeader(const VerificationRecord *record, const Quantity *ranges, int32_t rangeCount);

// The conditions: the thermometer's reading, the ambient conditions as
// stated, the device's own sensor at the start and the end.
void PrintConditions(const VerificationRecord *record);

// Each quantity's table, what of it is not tested, and its verdict; then
// the summary of them all.
void PrintQuantity(const VerificationRecord *record, const RecordQuantity *quantity);
void PrintSummary(const VerificationRecord *record);

#endif
