// What a calibration can put in a slot: a drifted device, ten times over,
// is inside; a damaged or hand-made constant is not. Nominal values worked
// out by hand: an input's slope its span over 2^17 counts, an output's
// 4096 codes over 4.86 V, the sensor's 0.01 K per count.
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <gtest/gtest.h>

#include "vantrel-device/constants/constant_bounds.h"

namespace {

const double PM5_SLOPE = 10.0 / 131072.0;  // slot 16, V per count
const double DAC_SLOPE = 4096.0 / 4.86;    // slot 32, codes per volt

TEST(CalibrationBounds, ADriftedDeviceIsInsideAndNoCalibrationOutside) {
    struct Case {
        int32_t slot;
        double value;
        bool within;
    };
    const Case cases[] = {
        {16, PM5_SLOPE, true},
        {16, PM5_SLOPE * 1.0015, true},  // a factory device's drift, 0.15 % of gain
        {16, PM5_SLOPE * 0.985, true},   // ten times that
        {16, PM5_SLOPE * 2.0, true},     // a range that reads twice its span: the edge
        {16, PM5_SLOPE * 0.5, true},
        {16, PM5_SLOPE * 2.0001, false},
        {16, PM5_SLOPE * 0.4999, false},
        {16, 2e300, false},
        {16, -PM5_SLOPE, false},
        {16, 0.0, false},
        {16, NAN, false},
        {17, -5.0006339274460077, true},  // the bipolar range's offset, counted from mid-scale
        {17, 10.0, true},
        {17, -10.0, true},
        {17, 10.001, false},
        {1, 3.5636967252098382, true},  // a spoiled 0 V to +5 V offset, inside its 5 V span
        {1, 5.001, false},
        {6, 0.625 / 131072.0 * 1.9, true},  // 0 V to +0.625 V slope
        {6, 5.0 / 131072.0, false},       // the 0 V to +5 V range's slope there: eight times it
        {32, DAC_SLOPE, true},
        {32, DAC_SLOPE * 1.008, true},  // an output's drift, 0.8 % of gain
        {32, 12.5, false},
        {32, 1700.0, false},
        {33, -140.0, true},
        {33, 4096.0, true},
        {33, -4097.0, false},
        {36, 0.01, true},
        {36, 0.0100065, true},
        {36, 0.03, false},
        {36, 0.004, false},
    };
    for (const Case &c : cases) {
        ConstantBounds bounds;
        ASSERT_TRUE(CalibrationBounds(c.slot, 0.0, &bounds)) << c.slot;
        EXPECT_EQ(WithinBounds(&bounds, c.value), c.within) << "slot " << c.slot << " " << c.value;
    }
}

TEST(CalibrationBounds, OnlyTheSlotsOfTheEditionsOptionsHaveBounds) {
    ConstantBounds bounds;
    EXPECT_FALSE(CalibrationBounds(64, 0.0, &bounds));  // the Apex's own range on a standard Vantrel
    EXPECT_FALSE(CalibrationBounds(100, 1.0, &bounds));
    EXPECT_FALSE(CalibrationBounds(8, 1.0, &bounds));
    for (double edition : {1.0, 2.0}) {
        ASSERT_TRUE(CalibrationBounds(64, edition, &bounds));
        EXPECT_EQ(bounds.low, PM5_SLOPE / 2);
        EXPECT_EQ(bounds.high, PM5_SLOPE * 2);
        EXPECT_STREQ(bounds.unit, "V per count");
        ASSERT_TRUE(CalibrationBounds(49, edition, &bounds));
        EXPECT_EQ(bounds.high, 5.0);
    }
    char text[120];
    ASSERT_TRUE(CalibrationBounds(33, 0.0, &bounds));
    DescribeBounds(&bounds, text, sizeof text);
    EXPECT_STREQ(text, "beyond what any calibration gives (-4096 to 4096 codes)");
}

TEST(CalibrationBounds, ARestoreCountsOnlyTheConstantsItChanges) {
    static ConstantsTable before;
    static ConstantsTable after;
    memset(&before, 0, sizeof before);
    before.constants[16] = PM5_SLOPE;
    before.constants[17] = 0.0;
    after = before;
    after.constants[16] = 2e300;
    after.constants[17] = 20.0;
    after.constants[64] = 0.0;    // not the edition's
    after.constants[100] = 1e300; // no option's
    EXPECT_EQ(ListBeyondCalibration(&before, &after, 0.0, false), 2);
    before.constants[16] = 2e300;  // already there: the restore does not write it anew
    EXPECT_EQ(ListBeyondCalibration(&before, &after, 0.0, false), 1);
    // A restore that changes nothing writes nothing anew, however far off.
    EXPECT_EQ(ListBeyondCalibration(&after, &after, 0.0, false), 0);
}

}  // namespace
