/*
 * Works out what a standard's stated accuracy amounts to at one reading, and supplies default
 * standards. StandardTermsAt picks a range, by the instrument's setting if it has one and by the
 * reading if not, then splits the accuracy there into a part of the reading and a part of the
 * range. The searches take the first range that fits, so ranges must be stored in ascending full
 * scale; a range of 0 fits every reading.
 */
#include "vantrel-device/record/standard_terms.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

namespace {

double PartOfReading(const StandardAccuracy *accuracy, double reading) {
    return accuracy->readingFraction * fabs(reading);
}

// 5e-6 of a 10 V range is 0.00005 V; with a range of 0 only the fixed part is left.
double PartOfRange(const StandardAccuracy *accuracy) { return accuracy->rangeFraction * accuracy->range + accuracy->fixed; }

double Total(const StandardAccuracy *accuracy, double reading) {
    return PartOfReading(accuracy, reading) + PartOfRange(accuracy);
}

// Clearing everything first also leaves hasInstrument false, so StandardTermsAt chooses the range
// by the reading.
void NotNamed(RecordStandard *standard, const char *identification, StandardAccuracy accuracy) {
    memset(standard, 0, sizeof *standard);
    standard->named = false;
    snprintf(standard->identification, sizeof standard->identification, "%s", identification);
    standard->rangeCount = 1;
    standard->ranges[0] = accuracy;
}

}  // namespace

int32_t RangeForReading(const RecordStandard *standard, double reading) {
    double size = fabs(reading);
    int32_t chosen = -1;
    for (int32_t i = 0; i < standard->rangeCount; i++) {
        const StandardAccuracy *range = &standard->ranges[i];
        if (range->range <= 0.0 || size <= range->range) {
            chosen = i;
            break;
        }
    }
    if (chosen < 0)
        return -1;
    // A reading within the range below's over-range: either may have read it.
    for (int32_t i = 0; i < chosen; i++) {
        const StandardAccuracy *lower = &standard->ranges[i];
        // With ranges of 1 V and 10 V, a reading of 1.1 V first gets the 10 V range; the 1 V range
        // reaches 1.2 V and replaces it if its total is larger. Setting chosen to i also ends the
        // loop.
        if (lower->range > 0.0 && size <= METER_OVER_RANGE * lower->range &&
            Total(lower, reading) > Total(&standard->ranges[chosen], reading))
            chosen = i;
    }
    return chosen;
}

int32_t RangeHolding(const RecordStandard *standard, double fullScale) {
    for (int32_t i = 0; i < standard->rangeCount; i++) {
        if (standard->ranges[i].range <= 0.0 || standard->ranges[i].range >= fullScale)
            return i;
    }
    return -1;
}

int StandardTermsAt(const RecordStandard *standard, ReferenceSource source, double reading, ReferenceTerms *terms) {
    memset(terms, 0, sizeof *terms);
    terms->source = source;
    bool fixedRange = standard->hasInstrument && standard->instrument.range > 0.0;
    int32_t index = fixedRange ? RangeHolding(standard, standard->instrument.range) : RangeForReading(standard, reading);
    // A meter set to 10 V is accepted up to 12 V. On failure terms holds only the source, the rest
    // zero.
    if (index < 0 || (fixedRange && fabs(reading) > METER_OVER_RANGE * standard->instrument.range))
        return -1;
    const StandardAccuracy *accuracy = &standard->ranges[index];
    terms->range = accuracy->range;
    terms->readingPart = PartOfReading(accuracy, reading);
    terms->rangePart = PartOfRange(accuracy);
    terms->kind = accuracy->kind;
    terms->coverageFactor = accuracy->kind == ACCURACY_EXPANDED ? accuracy->coverageFactor : 0.0;
    return 0;
}

// At 10 V this comes to 0.00035 + 0.00005 = 0.0004 V.
void DefaultMeter(RecordStandard *meter) {
    NotNamed(meter, "not named: taken as a typical 6 1/2-digit bench meter on its 10 V DC range, one year",
             StandardAccuracy{10.0, 35e-6, 5e-6, 0.0, ACCURACY_SPECIFICATION, 0.0});
}

void DefaultFiveAndAHalfDigitMeter(RecordStandard *meter) {
    NotNamed(meter,
             "not named: taken as a typical 5 1/2-digit bench meter on its 10 V DC range, one year, as the readings' "
             "last digit of 0.0001 V shows",
             StandardAccuracy{10.0, 150e-6, 30e-6, 0.0, ACCURACY_SPECIFICATION, 0.0});
}

void DefaultThermometer(RecordStandard *thermometer) {
    NotNamed(thermometer, "not named: taken as a laboratory probe thermometer, a Pt100 of class A at 25 degrees C",
             StandardAccuracy{0.0, 0.0, 0.0, 0.2, ACCURACY_SPECIFICATION, 0.0});
}
