// verify's reference standards read over SCPI (--meter, --thermometer) in
// place of the readings a technician types, through the bench-instrument
// layer (instruments/bench_instruments.h): opened and identified before
// anything is measured, read at each point, closed at the end. Every
// instrument fault is said as the one line of FormatInstrumentFailure,
// with what verify did not do after it, and stops the verification.
#ifndef VANTREL_DEVICE_VERIFICATION_VERIFY_INSTRUMENTS_H
#define VANTREL_DEVICE_VERIFICATION_VERIFY_INSTRUMENTS_H

#include <stdint.h>

#include "instruments/bench_instruments.h"
#include "instruments/instrument.h"
#include "vantrel-device/record/record_model.h"
#include "vantrel-device/verification/standards_file.h"
#include "vantrel-device/verification/verify_options.h"
#include "vantrel-device/verification/verify_points.h"

// The instruments verify reads, by kind; a thermometer at the meter's
// address is read through the meter's one connection.
struct ReferenceInstruments {
    bool has[BENCH_KIND_COUNT];
    BenchConnection connections[BENCH_KIND_COUNT];
    BenchConnection *of[BENCH_KIND_COUNT];  // each kind's connection
};

// Opens the instruments options name, asks each *IDN? (refused when the
// standards file names another serial for it), *CLS, and sets the meter up
// as its kind's row says; the record's standards get each one's identity
// and settings. standards and standardsPath are null without a standards
// file; NameStandards has run. Returns 0, or -1 after saying why (nothing
// verified), with everything opened closed again.
int OpenReferenceInstruments(const VerifyOptions *options, const ReferenceStandards *standards,
                             VerificationRecord *record, ReferenceInstruments *instruments);

// The meter at the voltage DAC0 was just set to (expected): its settle
// time waited, verify's count of readings read, their mean, spread and the
// resolution into *reading, and the line that says so printed where a
// typed reading's prompt would be. A reading more than FAR_OFF from
// expected stops it: the meter is not on DAC0. -1 after saying why.
int ReadMeterAt(ReferenceInstruments *instruments, double expected, ReferenceReading *reading);

// The thermometer, verify's count of readings; a mean outside its kind's
// plausible window (-10 to 60 degrees C) stops it, as no room is, and so
// does one more than FAR_OFF_CELSIUS from deviceCelsius, the device's own
// sensor. -1 after saying why.
int ReadThermometerNow(ReferenceInstruments *instruments, double deviceCelsius, ReferenceReading *reading);

void CloseReferenceInstruments(ReferenceInstruments *instruments);

#endif
