/*
 * Looks up the permitted error of a calibrated quantity and works out the limit for a given
 * reading. AccuracyFor tries the exact option and resolution first, then falls back from an
 * Apex-only range to the ordinary option with the same range code. LimitOfError reads the row it
 * is given, so a caller must rule out nullptr first.
 */
#include "calibration/accuracy.h"

#include <math.h>

#include "calibration/cal_constants.h"
#include "calibration/cal_option.h"

namespace {

const double PERCENT = 0.01;
const double MILLIVOLT = 0.001;

// doc/verification.md gives the reasons for each figure.
constexpr AccuracyEntry ACCURACY[] = {
    {CAL_OPTION_PM_5V, STANDARD_RESOLUTION, 0.01 * PERCENT, 0.5 * MILLIVOLT},
    {CAL_OPTION_PM_5V_APEX, HIGH_RESOLUTION, 0.005 * PERCENT, 0.1 * MILLIVOLT},
    {CAL_OPTION_0_5V, STANDARD_RESOLUTION, 0.01 * PERCENT, 0.25 * MILLIVOLT},
    {CAL_OPTION_0_5V_APEX, HIGH_RESOLUTION, 0.005 * PERCENT, 0.05 * MILLIVOLT},
    {CAL_OPTION_0_2V5, STANDARD_RESOLUTION, 0.01 * PERCENT, 0.15 * MILLIVOLT},
    {CAL_OPTION_0_1V25, STANDARD_RESOLUTION, 0.01 * PERCENT, 0.08 * MILLIVOLT},
    {CAL_OPTION_0_0V625, STANDARD_RESOLUTION, 0.01 * PERCENT, 0.05 * MILLIVOLT},
    {CAL_OPTION_DAC0, 0, 0.05 * PERCENT, 2.0 * MILLIVOLT},
    {CAL_OPTION_DAC1, 0, 0.05 * PERCENT, 2.0 * MILLIVOLT},
    {CAL_OPTION_TEMPERATURE, 0, 0.0, 0.5},
};

// count is both the rows passed so far and the distance from the first option, so a missing,
// doubled or swapped row stops the build.
constexpr bool OneRowPerOption() {
    int32_t count = 0;
    for (const AccuracyEntry &row : ACCURACY) {
        if (row.option != CAL_OPTION_PM_5V + count)
            return false;
        count++;
    }
    return count == CAL_OPTION_TEMPERATURE;
}
static_assert(OneRowPerOption(), "one row for each of the options 1 to 10, in option order");

const AccuracyEntry *RowAt(int32_t option, double resolution) {
    for (const AccuracyEntry &row : ACCURACY) {
        // Comparing doubles exactly works because 0, 17 and 18 are represented exactly.
        if (row.option == option && row.resolution == resolution)
            return &row;
    }
    return nullptr;
}

}  // namespace

const AccuracyEntry *AccuracyFor(int32_t option, double resolution) {
    const AccuracyEntry *row = RowAt(option, resolution);
    if (row != nullptr)
        return row;
    const CalOptionEntry *entry = CalOptionEntryFor(option);
    if (entry == nullptr || !entry->apexOnly)
        return nullptr;
    // The same range at the same resolution: the option without the Apex.
    for (int32_t other = CAL_OPTION_PM_5V; other <= CAL_OPTION_0_0V625; other++) {
        const CalOptionEntry *candidate = CalOptionEntryFor(other);
        // Option 2 at resolution 17 has no row of its own, so it matches option 1 here and takes
        // that row.
        if (!candidate->apexOnly && candidate->rangeCode == entry->rangeCode)
            return RowAt(other, resolution);
    }
    return nullptr;
}

// On the first row a reading of -4 V gives 0.0004 + 0.0005 = 0.0009 V, the same as +4 V.
double LimitOfError(const AccuracyEntry *entry, double reading) { return entry->fraction * fabs(reading) + entry->fixed; }
