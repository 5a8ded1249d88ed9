#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>

#include "tests/instruments/fake_scpi_server.h"
#include "tests/instruments/link_helpers.h"
#include "vantrel-device/record/budget.h"
#include "vantrel-device/verification/verify_instruments.h"

// verify's reference meter read from a scripted instrument: what a point's
// budget takes from its readings, worked out by hand.

namespace {

// Five readings at 4.500000 V and five at 4.500010 V: the mean is
// 4.500005 V, each reading 5 µV from it, so the sample standard deviation
// (n - 1) is sqrt(10 × 25 / 9) µV = 5.270 µV, and the mean's Type A term
// that over sqrt(10), 5/3 µV = 1.667 µV. Dividing by n instead would give
// 5.000 µV and 1.581 µV.
const char TEN_READINGS[] =
    "+4.50000000E+00,+4.50000000E+00,+4.50000000E+00,+4.50000000E+00,+4.50000000E+00,"
    "+4.50001000E+00,+4.50001000E+00,+4.50001000E+00,+4.50001000E+00,+4.50001000E+00";

TEST(VerifyInstruments, ASpreadIsTheSampleDeviationOfTheMetersReadings) {
    StartTestSockets();
    FakeScpiServer server({Quiet("SAMP:COUN 10"), NoError(), Answer("READ?", TEN_READINGS), NoError()});
    ASSERT_TRUE(server.listening());
    // A meter already opened and set up at 1 µV, as verify leaves it
    // before its first voltage.
    static ReferenceInstruments instruments;
    memset(&instruments, 0, sizeof instruments);
    BenchConnection *meter = &instruments.connections[BENCH_METER];
    instruments.has[BENCH_METER] = true;
    instruments.of[BENCH_METER] = meter;
    OpenAt(server.address(), &meter->link);
    meter->open = true;
    meter->setUpFor = BENCH_METER;
    meter->resolution = 1e-6;
    ReferenceReading reading = {};
    ASSERT_EQ(ReadMeterAt(&instruments, 4.5, &reading), 0);
    CloseReferenceInstruments(&instruments);
    server.WaitForEnd();
    EXPECT_EQ(server.received(), server.expected());
    EXPECT_EQ(reading.count, 10);
    EXPECT_NEAR(reading.value, 4.500005, 1e-12);
    EXPECT_NEAR(reading.spread, 5.270e-6, 0.0005e-6);
    EXPECT_EQ(reading.resolution, 1e-6);

    // The budget's Type A term of the reference from those readings.
    PointBudget budget = {};
    budget.referenceReadings = reading.count;
    budget.referenceSpread = reading.spread;
    budget.referenceResolution = reading.resolution;
    budget.reference.source = REFERENCE_METER;
    EvaluateBudget(&budget);
    const BudgetComponent *typeA = nullptr;
    for (int32_t i = 0; i < budget.componentCount; i++) {
        if (strcmp(budget.components[i].source, "meter, its readings") == 0)
            typeA = &budget.components[i];
    }
    ASSERT_NE(typeA, nullptr);
    EXPECT_EQ(typeA->distribution, DISTRIBUTION_NORMAL);
    EXPECT_NEAR(typeA->standardUncertainty, 1.667e-6, 0.0005e-6);
}

}  // namespace
