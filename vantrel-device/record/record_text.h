// How the record's figures read: its kinds' names, the unit its errors are
// shown in, a quantity's limit of error in words, for the console and the
// pages alike.
#ifndef VANTREL_DEVICE_RECORD_RECORD_TEXT_H
#define VANTREL_DEVICE_RECORD_RECORD_TEXT_H

#include <stddef.h>
#include <stdint.h>

#include "vantrel-device/record/record_model.h"

// "as found", "as left", "verification", in RecordKind's order.
extern const char *const RECORD_KIND_NAMES[RECORD_KIND_COUNT];
const char *KindName(RecordKind kind);

// The record's words for its budget: "specification", "expanded
// uncertainty"; "none", "meter", "thermometer", "input"; "normal",
// "rectangular"; each in its enumeration's order.
extern const char *const ACCURACY_KIND_NAMES[ACCURACY_KIND_COUNT];
extern const char *const REFERENCE_SOURCE_NAMES[REFERENCE_SOURCE_COUNT];
extern const char *const DISTRIBUTION_NAMES[DISTRIBUTION_COUNT];

// "degrees C" or "V": the unit a record names; both, volts first.
const char *UnitName(bool celsius);
enum { UNIT_NAME_COUNT = 2 };
extern const char *const UNIT_NAMES[UNIT_NAME_COUNT];

// The quantity of option in record, or null (for a null record too).
const RecordQuantity *FindQuantity(const VerificationRecord *record, int32_t option);

// limitFraction * |device| + limitFixed: the limit of error at a reading.
double QuantityLimit(const RecordQuantity *quantity, double device);

// How a quantity's errors are shown: in mV for volts, in degrees C.
struct ErrorUnit {
    double scale;           // from the record's unit
    const char *html;       // "mV", "&#176;C"
    const char *text;       // "mV", "degrees C"
    const char *valueHtml;  // the test value's unit: "V", "&#176;C"
};
ErrorUnit UnitOf(const RecordQuantity *quantity);

// Half a code of an output (DAC0 or DAC1) in volts through the table's
// constants: what rounding to a whole code may add at any voltage between
// codes. 0 for any other quantity, or a slope that is not above 0.
double OutputHalfCode(const ConstantsTable *table, Quantity output);

// The quantity's limit of error in words, with the plus-minus sign and the
// degrees as the reader's medium writes them ("+/-", "&#177;"; "degrees C",
// "&#176;C"): "+/-(0.01 % of reading + 0.25 mV)", "+/-2 mV" without a
// fraction, "+/-0.5 degrees C".
void FormatLimit(const RecordQuantity *quantity, const char *plusMinus, const char *degrees, char *text, size_t size);

// A standard's stated accuracy on each of its ranges, with its kind, the
// plus-minus sign and the degrees as the medium writes them: "10 V range
// +/-(0.0035 % of reading + 0.0005 % of range), a specification; ...",
// "+/-0.05 degrees C, an expanded uncertainty (k = 2)".
void FormatStandardAccuracy(const RecordStandard *standard, bool celsius, const char *plusMinus, const char *degrees,
                            char *text, size_t size);

// A point's TUR as the console and the pages show it, so that it reads on
// the side of its thresholds it lies on: below 1, where no rule can pass a
// point, two significant digits rounded down ("0.99" for 0.996, "0.040");
// from 1 on one decimal, rounded, but never up to the TUR of 4 from which
// simple acceptance decides ("3.9" for 3.96); "-" for one that is not a
// number. The record keeps the TUR itself.
enum { TUR_TEXT_SIZE = 32 };
void FormatTur(double tur, char text[TUR_TEXT_SIZE]);

// The decimals a point's reference is shown to: the digits typed, or 6
// (volts) and 2 (degrees C) for a reference not typed.
int32_t ReferenceDecimals(const RecordQuantity *quantity, const RecordPoint *point);

#endif
