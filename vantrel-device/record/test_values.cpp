/*
 * Lists the voltages at which a quantity is tested and matches a measured value to one of them.
 * NearestTestValue works on the list TestValues builds, and relies on it ascending.
 */
#include "vantrel-device/record/test_values.h"

#include <math.h>

#include "device_facts/device_facts.h"

int32_t TestValues(int32_t option, double values[RECORD_POINT_LIMIT]) {
    const QuantityFacts *facts = QuantityFactsOf(option);
    if (facts == nullptr || facts->kind == QUANTITY_SENSOR)
        return 0;
    int32_t count = 0;
    bool input = facts->kind == QUANTITY_INPUT_RANGE;
    // Inputs are tested at zero as well, placed first; outputs get the listed voltages alone.
    if (input)
        values[count++] = 0.0;
    for (int32_t i = 0; i < VERIFY_VOLT_COUNT; i++) {
        if (!input || RangeCovers(facts->quantity, VERIFY_VOLTS[i]))
            values[count++] = VERIFY_VOLTS[i];
    }
    return count;
}

bool NearestTestValue(int32_t option, double value, double *testValue) {
    double values[RECORD_POINT_LIMIT];
    int32_t count = TestValues(option, values);
    if (count == 0 || !isfinite(value))
        return false;
    int32_t nearest = 0;
    for (int32_t i = 1; i < count; i++) {
        if (fabs(value - values[i]) < fabs(value - values[nearest]))
            nearest = i;
    }
    if (count == 1) {
        *testValue = values[0];
        return value == values[0];
    }
    // The neighbour on value's side, or beyond an end the one inside it.
    int32_t neighbour = value < values[nearest] ? nearest - 1 : nearest + 1;
    if (neighbour < 0)
        neighbour = 1;
    if (neighbour >= count)
        neighbour = count - 2;
    // Between two test values this holds for the nearest, so it limits values beyond the ends:
    // with an end of 5 and 1 inside it, 7 is accepted and 7.1 is not.
    if (!(fabs(value - values[nearest]) <= fabs(values[neighbour] - values[nearest]) / 2.0))
        return false;
    *testValue = values[nearest];
    return true;
}
