// What verify's test asks for: the voltages DAC0 and DAC1 are set to, and
// so each point's test value. A record of format 4 states each point's
// test value beside the value actually set or read; history matches the
// points of a quantity across records by it. Records of formats 1 to 3
// state none: their points are matched to the nearest test value of this
// table, the one every format so far has tested (a change to the table
// would take a format of its own, and a table for each).
#ifndef VANTREL_DEVICE_RECORD_TEST_VALUES_H
#define VANTREL_DEVICE_RECORD_TEST_VALUES_H

#include <stdint.h>

#include "vantrel-device/record/record_model.h"

// The voltages DAC0 is set to: one typed meter reading at each serves
// DAC0 and every input range that covers it. The lowest stays where a
// healthy but drifted output (up to 25 mV and 0.8 % off) is within 10 % of
// it, so that the far-off question asks only about slips; the three lowest
// give the 0 V to +0.625 V range three points, and 4.5 V is as high as any
// output reaches through its constants.
const double VERIFY_VOLTS[] = {0.3, 0.45, 0.6, 1.2, 2.4, 3.6, 4.5};
enum { VERIFY_VOLT_COUNT = sizeof VERIFY_VOLTS / sizeof VERIFY_VOLTS[0] };
static_assert(VERIFY_VOLT_COUNT + 1 <= RECORD_POINT_LIMIT, "a range's points and its zero fit in a record");

// True when the input range of the option reaches volts.
bool RangeCovers(int32_t option, double volts);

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
