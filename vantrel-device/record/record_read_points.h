// The reader's quantities and points (record_read.cpp reads the rest of
// a record).
#ifndef VANTREL_DEVICE_RECORD_RECORD_READ_POINTS_H
#define VANTREL_DEVICE_RECORD_RECORD_READ_POINTS_H

#include "vantrel-device/record/record_fields.h"
#include "vantrel-device/record/record_model.h"

// The record's "quantities", into record->quantities; record's format,
// rule, table and standards must be read first. -1 after the checker says
// what is wrong.
int ReadQuantities(RecordChecker *checker, const Json &object, VerificationRecord *record);

#endif
