// The test values a record's points test, and how a point of a format that
// states none is matched to them: the nearest, within half the distance to
// the next (beyond an end, half the distance to the one inside it). Every
// expectation worked out by hand from the table 0.3, 0.45, 0.6, 1.2, 2.4,
// 3.6, 4.5 V, a hair either side of each boundary (exactly on one, the
// doubles' rounding decides).
#include <math.h>

#include <gtest/gtest.h>

#include "vantrel-device/record/test_values.h"

namespace {

TEST(TestValues, EachQuantityTestsItsOwn) {
    double values[RECORD_POINT_LIMIT];
    // 0V to +0.625V: its zero reference and the three voltages below its top.
    ASSERT_EQ(TestValues(7, values), 4);
    EXPECT_EQ(values[0], 0.0);
    EXPECT_EQ(values[3], 0.6);
    // -5V to +5V reaches 4.5 V; DAC0 and DAC1 have no zero reference.
    ASSERT_EQ(TestValues(1, values), 8);
    EXPECT_EQ(values[7], 4.5);
    ASSERT_EQ(TestValues(9, values), 7);
    EXPECT_EQ(values[0], 0.3);
    // The sensor's one point tests none.
    EXPECT_EQ(TestValues(10, values), 0);
}

TEST(TestValues, APointIsTakenAtTheNearestWithinHalfTheDistanceToTheNext) {
    struct Case {
        int32_t option;
        double value;
        bool matched;
        double testValue;
    };
    const Case cases[] = {
        {8, 0.30009277, true, 0.3},  // DAC0's nearest code above 0.3 V
        {8, 0.2999, true, 0.3},
        {8, 0.2251, true, 0.3},   // below the lowest: within half of 0.45 - 0.3 below it
        {8, 0.2249, false, 0.0},  // ... and beyond that
        {8, 0.3749, true, 0.3},   // just below midway to 0.45
        {8, 0.3751, true, 0.45},
        {8, 1.0, true, 1.2},  // nearer 1.2 than 0.6
        {8, 4.9499, true, 4.5},  // above the highest: within half of 4.5 - 3.6
        {8, 4.9501, false, 0.0},
        {3, 0.0, true, 0.0},  // the zero reference
        {3, 0.1499, true, 0.0},
        {3, 0.1501, true, 0.3},
        {7, 0.6749, true, 0.6},  // 0V to +0.625V's highest is 0.6
        {7, 0.6751, false, 0.0},
        {7, 1.2, false, 0.0},
        {10, 24.5, false, 0.0},  // the sensor has no test value
        {8, NAN, false, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << c.option << " at " << c.value);
        double testValue = -1.0;
        EXPECT_EQ(NearestTestValue(c.option, c.value, &testValue), c.matched);
        if (c.matched)
            EXPECT_EQ(testValue, c.testValue);
    }
}

}  // namespace
