#include <math.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instruments/bench_instruments.h"
#include "tests/instruments/fake_scpi_server.h"
#include "tests/instruments/link_helpers.h"

// The bench-instrument layer both programs read through: how it judges
// what the meter and the thermometer give, against figures worked out by
// hand, and a connection taken through its steps against a scripted
// instrument.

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

TEST(BenchInstruments, AResolutionCoarserThanAFiveAndAHalfDigitMetersIsRefused) {
    for (const ResolutionCase &c : RESOLUTIONS) {
        SCOPED_TRACE(c.taken);
        InstrumentFault fault = {};
        EXPECT_EQ(CheckBenchResolution(BENCH_METER, c.taken, &fault), c.result);
        if (c.result != 0)
            EXPECT_EQ(fault.code, c.code);
    }
    InstrumentFault fault = {};
    ASSERT_EQ(CheckBenchResolution(BENCH_METER, 1.0, &fault), -1);
    EXPECT_STREQ(fault.detail, "VOLT:DC:RES? gave 1 V; the bench needs 1e-05 V or finer on the 10 V range, a 5 1/2-digit "
                               "meter's");
}

TEST(BenchInstruments, ARoomIsMinusTenToSixtyDegrees) {
    const double inside[] = {-10.0, 0.0, 25.0, 60.0};
    const double outside[] = {-10.001, 60.001, 77.0, 298.15, 1e36, -273.15, NAN};
    for (double celsius : inside) {
        InstrumentFault fault = {};
        EXPECT_EQ(CheckBenchPlausible(BENCH_THERMOMETER, celsius, &fault), 0) << celsius;
    }
    for (double celsius : outside) {
        InstrumentFault fault = {};
        EXPECT_EQ(CheckBenchPlausible(BENCH_THERMOMETER, celsius, &fault), -1) << celsius;
        EXPECT_EQ(fault.code, INSTRUMENT_ERR_IMPLAUSIBLE) << celsius;
    }
    InstrumentFault fault = {};
    ASSERT_EQ(CheckBenchPlausible(BENCH_THERMOMETER, 1e36, &fault), -1);
    EXPECT_STREQ(fault.detail, "1e+36 degrees C, outside the -10 to 60 degrees C of a room");
}

TEST(BenchInstruments, ReadingsSummedUpAsTheBudgetTakesThem) {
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

namespace {

// The connection opened to text within the short timeouts: what the open gave.
int OpenBench(const std::string &text, BenchConnection *connection, BenchStep *step, InstrumentFault *fault) {
    InstrumentAddress address;
    EXPECT_EQ(ParseInstrumentAddress(text.c_str(), &address, fault), 0) << text;
    InstrumentTimeouts timeouts = ShortTimeouts();
    return OpenBenchConnectionWithin(connection, &address, &timeouts, step, fault);
}

// One connection serving the meter and the thermometer, as when one
// instrument is both: set up for DC volts, read, asked a temperature (which
// takes a meter off DC volts), and set up again before the next reading.
TEST(BenchInstruments, ASharedConnectionIsSetUpAgainAfterATemperature) {
    StartTestSockets();
    const std::vector<FakeStep> setUp = {Quiet("CONF:VOLT:DC 10,1e-06"), NoError(),
                                         Answer("VOLT:DC:RES?", "+1.00000000E-06"), NoError()};
    std::vector<FakeStep> script = {Answer("*IDN?", "Testlab,BM-17,SN0042,1.0"), NoError(), Quiet("*CLS"), NoError()};
    script.insert(script.end(), setUp.begin(), setUp.end());
    script.insert(script.end(), {Quiet("SAMP:COUN 2"), NoError(), Answer("READ?", "+1.0,+3.0"), NoError(),
                                 Quiet("UNIT:TEMP C"), Answer("MEAS:TEMP?", "+2.50000000E+01"), NoError()});
    script.insert(script.end(), setUp.begin(), setUp.end());
    script.insert(script.end(), {Quiet("SAMP:COUN 1"), NoError(), Answer("READ?", "+2.0"), NoError()});
    FakeScpiServer server(script);
    ASSERT_TRUE(server.listening());
    InstrumentFault fault{};
    BenchConnection connection;
    BenchStep step = BENCH_STEP_READ;
    ASSERT_EQ(OpenBench(server.address(), &connection, &step, &fault), 0) << fault.detail;
    EXPECT_STREQ(connection.identity.serial, "SN0042");
    // 1 and 3: mean 2, s = sqrt(2), Type A s / sqrt(2) = 1; each meter
    // reading after its 100 ms of settling.
    ReadingSummary summary{};
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(ReadBenchKind(&connection, BENCH_METER, 2, &summary, &step, &fault), 0) << fault.detail;
    EXPECT_GE(MillisecondsSince(start), 100);
    EXPECT_EQ(connection.resolution, 1e-6);
    EXPECT_EQ(summary.mean, 2.0);
    EXPECT_NEAR(summary.spread, 1.414214, 1e-6);
    EXPECT_NEAR(summary.typeA, 1.0, 1e-12);
    ASSERT_EQ(ReadBenchKind(&connection, BENCH_THERMOMETER, 1, &summary, &step, &fault), 0) << fault.detail;
    EXPECT_EQ(summary.mean, 25.0);
    ASSERT_EQ(ReadBenchKind(&connection, BENCH_METER, 1, &summary, &step, &fault), 0) << fault.detail;
    EXPECT_EQ(summary.mean, 2.0);
    CloseBenchConnection(&connection);
    server.WaitForEnd();
    EXPECT_EQ(server.received(), server.expected());
}

TEST(BenchInstruments, AFailedOpenNamesItsStepAndLeavesNothingOpen) {
    StartTestSockets();
    struct Case {
        std::vector<FakeStep> script;
        BenchStep step;
        int32_t code;
    };
    const Case cases[] = {
        {{Answer("*IDN?", "BM-17")}, BENCH_STEP_IDENTIFY, INSTRUMENT_ERR_GARBLED},
        {{Answer("*IDN?", "Testlab,BM-17,SN0042,1.0"), NoError(), Quiet("*CLS"),
          Answer("SYST:ERR?", "-300,\"Device-specific error\""), NoError()},
         BENCH_STEP_CLEAR, INSTRUMENT_ERR_QUEUE},
    };
    for (const Case &c : cases) {
        FakeScpiServer server(c.script);
        ASSERT_TRUE(server.listening());
        InstrumentFault fault{};
        BenchConnection connection;
        BenchStep step = BENCH_STEP_READ;
        EXPECT_EQ(OpenBench(server.address(), &connection, &step, &fault), -1);
        EXPECT_EQ(step, c.step);
        EXPECT_EQ(fault.code, c.code);
        EXPECT_FALSE(connection.open);
        EXPECT_FALSE(connection.link.open);
    }
    InstrumentFault fault{};
    BenchConnection connection;
    BenchStep step = BENCH_STEP_READ;
    EXPECT_EQ(OpenBench("tcp:127.0.0.1:" + std::to_string(ClosedPort()), &connection, &step, &fault), -1);
    EXPECT_EQ(step, BENCH_STEP_CONNECT);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_CONNECT);
}

}  // namespace
