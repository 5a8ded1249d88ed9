#ifndef VANTREL_DEVICE_VERIFICATION_VERIFY_SEQUENCE_H
#define VANTREL_DEVICE_VERIFICATION_VERIFY_SEQUENCE_H

#include "vantrel-device/record/record_model.h"
#include "vantrel-device/verification/verify_instruments.h"
#include "vantrel-device/verification/verify_measure.h"
#include "vantrel-device/verification/verify_points.h"

// A whole verification's measuring, in its order: the jumpers tested, as
// check tests them; the ambient temperature and humidity asked for; the
// device's temperature; then at each voltage DAC0 and DAC1 set, each on a
// whole code, the meter's reading asked for (or read over SCPI), every
// input range that covers it read and DAC1 read on AIN1; last the
// thermometer asked for (or read), the sensor read and the device's
// temperature again.
enum VerifyOutcome {
    VERIFY_MEASURED = 0,
    VERIFY_FAILED = -1,
    VERIFY_INPUT_ENDED = -2,
    VERIFY_NO_JUMPER = -3,
    VERIFY_INSTRUMENT_FAILED = -4,
    VERIFY_INTERRUPTED = -5  // interruption.h: nothing more measured, nothing said
};

// measured's ranges and record's table set; fills the rest of measured and
// the record's conditions. A driver failure has been reported; a missing
// jumper has been said by its line, and an instrument's fault by its. An
// interrupt stops it at its next step: at a prompt, during an instrument's
// reply, between two driver calls.
// instruments: the standards read over SCPI, as opened.
VerifyOutcome MeasureDevice(VerifyDevice *device, Measurements *measured, VerificationRecord *record,
                            ReferenceInstruments *instruments);

#endif
