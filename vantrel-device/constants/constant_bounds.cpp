/*
 * Works out the range a calibration constant can lie in and finds changed constants outside it.
 * CalibrationBounds looks up which quantity owns a slot and takes the range from that quantity's
 * facts; ListBeyondCalibration runs it over a whole table. Bounds are filled only when it returns
 * true, so its result must be checked before they are used.
 */
#include "vantrel-device/constants/constant_bounds.h"

#include <stdio.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/constants/table_compare.h"

namespace {

// How far from nominal a slope may be: a factor, either way.
const double SLOPE_FACTOR = 2.0;

// The slope of an option: its nominal value and unit.
void SlopeOf(const QuantityFacts *entry, double *nominal, const char **unit) {
    // An input range spanning 10 V gives 10 / 131072, about 7.6294e-05 V per count, which
    // CalibrationBounds widens to 3.8147e-05 to 0.00015259.
    if (entry->kind == QUANTITY_INPUT_RANGE) {
        *nominal = entry->spanVolts / COUNTS_OVER_SPAN;  // resolution 18 divides its counts by 256 first
        *unit = "V per count";
    } else if (entry->kind == QUANTITY_OUTPUT) {
        *nominal = DAC_CODE_SPAN / DAC_FULL_SCALE_V;
        *unit = "codes per volt";
    } else {
        *nominal = NOMINAL_KELVIN_PER_COUNT;
        *unit = "K per count";
    }
}

}  // namespace

bool CalibrationBounds(int32_t slot, double edition, ConstantBounds *bounds) {
    SlotOwner owner;
    if (!FindSlotOwner(slot, &owner) || !QuantityOnEdition(owner.quantity, edition))
        return false;
    const QuantityFacts *entry = QuantityFactsOf(owner.quantity);
    if (owner.isSlope) {
        double nominal = 0.0;
        SlopeOf(entry, &nominal, &bounds->unit);
        // Low stays below high only while the nominal slope is positive; a negative one would turn
        // the bounds round and no value would fit.
        bounds->low = nominal / SLOPE_FACTOR;
        bounds->high = nominal * SLOPE_FACTOR;
    } else if (entry->kind == QUANTITY_INPUT_RANGE) {
        bounds->low = -entry->spanVolts;
        bounds->high = entry->spanVolts;
        bounds->unit = "V";
    } else {
        bounds->low = -DAC_CODE_SPAN;
        bounds->high = DAC_CODE_SPAN;
        bounds->unit = "codes";
    }
    return true;
}

// Both ends count as inside. A NaN fails both comparisons; asking instead whether value is below
// low or above high would let it through.
bool WithinBounds(const ConstantBounds *bounds, double value) { return value >= bounds->low && value <= bounds->high; }

void DescribeBounds(const ConstantBounds *bounds, char *text, size_t size) {
    snprintf(text, size, "beyond what any calibration gives (%.5g to %.5g %s)", bounds->low, bounds->high, bounds->unit);
}

int32_t ListBeyondCalibration(const ConstantsTable *before, const ConstantsTable *after, double edition, bool print) {
    int32_t count = 0;
    for (int32_t slot = 0; slot < CAL_CONSTANT_COUNT; slot++) {
        ConstantBounds bounds;
        double value = after->constants[slot];
        // The order matters: bounds hold nothing until CalibrationBounds succeeds. An unchanged
        // slot is passed over even when its value is out of range.
        if (SameBits(before->constants[slot], value) || !CalibrationBounds(slot, edition, &bounds) ||
            WithinBounds(&bounds, value))
            continue;
        count++;
        if (!print)
            continue;
        char name[64];
        DescribeSlot(slot, name, sizeof name);
        printf("  slot %d (%s): file %.17g, where a calibration gives %.5g to %.5g %s\n", (int)slot, name, value,
               bounds.low, bounds.high, bounds.unit);
    }
    return count;
}
