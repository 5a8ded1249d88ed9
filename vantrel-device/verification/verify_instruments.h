// verify's reference standards read over SCPI (--meter, --thermometer) in
// place of the readings a technician types: opened and identified before
// anything is measured, read at each point, closed at the end. Every
// instrument fault is said as the one line of FormatInstrumentFailure,
// with what verify did not do after it, and stops the verification.
#ifndef VANTREL_DEVICE_VERIFICATION_VERIFY_INSTRUMENTS_H
#define VANTREL_DEVICE_VERIFICATION_VERIFY_INSTRUMENTS_H

#include <stdint.h>

#include "instruments/bench_meter.h"
#include "instruments/instrument.h"
#include "vantrel-device/record/record_model.h"
#include "vantrel-device/verification/standards_file.h"
#include "vantrel-device/verification/verify_options.h"
#include "vantrel-device/verification/verify_points.h"

// The range, resolution and settle time are those vantrel-cal reads the
// meter with too (instruments/bench_meter.h).
enum {
    // Readings at each voltage: their spread gives the reference's Type A
    // term with 9 degrees of freedom, and at 10 power-line cycles they take
    // 2 to 4 s a point, under half a minute a verification.
    METER_READINGS = 10,
    // The thermometer, read once the voltages are done: its Type A term.
    THERMOMETER_READINGS = 5
};

struct ReferenceInstruments {
    bool hasMeter;
    InstrumentLink meter;
    bool hasThermometer;
    bool thermometerIsMeter;  // the same address: the meter's one connection
    InstrumentLink thermometer;
};

// Opens the instruments options name, asks each *IDN? (refused when the
// standards file names another serial for it), *CLS, and sets the meter to
// DC volts on METER_RANGE_VOLTS at METER_RESOLUTION_VOLTS; the record's
// standards get each one's identity and settings. standards and
// standardsPath are null without a standards file; NameStandards has run.
// Returns 0, or -1 after saying why (nothing verified), with everything
// opened closed again.
int OpenReferenceInstruments(const VerifyOptions *options, const ReferenceStandards *standards,
                             VerificationRecord *record, ReferenceInstruments *instruments);

// The meter at the voltage DAC0 was just set to (expected): METER_SETTLE_MS
// waited, METER_READINGS read, their mean, spread and the resolution into
// *reading, and the line that says so printed where a typed reading's
// prompt would be. A reading more than 10 % from expected stops it: the
// meter is not on DAC0. -1 after saying why.
int ReadMeterAt(ReferenceInstruments *instruments, const VerificationRecord *record, double expected,
                ReferenceReading *reading);

// The thermometer, THERMOMETER_READINGS times; a mean outside -10 to 60
// degrees C stops it, as no room is, and so does one more than
// FAR_OFF_CELSIUS from deviceCelsius, the device's own sensor. -1 after
// saying why.
int ReadThermometerNow(ReferenceInstruments *instruments, double deviceCelsius, ReferenceReading *reading);

void CloseReferenceInstruments(ReferenceInstruments *instruments);

#endif
