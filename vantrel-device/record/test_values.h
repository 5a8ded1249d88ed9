// What verify's test asks for: the voltages DAC0 and DAC1 are set to
// (VERIFY_VOLTS, device_facts.h), and so each point's test value. A record of format 4 states each point's
// test value beside the value actually set or read; history matches the
// points of a quantity across records by it. Records of formats 1 to 3
// state none: their points are matched to the nearest test value of that
// table, the one every format so far has tested (a change to the table
// would take a format of its own, and a table for each).
#ifndef VANTREL_DEVICE_RECORD_TEST_VALUES_H
#define VANTREL_DEVICE_RECORD_TEST_VALUES_H

#include <stdint.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/record/record_model.h"

static_assert(VERIFY_VOLT_COUNT + 1 <= RECORD_POINT_LIMIT, "a range's points and its zero fit in a record");

// The option's test values in increasing order, as its points hold them:
// an input range's zero reference (0 V) and each of VERIFY_VOLTS below its
// top; all of them for DAC0 and DAC1; none for the temperature sensor,
// whose one point is taken wherever the room is.
int32_t TestValues(int32_t option, double values[RECORD_POINT_LIMIT]);

// The option's test value nearest to value, when value lies within half
// the distance from it to the next test value on value's side (beyond
// either end, half the distance to the one inside it); false when none is
// that near, or the option has none.
bool NearestTestValue(int32_t option, double value, double *testValue);

#endif
