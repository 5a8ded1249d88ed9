#ifndef VANTREL_DEVICE_VERIFICATION_VERIFY_OUTPUT_H
#define VANTREL_DEVICE_VERIFICATION_VERIFY_OUTPUT_H

#include "vantrel-device/record/record_model.h"

// What verify prints, on standard output, from the record it fills in.

// Its first lines: the device, the rule, the standards, the ranges.
void PrintVerifyHeader(const VerificationRecord *record, const int32_t *rangeOptions, int32_t rangeCount);

// Each quantity's table and verdict, then the summary of them all.
void PrintQuantity(const VerificationRecord *record, const RecordQuantity *quantity);
void PrintSummary(const VerificationRecord *record);

#endif
