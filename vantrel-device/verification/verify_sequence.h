#ifndef VANTREL_DEVICE_VERIFICATION_VERIFY_SEQUENCE_H
#define VANTREL_DEVICE_VERIFICATION_VERIFY_SEQUENCE_H

#include "vantrel-device/record/record_model.h"
#include "vantrel-device/verification/verify_measure.h"
#include "vantrel-device/verification/verify_points.h"

// A whole verification's measuring, in its order: the device's temperature,
// then at each voltage DAC0 and DAC1 set, the meter's reading asked for,
// every input range that covers it read and DAC1 read on AIN1; last the
// thermometer asked for, the sensor read and the temperature again.
enum VerifyOutcome { VERIFY_MEASURED = 0, VERIFY_FAILED = -1, VERIFY_INPUT_ENDED = -2 };

// measured's ranges and record's table set; fills the rest of measured and
// the record's temperatures. A driver failure has been reported.
VerifyOutcome MeasureDevice(VerifyDevice *device, Measurements *measured, VerificationRecord *record);

#endif
