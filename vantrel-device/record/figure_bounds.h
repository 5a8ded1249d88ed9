// What figures a record of the Vantrel can hold at all, so that the reader
// refuses a record no verification could have written (a reading of 1e306
// V, a thermometer reading of 1e16 degrees C) before any page is drawn from
// it: each quantity's limit from the accuracy table, on its edition, and
// windows that every test value, reference and reading of a quantity lies
// in. The windows are wide: ten times a range's span reaches far beyond
// any reading a device gives through constants a calibration can give
// (constants/constant_bounds.h), broken or drifted; only the thermometer's
// window is the one verify takes a typed temperature in.
#ifndef VANTREL_DEVICE_RECORD_FIGURE_BOUNDS_H
#define VANTREL_DEVICE_RECORD_FIGURE_BOUNDS_H

#include <stdint.h>

#include "device_facts/device_facts.h"

struct FigureWindow {
    double low;
    double high;
};

// The bench temperatures verify takes from the thermometer, degrees C.
const double BENCH_LOWEST_CELSIUS = -10.0;
const double BENCH_HIGHEST_CELSIUS = 60.0;

// A U smaller than its limit by more than this is no measurement of the
// Vantrel (the finest, a zero reference at resolution 18, is a few hundred).
const double TUR_AT_MOST = 1e6;

// No standard's range or fixed part reaches a million volts or degrees:
// what a page prints of them, in mV too, stays a finite number.
const double STANDARD_FIGURE_AT_MOST = 1e6;

// The window of the quantity's test values and of the references read for
// them: for a voltage, plus or minus ten times the range's span (an
// output's full scale, 4.86 V); for the temperature, the bench's.
FigureWindow StimulusWindow(Quantity quantity);

// The window of what the device says of the quantity: for a voltage the
// same; for the temperature, from absolute zero (a dead sensor reads 0 K)
// to 1000 degrees C.
FigureWindow ReadingWindow(Quantity quantity);

// True when value lies in the window (a NaN never does).
bool InWindow(FigureWindow window, double value);

// The accuracy table's row of the quantity on a device of this edition flag,
// at the resolution verify reads it: an Apex-only range at 18 on a flag of
// exactly 1, else at 17. nullptr for a quantity the edition has not.
const AccuracyEntry *EditionAccuracy(Quantity quantity, double edition);

#endif
