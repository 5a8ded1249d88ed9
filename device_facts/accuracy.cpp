/*
 * Finds how far a reading of a quantity may be off. AccuracyFor picks the row for a quantity and
 * resolution, first directly and then, for an Apex-only range, through the standard range with the
 * same range code; LimitOfError turns the row into a figure for one reading. The table is
 * constant, and its order is checked while compiling.
 */
#include <math.h>

#include "device_facts/device_facts.h"

namespace {

constexpr double PERCENT = 0.01;
constexpr double MILLIVOLT = 0.001;

// doc/verification.md gives the reasons for each figure.
constexpr AccuracyEntry ACCURACY[] = {
    {QUANTITY_PM_5V, STANDARD_RESOLUTION, 0.01 * PERCENT, 0.5 * MILLIVOLT},
    {QUANTITY_PM_5V_APEX, HIGH_RESOLUTION, 0.005 * PERCENT, 0.1 * MILLIVOLT},
    {QUANTITY_0_5V, STANDARD_RESOLUTION, 0.01 * PERCENT, 0.25 * MILLIVOLT},
    {QUANTITY_0_5V_APEX, HIGH_RESOLUTION, 0.005 * PERCENT, 0.05 * MILLIVOLT},
    {QUANTITY_0_2V5, STANDARD_RESOLUTION, 0.01 * PERCENT, 0.15 * MILLIVOLT},
    {QUANTITY_0_1V25, STANDARD_RESOLUTION, 0.01 * PERCENT, 0.08 * MILLIVOLT},
    {QUANTITY_0_0V625, STANDARD_RESOLUTION, 0.01 * PERCENT, 0.05 * MILLIVOLT},
    {QUANTITY_DAC0, 0, 0.05 * PERCENT, 2.0 * MILLIVOLT},
    {QUANTITY_DAC1, 0, 0.05 * PERCENT, 2.0 * MILLIVOLT},
    {QUANTITY_TEMPERATURE, 0, 0.0, 0.5},
};

constexpr bool OneRowPerQuantity() {
    int32_t count = 0;
    for (const AccuracyEntry &row : ACCURACY) {
        if (row.quantity != QUANTITY_PM_5V + count)
            return false;
        count++;
    }
    return count == QUANTITY_COUNT;
}
static_assert(OneRowPerQuantity(), "one row for each quantity, in quantity order");

const AccuracyEntry *RowAt(int32_t quantity, double resolution) {
    for (const AccuracyEntry &row : ACCURACY) {
        // The resolutions are whole numbers, which doubles hold exactly, so == is enough.
        if (row.quantity == quantity && row.resolution == resolution)
            return &row;
    }
    return nullptr;
}

}  // namespace

const AccuracyEntry *AccuracyFor(int32_t quantity, double resolution) {
    const AccuracyEntry *row = RowAt(quantity, resolution);
    if (row != nullptr)
        return row;
    const QuantityFacts *facts = QuantityFactsOf(quantity);
    if (facts == nullptr || !facts->apexOnly)
        return nullptr;
    // The same range at the same resolution: the quantity without the Apex.
    for (const QuantityFacts &other : QUANTITIES) {
        // QUANTITY_0_5V_APEX at 17 has no row, so range code 103 leads to the row of
        // QUANTITY_0_5V.
        if (other.kind == QUANTITY_INPUT_RANGE && !other.apexOnly && other.rangeCode == facts->rangeCode)
            return RowAt(other.quantity, resolution);
    }
    return nullptr;
}

// Needs a row, so check AccuracyFor for nullptr first. On -5 V to +5 V at 17, -4 V gives 0.0001 ×
// 4 + 0.0005 = 0.0009 V.
double LimitOfError(const AccuracyEntry *entry, double reading) { return entry->fraction * fabs(reading) + entry->fixed; }
