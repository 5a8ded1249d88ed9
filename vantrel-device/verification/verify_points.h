#ifndef VANTREL_DEVICE_VERIFICATION_VERIFY_POINTS_H
#define VANTREL_DEVICE_VERIFICATION_VERIFY_POINTS_H

#include <stdint.h>

#include "vantrel-device/verification/verify_measure.h"
#include "vantrel-device/verification/verify_result.h"

// What verify read and what was typed, before any judgement.
struct TypedReading {
    double value;
    double resolution;  // of its last typed digit
};

struct RangeReadings {
    int32_t option;
    double resolution;
    SampleMean zero;                          // channel 136
    SampleMean points[VERIFY_VOLT_COUNT];     // AIN0 at each voltage it covers
};

struct Measurements {
    int32_t rangeCount;
    RangeReadings ranges[VERIFY_QUANTITY_LIMIT];
    TypedReading meter[VERIFY_VOLT_COUNT];
    SampleMean dac1[VERIFY_VOLT_COUNT];       // AIN1 on 0 V to +5 V
    TypedReading thermometer;                 // degrees C
    SampleMean sensor;                        // kelvin
    double sensorCount;                       // kelvin per count, through the constants
};

// The input ranges verify reads on a device of this edition flag, in
// option order, at the resolution each one's calibration sets: the Apex
// ranges on a Vantrel Apex (IsApexEdition), at resolution 18 only on a
// flag of exactly 1.
int32_t VerifiedRanges(double edition, int32_t options[VERIFY_QUANTITY_LIMIT], double resolutions[VERIFY_QUANTITY_LIMIT]);

// True when the input range of the option reaches volts.
bool RangeCovers(int32_t option, double volts);

// One count of the range's reading, in volts.
double RangeCount(int32_t option, double resolution);

// Every quantity's points, their uncertainties and verdicts into
// report->quantities, and report->verdict. Needs report's rule, standards
// and traceable set.
void JudgeMeasurements(const Measurements *measured, VerifyReport *report);

// The true voltage that an input range's reading stands for, from its
// verified points (reading against reference), interpolated between the
// two around it, or extrapolated from an end's two.
struct InputReference {
    double volts;
    double uncertainty;  // the larger U of the two points, in the reference's volts
    double scale;        // reference volts per volt read there
};
InputReference InputReferenceAt(const VerifyQuantity *input, double reading);

#endif
