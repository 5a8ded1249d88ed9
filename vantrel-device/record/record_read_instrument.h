// The reader's fields of format 3: a standard read over SCPI, and the
// readings a point's reference is the mean of (record_read.cpp and
// record_read_points.cpp call them).
#ifndef VANTREL_DEVICE_RECORD_RECORD_READ_INSTRUMENT_H
#define VANTREL_DEVICE_RECORD_RECORD_READ_INSTRUMENT_H

#include "vantrel-device/record/record_fields.h"
#include "vantrel-device/record/record_model.h"

// A standard's "instrument": null (its readings typed), or the identity
// and settings of the meter (its range, resolution and settling stated)
// or of the thermometer (none of them). -1 after the checker says what is
// wrong.
int ReadStandardInstrument(RecordChecker *checker, const Json &object, bool isMeter, int32_t format,
                           RecordStandard *standard);

// A budget's "reference_readings": present exactly when the point's
// reference comes from a standard read over SCPI, then with that
// instrument's count of readings and resolution, and nothing typed.
// The reference terms must be read first.
int ReadReferenceReadings(RecordChecker *checker, const Json &object, const VerificationRecord *record,
                          PointBudget *budget);

#endif
