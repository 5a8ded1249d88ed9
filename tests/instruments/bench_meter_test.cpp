#include <math.h>
#include <string.h>

#include <gtest/gtest.h>

#include "instruments/bench_meter.h"

// How both programs judge what the meter and the thermometer give, against
// figures worked out by hand.

namespace {

struct ResolutionCase {
    double taken;
    int result;
    int32_t code;
};

// The bench needs 10 µV or finer on the 10 V range (a 5 1/2-digit meter's);
// 1.0E-05 as a meter writes it may come a rounding above.
const ResolutionCase RESOLUTIONS[] = {
    {1e-6, 0, INSTRUMENT_OK},
    {1e-7, 0, INSTRUMENT_OK},
    {1e-5, 0, INSTRUMENT_OK},
    {1.000000001e-5, 0, INSTRUMENT_OK},
    {1.1e-5, -1, INSTRUMENT_ERR_TOO_COARSE},
    {1e-4, -1, INSTRUMENT_ERR_TOO_COARSE},
    {1.0, -1, INSTRUMENT_ERR_TOO_COARSE},
    {0.0, -1, INSTRUMENT_ERR_GARBLED},
    {-1e-6, -1, INSTRUMENT_ERR_GARBLED},
    {INFINITY, -1, INSTRUMENT_ERR_GARBLED},
    {NAN, -1, INSTRUMENT_ERR_GARBLED},
};

TEST(BenchMeter, AResolutionCoarserThanAFiveAndAHalfDigitMetersIsRefused) {
    for (const ResolutionCase &c : RESOLUTIONS) {
        SCOPED_TRACE(c.taken);
        InstrumentFault fault = {};
        EXPECT_EQ(CheckMeterResolution(c.taken, &fault), c.result);
        if (c.result != 0)
            EXPECT_EQ(fault.code, c.code);
    }
    InstrumentFault fault = {};
    ASSERT_EQ(CheckMeterResolution(1.0, &fault), -1);
    EXPECT_STREQ(fault.detail, "VOLT:DC:RES? gave 1 V; the bench needs 1e-05 V or finer on the 10 V range, a 5 1/2-digit "
                               "meter's");
}

TEST(BenchMeter, ARoomIsMinusTenToSixtyDegrees) {
    const double inside[] = {-10.0, 0.0, 25.0, 60.0};
    const double outside[] = {-10.001, 60.001, 77.0, 298.15, 1e36, -273.15, NAN};
    for (double celsius : inside) {
        InstrumentFault fault = {};
        EXPECT_EQ(CheckRoomTemperature(celsius, &fault), 0) << celsius;
    }
    for (double celsius : outside) {
        InstrumentFault fault = {};
        EXPECT_EQ(CheckRoomTemperature(celsius, &fault), -1) << celsius;
        EXPECT_EQ(fault.code, INSTRUMENT_ERR_IMPLAUSIBLE) << celsius;
    }
    InstrumentFault fault = {};
    ASSERT_EQ(CheckRoomTemperature(1e36, &fault), -1);
    EXPECT_STREQ(fault.detail, "1e+36 degrees C, outside the -10 to 60 degrees C of a room");
}

TEST(BenchMeter, ReadingsSummedUpAsTheBudgetTakesThem) {
    // 1, 2, 3, 4: mean 2.5, squares 2.25 + 0.25 + 0.25 + 2.25 = 5, over 3:
    // s = sqrt(5/3) = 1.2910; Type A s/2 = 0.6455. One reading: no spread.
    const double four[] = {1.0, 2.0, 3.0, 4.0};
    ReadingSummary summary;
    SummariseReadings(four, 4, &summary);
    EXPECT_EQ(summary.count, 4);
    EXPECT_EQ(summary.mean, 2.5);
    EXPECT_NEAR(summary.spread, 1.29099, 1e-5);
    EXPECT_NEAR(summary.typeA, 0.645497, 1e-6);
    const double one[] = {4.5};
    SummariseReadings(one, 1, &summary);
    EXPECT_EQ(summary.mean, 4.5);
    EXPECT_EQ(summary.spread, 0.0);
    EXPECT_EQ(summary.typeA, 0.0);
}

}  // namespace
