// Which stated default stands for a meter that no standards file names,
// from the digits its readings show. One meter takes every reading of a
// verification, so the choice is the verification's: its coarsest reading
// tells what the meter is. A digit alone below 2 V does not tell a
// 6 1/2-digit meter on its 10 V range from a 5 1/2-digit one on its 1 V or
// 2 V range (both show 0.00001 V there), nor a 5 1/2-digit one on its 10 V
// range from a 4 1/2-digit one on its 2 V range (0.0001 V); at 2 V and
// above, where verify always reads, each shows its own: 0.00001 V,
// 0.0001 V, 0.001 V. A point's own typed digit stays in its budget. Only
// typed readings count: one read over SCPI has the resolution the meter
// was set to, which the instrument layer judges.
#ifndef VANTREL_DEVICE_VERIFICATION_METER_DEFAULT_H
#define VANTREL_DEVICE_VERIFICATION_METER_DEFAULT_H

#include <stdint.h>

#include "vantrel-device/record/record_model.h"
#include "vantrel-device/verification/verify_points.h"

enum MeterDefault {
    METER_DEFAULT_SIX_AND_A_HALF,   // every digit 0.00001 V or finer: the default as ever
    METER_DEFAULT_FIVE_AND_A_HALF,  // a digit of 0.0001 V, and a reading of 2 V or more
    METER_DEFAULT_NONE              // coarser, or 0.0001 V with no reading of 2 V to tell
};

// The last digit a 6 1/2-digit and a 5 1/2-digit meter show on their 10 V
// range, and the reading from which a 4 1/2-digit meter shows 0.001 V.
const double SIX_AND_A_HALF_DIGIT = 1e-5;
const double FIVE_AND_A_HALF_DIGIT = 1e-4;
const double DIGITS_TELL_FROM_VOLTS = 2.0;

struct MeterDigits {
    double coarsest;  // the coarsest last digit of the meter's typed readings, V; 0: none typed
    int32_t at;       // the reading that shows it first (measured->meter)
    double highest;   // the largest |reading|, V
};

// The default the meter's readings allow, and what they show.
int32_t ChooseMeterDefault(const Measurements *measured, MeterDigits *digits);

// The rule, for verify's header before any reading is typed: each default
// with the digits that choose it, and its figures.
void PrintMeterDefaultRule(void);

// Without a standards file: the default the readings allow, in
// record->meter, and the choice said on the console (for typed readings).
// -1, having said so, when no default fits: no uncertainty can be stated,
// and nothing is decided.
int TakeMeterDefault(const Measurements *measured, VerificationRecord *record);

#endif
