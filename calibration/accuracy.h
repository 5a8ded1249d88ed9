#ifndef CALIBRATION_ACCURACY_H
#define CALIBRATION_ACCURACY_H

#include <stdint.h>

// The Vantrel's published accuracy: the limit of error of each quantity
// the program calibrates, as ±(fraction of the reading + fixed), in volts
// or, for the temperature sensor, in degrees Celsius (its fraction is 0).
// These are this project's figures for the simulated Vantrel; the maker's
// own figures for a real device replace them here and nowhere else.
struct AccuracyEntry {
    int32_t option;      // the option that calibrates the quantity
    double resolution;   // the input resolution it holds at; 0 for the outputs and the sensor
    double fraction;     // of the reading
    double fixed;        // volts, or degrees C
};

// The row of an option at a resolution. An Apex-only range read at
// resolution 17 (an edition flag other than 0 and 1) holds what the same
// range holds at 17. nullptr for an option or resolution without one.
const AccuracyEntry *AccuracyFor(int32_t option, double resolution);

// fraction × |reading| + fixed.
double LimitOfError(const AccuracyEntry *entry, double reading);

#endif
