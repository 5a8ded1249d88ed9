// A reference standard's accuracy at one reading: which of its ranges the
// reading was taken on, and the two parts of its accuracy there; and the
// stated defaults verify takes when no standards file names the bench's.
#ifndef VANTREL_DEVICE_RECORD_STANDARD_TERMS_H
#define VANTREL_DEVICE_RECORD_STANDARD_TERMS_H

#include <stdint.h>

#include "vantrel-device/record/record_model.h"

// How far above its full scale a meter keeps a reading on a range before it
// goes up a range: between a range and this much of it, either range may
// have read it, and the wider accuracy of the two counts.
const double METER_OVER_RANGE = 1.2;

// The index of the range a reading was taken on: the smallest whose full
// scale holds it (or that holds every reading), the wider of two where the
// lower's over-range holds it too; -1 when none holds it.
int32_t RangeForReading(const RecordStandard *standard, double reading);

// The index of the smallest range whose full scale holds fullScale (a
// meter set to that range reads on it), or of the one accuracy for every
// reading; -1 when none does.
int32_t RangeHolding(const RecordStandard *standard, double fullScale);

// The standard's terms for a reference read from it: its range, its part of
// the reading and its part of the range (with the fixed part), its kind.
// The range is the one the reading was taken on: for a meter read over
// SCPI, the range holding the one it was set to (RangeHolding); else the
// reading's own (RangeForReading). -1 when no range holds the reading.
int StandardTermsAt(const RecordStandard *standard, ReferenceSource source, double reading, ReferenceTerms *terms);

// What verify takes without a standards file: a typical 6 1/2-digit bench
// meter on its 10 V DC range over one year, ±(0.0035 % of reading + 0.0005 %
// of range), and a laboratory probe thermometer, a Pt100 of class A at
// 25 degrees C, ±0.2 degrees C; both specification limits, neither named.
void DefaultMeter(RecordStandard *meter);
void DefaultThermometer(RecordStandard *thermometer);

// What verify takes in the 6 1/2-digit meter's place when the readings show
// the last digit of a 5 1/2-digit meter on its 10 V range: a typical such
// meter over one year, ±(0.015 % of reading + 0.003 % of range), a
// specification limit, not named.
void DefaultFiveAndAHalfDigitMeter(RecordStandard *meter);

#endif
