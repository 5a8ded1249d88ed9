#ifndef VANTREL_DEVICE_VERIFICATION_VERIFY_POINTS_H
#define VANTREL_DEVICE_VERIFICATION_VERIFY_POINTS_H

#include <stdint.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/record/record_model.h"
#include "vantrel-device/record/test_values.h"
#include "vantrel-device/verification/verify_measure.h"

// DAC0 is set to the test values, VERIFY_VOLTS (device_facts.h); how far
// a reading may lie from them is reference_checks.h's.
enum { VERIFY_QUANTITY_LIMIT = RECORD_QUANTITY_LIMIT };

// What verify read and what was typed, before any judgement.
struct ReferenceReading {
    double value;       // typed, or the mean of an instrument's readings
    double resolution;  // of its last typed digit, or the instrument's; 0: not known
    int32_t count;      // the instrument's readings averaged; 0 when typed
    double spread;      // their standard deviation
};

struct RangeReadings {
    Quantity option;
    double resolution;
    SampleMean zero;                          // channel 136
    SampleMean points[VERIFY_VOLT_COUNT];     // AIN0 at each voltage it covers
};

struct Measurements {
    int32_t rangeCount;
    RangeReadings ranges[VERIFY_QUANTITY_LIMIT];
    double outputVolts[2][VERIFY_VOLT_COUNT];  // what DAC0 and DAC1 were set to, each on a whole code
    ReferenceReading meter[VERIFY_VOLT_COUNT];
    SampleMean dac1[VERIFY_VOLT_COUNT];       // AIN1 on 0 V to +5 V
    ReferenceReading thermometer;                 // degrees C
    SampleMean sensor;                        // kelvin
    double sensorCount;                       // kelvin per count, through the constants
};

// The input ranges verify reads on a device of this edition flag, in
// option order, at the resolution each one's calibration sets: the Apex
// ranges on a Vantrel Apex (IsApexEdition), at resolution 18 only on a
// flag of exactly 1.
int32_t VerifiedRanges(double edition, Quantity ranges[VERIFY_QUANTITY_LIMIT], double resolutions[VERIFY_QUANTITY_LIMIT]);

// The resolution verify reads an input range's option at on that edition.
double RangeResolution(Quantity range, double edition);

// True for a point of an input range read on the zero reference (0 V, no entry).
bool IsZeroReference(const RecordQuantity *quantity, const RecordPoint *point);

// The voltage an output is set to for one asked for: the nearest that a
// whole code gives through its stored constants, so that the code holds no
// rounding there and the half-code rounding elsewhere is what the decision
// adds; volts as asked when the constants give no such code.
double OnCodeVolts(const ConstantsTable *table, int32_t output, double volts);

// What verify states of a quantity in its record: where its reference
// values come from, and, once its points are in, what of it the method
// does not test (false when it tests all): the tested span is its points'.
const char *MethodTraceability(Quantity quantity);
bool MethodExclusion(const RecordQuantity *quantity, char text[FREE_TEXT_SIZE]);

// One count of the range's reading, in volts.
double RangeCount(Quantity range, double resolution);

// Every quantity's points, their budgets, uncertainties and verdicts into
// record->quantities, the method's exclusions, and record->verdict. Needs
// record's rule, standards and table set.
void JudgeMeasurements(const Measurements *measured, VerificationRecord *record);

// The true voltage that an input range's reading stands for, from its
// verified points (reading against reference), interpolated between the
// two around it, or extrapolated from an end's two.
struct InputReference {
    double volts;
    double uncertainty;     // the larger U of the two points, in the reference's volts
    double coverageFactor;  // that U's k
    double scale;        // reference volts per volt read there
};
InputReference InputReferenceAt(const RecordQuantity *input, double reading);

#endif
