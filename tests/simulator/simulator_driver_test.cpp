// The simulated Vantrel through the seven driver operations, as the
// program sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#  include <fcntl.h>
#  include <poll.h>
#  include <stdlib.h>
#  include <unistd.h>
#endif

#include "device_facts/device_facts.h"
#include "driver/morvaneio.h"
#include "simulator/sim_settings.h"
#include "simulator/vantrel_sim_control.h"
#include "tests/support/simulator_fixture.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

using testsupport::DriverErrorText;
using testsupport::FileText;

// Shared helpers for the tests below. Configure can use ASSERT because it returns nothing; a
// failure there ends only Configure, and the calling test goes on. Read and Config return a value,
// so they can only use EXPECT, and they hand back -12345 if a failed call wrote nothing, which no
// expectation here accepts.
class SimulatedVantrel : public testsupport::SimulatorTest {
protected:
    // Resolution, range of AIN0/AIN1 and the zero reference, DAC output
    // enabled, raw modes as asked; then runs the queue.
    void Configure(DeviceHandle handle, double resolution, double range, bool rawInputs, bool rawOutputs) {
        // AddRequest only queues; the settings reach the device at the GoOne that ends Configure.
        // GoOne runs the requests in this order and stops at the first that fails, so its one
        // result answers for them all.
        ASSERT_EQ(AddRequest(handle, REQ_CONFIG_PUT, CFG_AIN_RESOLUTION, resolution, 0, 0), MORVANE_NOERROR);
        // A range can only be set through the queue: the same request sent with ePut is refused as
        // invalid, see RefusesRequestsItDoesNotKnow.
        for (int32_t channel : {CH_AIN0, CH_AIN1, CH_ZERO_REF})
            ASSERT_EQ(AddRequest(handle, REQ_AIN_RANGE_SET, channel, range, 0, 0), MORVANE_NOERROR);
        // Setting a disabled output is refused with MORVANE_ERR_INVALID_CHANNEL, so both are
        // enabled here before a test sets one with ePut.
        for (int32_t output : {0, 1})
            ASSERT_EQ(AddRequest(handle, REQ_DAC_ENABLE, output, 1, 0, 0), MORVANE_NOERROR);
        ASSERT_EQ(AddRequest(handle, REQ_CONFIG_PUT, CFG_AIN_RAW, rawInputs ? 1 : 0, 0, 0), MORVANE_NOERROR);
        ASSERT_EQ(AddRequest(handle, REQ_CONFIG_PUT, CFG_DAC_RAW, rawOutputs ? 1 : 0, 0, 0), MORVANE_NOERROR);
        ASSERT_EQ(GoOne(handle), MORVANE_NOERROR);
    }

    double Read(DeviceHandle handle, int32_t channel) {
        double value = -12345.0;
        EXPECT_EQ(eGet(handle, REQ_AIN_READ, channel, &value, 0), MORVANE_NOERROR);
        return value;
    }

    double Config(DeviceHandle handle, int32_t item) {
        double value = -12345.0;
        EXPECT_EQ(eGet(handle, REQ_CONFIG_GET, item, &value, 0), MORVANE_NOERROR);
        return value;
    }
};

// On the ideal profile, an output code c gives c * 4.86 / 4096 V, which
// reads as V * 2^17 / span counts (256 times that at resolution 18). The
// codes below put each range at 2.43 / 5 of 4.86 V's share of its span.
struct IdealReading {
    // One setting of range, resolution and output code with what must come back: volts once raw
    // mode is off, raw counts while it is on. Code 2048 gives 2048 x 4.86 / 4096 = 2.43 V; on 0 to
    // 5 V that is 2.43 x 131072 / 5 = 63700.992 counts, and x 256 = 16307453.952 at resolution 18.
    double range;
    double resolution;
    double code;
    double volts;
    double raw;
};

TEST_F(SimulatedVantrel, IdealReadingsAreExact) {
    // The code halves whenever the span halves, so the unipolar ranges share one count: 512 gives
    // 0.6075 V, and 0.6075 / 1.25 is again 0.486 of the span. The range from -5 to +5 V spans 10
    // V, so the same 2.43 V gives half the counts, 31850.496.
    const IdealReading cases[] = {
        {RANGE_0_5V, 17, 2048, 2.43, 63700.992},      {RANGE_0_5V, 18, 2048, 2.43, 16307453.952},
        {RANGE_PM_5V, 17, 2048, 2.43, 31850.496},     {RANGE_PM_5V, 18, 2048, 2.43, 8153726.976},
        {RANGE_0_2V5, 17, 1024, 1.215, 63700.992},    {RANGE_0_1V25, 17, 512, 0.6075, 63700.992},
        {RANGE_0_0V625, 17, 256, 0.30375, 63700.992}, {RANGE_0_2V5, 18, 1024, 1.215, 16307453.952},
    };
    Use("VANTREL_SIM_PROFILE", "ideal");
    // Only edition 1 accepts resolution 18; with another edition the cases at 18 would already
    // fail in Configure.
    Use("VANTREL_SIM_EDITION", "1");
    for (const IdealReading &c : cases) {
        SCOPED_TRACE(testing::Message() << "range " << c.range << " resolution " << c.resolution);
        DeviceHandle handle = Open();
        Configure(handle, c.resolution, c.range, true, true);
        ASSERT_EQ(ePut(handle, REQ_DAC_SET, 0, c.code, 0), MORVANE_NOERROR);
        ASSERT_EQ(ePut(handle, REQ_DAC_SET, 1, c.code, 0), MORVANE_NOERROR);
        // The expected counts are products rounded in floating point, so a few units in the last
        // place are allowed. The zero reference has no such rounding and no noise on this profile,
        // and must be exactly 0.
        EXPECT_DOUBLE_EQ(Read(handle, CH_AIN0), c.raw);
        EXPECT_DOUBLE_EQ(Read(handle, CH_AIN1), c.raw);
        EXPECT_EQ(Read(handle, CH_ZERO_REF), 0.0);

        // Through the stored constants: volts in, volts out.
        ASSERT_EQ(ePut(handle, REQ_CONFIG_PUT, CFG_AIN_RAW, 0, 0), MORVANE_NOERROR);
        // Changing the raw modes does not move the outputs: the next reading still finds the
        // voltage that c.code set, now converted to volts.
        ASSERT_EQ(ePut(handle, REQ_CONFIG_PUT, CFG_DAC_RAW, 0, 0), MORVANE_NOERROR);
        EXPECT_DOUBLE_EQ(Read(handle, CH_AIN0), c.volts);
        EXPECT_EQ(Read(handle, CH_ZERO_REF), 0.0);
        // With raw output mode off, 1.0 means volts and no longer a code. In the 0.625 V case this
        // lies above the nominal span, about 209715 counts against 131072, so the test also counts
        // on the ideal reading not being cut off at the span.
        ASSERT_EQ(ePut(handle, REQ_DAC_SET, 0, 1.0, 0), MORVANE_NOERROR);
        EXPECT_DOUBLE_EQ(Read(handle, CH_AIN0), 1.0);
    }
}

TEST_F(SimulatedVantrel, IdealTemperatureAndConstants) {
    Use("VANTREL_SIM_PROFILE", "ideal");
    DeviceHandle handle = Open();
    Configure(handle, 17, RANGE_0_5V, true, true);
    // 25 degrees C is 298.15 K, and at 0.01 K a count that is 29815 counts. The reading after raw
    // mode is turned off is the same count times the stored 0.01.
    EXPECT_DOUBLE_EQ(Read(handle, CH_TEMP_SENSOR), 29815.0);
    ASSERT_EQ(ePut(handle, REQ_CONFIG_PUT, CFG_AIN_RAW, 0, 0), MORVANE_NOERROR);
    EXPECT_DOUBLE_EQ(Read(handle, CH_TEMP_SENSOR), 298.15);

    // The braces set every slot to zero, so the comparison at the end also demands that the slots
    // not assigned here, all the odd ones among them, hold exactly 0.
    vsim::CalTable expected{};
    // Input constants are volts per count at resolution 17: 63700.992 counts x 5 / 131072 = 2.43
    // V.
    expected[0] = expected[48] = 5.0 / 131072;
    expected[2] = 2.5 / 131072;
    expected[4] = 1.25 / 131072;
    expected[6] = 0.625 / 131072;
    expected[16] = expected[64] = 10.0 / 131072;
    // Output constants go the other way, codes per volt: about 842.8, so 1 V needs code 842.8 and
    // not a whole number.
    expected[32] = expected[34] = 4096 / 4.86;
    expected[36] = 0.01;
    EXPECT_EQ(ReadTable(handle), expected);
}

TEST_F(SimulatedVantrel, DeadTemperatureSensorReadsZero) {
    Use("VANTREL_SIM_DEAD_TEMP_SENSOR", "1");
    DeviceHandle handle = Open();
    EXPECT_EQ(Read(handle, CH_TEMP_SENSOR), 0.0);
    // The first reading was taken in the mode the device opens with, this one in raw mode: a dead
    // sensor must give 0 in both, not a count that the stored constant then turns into a
    // temperature.
    ASSERT_EQ(ePut(handle, REQ_CONFIG_PUT, CFG_AIN_RAW, 1, 0), MORVANE_NOERROR);
    EXPECT_EQ(Read(handle, CH_TEMP_SENSOR), 0.0);
}

// The rows of ResolutionEighteenOnlyOnAnApex further down, not of the jumper test that comes next.
// The edition is text because it is passed as a setting; the test turns it into a number to
// compare it with what the device reports.
struct ResolutionCase {
    const char *edition;
    double resolution;
    MorvaneError expected;
};

// An input follows its output only through its jumper; without it, it
// floats at a level of its own, the same whatever the output holds.
TEST_F(SimulatedVantrel, InputsFollowTheirOutputsOnlyThroughAFittedJumper) {
    // What a jumper setting connects; follows is indexed by the output's number, 0 for DAC0 with
    // AIN0 and 1 for DAC1 with AIN1.
    struct Fitted {
        const char *jumpers;
        bool follows[2];
    };
    const Fitted cases[] = {
        {"both", {true, true}}, {"dac0", {true, false}}, {"dac1", {false, true}}, {"none", {false, false}}};
    for (const char *profile : {"ideal", "factory"}) {
        for (const Fitted &c : cases) {
            SCOPED_TRACE(testing::Message() << profile << " " << c.jumpers);
            Use("VANTREL_SIM_PROFILE", profile);
            Use("VANTREL_SIM_JUMPERS", c.jumpers);
            DeviceHandle handle = Open();
            // Both raw modes are off, so the outputs are set and the inputs read in volts, and the
            // same limits can serve both profiles.
            Configure(handle, 17, RANGE_0_5V, false, false);
            for (int32_t output : {0, 1}) {
                int32_t input = output == 0 ? CH_AIN0 : CH_AIN1;
                ASSERT_EQ(ePut(handle, REQ_DAC_SET, output, 1.0, 0), MORVANE_NOERROR);
                double low = Read(handle, input);
                ASSERT_EQ(ePut(handle, REQ_DAC_SET, output, 4.0, 0), MORVANE_NOERROR);
                double high = Read(handle, input);
                // A step from 1 to 4 V must arrive as 3 V, with 0.1 V left for the factory
                // device's errors and noise. Without a jumper the input may move by less than 0.01
                // V over the same step, and its own level must lie within 0.05 V of zero.
                if (c.follows[output]) {
                    EXPECT_NEAR(high - low, 3.0, 0.1) << "output " << output;
                } else {
                    EXPECT_LT(std::fabs(high - low), 0.01) << "output " << output;
                    EXPECT_LT(std::fabs(low), 0.05) << "output " << output;
                }
            }
            EXPECT_LT(std::fabs(Read(handle, CH_ZERO_REF)), 0.01);
        }
    }
}

TEST_F(SimulatedVantrel, ResolutionEighteenOnlyOnAnApex) {
    // An unsupported resolution is refused and not rounded: 17.5 fails even on edition 1, which
    // takes both 17 and 18, and 16 fails there too.
    const ResolutionCase cases[] = {
        {"0", 17, MORVANE_NOERROR},
        {"0", 18, MORVANE_ERR_RESOLUTION_UNSUPPORTED},
        {"1", 18, MORVANE_NOERROR},
        {"2", 18, MORVANE_ERR_RESOLUTION_UNSUPPORTED},
        {"1", 16, MORVANE_ERR_RESOLUTION_UNSUPPORTED},
        {"1", 17.5, MORVANE_ERR_RESOLUTION_UNSUPPORTED},
    };
    for (const ResolutionCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "edition " << c.edition << " resolution " << c.resolution);
        Use("VANTREL_SIM_EDITION", c.edition);
        DeviceHandle handle = Open();
        EXPECT_EQ(Config(handle, CFG_APEX_EDITION), std::stod(c.edition));
        EXPECT_EQ(ePut(handle, REQ_CONFIG_PUT, CFG_AIN_RESOLUTION, c.resolution, 0), c.expected);
        // A refused resolution must leave the 17 the device opens with. The third case sets 18
        // successfully, so the fourth, with another edition, also shows that the 18 does not carry
        // over.
        EXPECT_EQ(Config(handle, CFG_AIN_RESOLUTION), c.expected == MORVANE_NOERROR ? c.resolution : 17.0);
    }
}

struct OpenCase {
    int32_t type;
    int32_t connection;
    const char *address;
    int32_t firstFound;
    MorvaneError expected;
};

TEST_F(SimulatedVantrel, OpensOnlyWhereTheDeviceAnswers) {
    // The two rows for USB address 1 differ only in firstFound, and both open; address 2 without
    // it finds nothing. The last two rows each have just one wrong field, so the error names that
    // field.
    const OpenCase cases[] = {
        {DEVICE_TYPE_VANTREL, CONN_USB, "1", 1, MORVANE_NOERROR},
        {DEVICE_TYPE_VANTREL, CONN_USB, "1", 0, MORVANE_NOERROR},
        {DEVICE_TYPE_VANTREL, CONN_USB, "2", 0, MORVANE_ERR_DEVICE_NOT_FOUND},
        {DEVICE_TYPE_VANTREL, CONN_ETHERNET, "192.0.2.7", 0, MORVANE_NOERROR},
        {DEVICE_TYPE_VANTREL, CONN_ETHERNET, "127.0.0.1", 0, MORVANE_ERR_DEVICE_NOT_FOUND},
        {DEVICE_TYPE_VANTREL, CONN_ETHERNET, nullptr, 0, MORVANE_ERR_DEVICE_NOT_FOUND},
        {8, CONN_USB, "1", 1, MORVANE_ERR_INVALID_DEVICE_TYPE},
        {DEVICE_TYPE_VANTREL, 3, "1", 1, MORVANE_ERR_INVALID_CONNECTION},
    };
    // This setting decides which Ethernet address answers. The loopback address is refused here,
    // while TraceLineFormat, which does not set it, opens the device there.
    Use("VANTREL_SIM_IP", "192.0.2.7");
    for (const OpenCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " connection " << c.connection << " address "
                                        << (c.address != nullptr ? c.address : "null"));
        // Each case starts with nothing opened, so the edition can be read below only if this
        // case's own OpenMorvane succeeded; after a refused one, whatever is in handle must be
        // invalid.
        VantrelSimReset();
        DeviceHandle handle = 0;
        EXPECT_EQ(OpenMorvane(c.type, c.connection, c.address, c.firstFound, &handle), c.expected);
        double edition = 0.0;
        EXPECT_EQ(eGet(handle, REQ_CONFIG_GET, CFG_APEX_EDITION, &edition, 0),
                  c.expected == MORVANE_NOERROR ? MORVANE_NOERROR : MORVANE_ERR_INVALID_HANDLE);
    }
}

TEST_F(SimulatedVantrel, AThousandOpensShareOneDevice) {
    DeviceHandle first = Open();
    for (int run = 0; run < 1000; run++) {
        // Zeroed in every run, so that a handle left from the run before cannot pass for one this
        // open returned.
        DeviceHandle handle = 0;
        ASSERT_EQ(OpenMorvane(DEVICE_TYPE_VANTREL, CONN_USB, "1", 1, &handle), MORVANE_NOERROR) << "run " << run;
        ASSERT_EQ(handle, first);
        // The raw mode alternates between 0 and 1, so each run has to change the shared device and
        // a value left from the previous run would be noticed.
        ASSERT_EQ(AddRequest(handle, REQ_CONFIG_PUT, CFG_AIN_RAW, run % 2, 0, 0), MORVANE_NOERROR);
        ASSERT_EQ(GoOne(handle), MORVANE_NOERROR);
        ASSERT_EQ(Config(handle, CFG_AIN_RAW), run % 2);
    }
    // Only one handle was ever given out, so the next number must not reach the device.
    EXPECT_EQ(GoOne(first + 1), MORVANE_ERR_INVALID_HANDLE);
}

struct RequestCase {
    const char *what;
    int32_t request;
    int32_t channel;
    double value;
    MorvaneError expected;
};

TEST_F(SimulatedVantrel, RefusesRequestsItDoesNotKnow) {
    // Each row is wrong in one respect, so that its error can have only one cause: output 2 gets a
    // usable code, and the NaN goes to an output that exists.
    const RequestCase puts[] = {
        {"unknown request", 77, 0, 0, MORVANE_ERR_INVALID_REQUEST},
        {"range only queued", REQ_AIN_RANGE_SET, 0, RANGE_0_5V, MORVANE_ERR_INVALID_REQUEST},
        {"DAC 2", REQ_DAC_SET, 2, 100, MORVANE_ERR_INVALID_CHANNEL},
        {"DAC code NaN", REQ_DAC_SET, 0, NAN, MORVANE_ERR_INVALID_VALUE},
        {"unknown item", REQ_CONFIG_PUT, 1234, 1, MORVANE_ERR_INVALID_CHANNEL},
        {"raw mode 2", REQ_CONFIG_PUT, CFG_AIN_RAW, 2, MORVANE_ERR_INVALID_VALUE},
        {"edition is read only", REQ_CONFIG_PUT, CFG_APEX_EDITION, 1, MORVANE_ERR_INVALID_REQUEST},
    };
    DeviceHandle handle = Open();
    // Enables both outputs first; otherwise the row with the NaN code would be refused for its
    // disabled output, and not for its value.
    Configure(handle, 17, RANGE_0_5V, true, true);
    for (const RequestCase &c : puts)
        EXPECT_EQ(ePut(handle, c.request, c.channel, c.value, 0), c.expected) << c.what;

    double value = 0.0;
    EXPECT_EQ(eGet(handle, REQ_AIN_READ, 2, &value, 0), MORVANE_ERR_INVALID_CHANNEL);
    EXPECT_EQ(eGet(handle, REQ_AIN_READ, CH_AIN0, nullptr, 0), MORVANE_ERR_INVALID_VALUE);
    EXPECT_EQ(eGet(handle, REQ_DAC_SET, 0, &value, 0), MORVANE_ERR_INVALID_REQUEST);
    EXPECT_EQ(eGet(handle, REQ_CAL_READ, 0, nullptr, 0), MORVANE_ERR_INVALID_TABLE);
    // Readings cannot be queued. This is refused by AddRequest itself, whereas a bad value in a
    // known request is only found when GoOne runs it, as the next test shows.
    EXPECT_EQ(AddRequest(handle, REQ_AIN_READ, CH_AIN0, 0, 0, 0), MORVANE_ERR_INVALID_REQUEST);

    // A disabled output cannot be set.
    ASSERT_EQ(AddRequest(handle, REQ_DAC_ENABLE, 1, 0, 0, 0), MORVANE_NOERROR);
    ASSERT_EQ(GoOne(handle), MORVANE_NOERROR);
    EXPECT_EQ(ePut(handle, REQ_DAC_SET, 1, 100, 0), MORVANE_ERR_INVALID_CHANNEL);
}

TEST_F(SimulatedVantrel, QueueStopsAtTheFirstFailingRequest) {
    DeviceHandle handle = Open();
    ASSERT_EQ(AddRequest(handle, REQ_CONFIG_PUT, CFG_AIN_RAW, 1, 0, 0), MORVANE_NOERROR);
    // 104 is no range the device knows, yet queuing it succeeds: values are checked when the queue
    // runs.
    ASSERT_EQ(AddRequest(handle, REQ_AIN_RANGE_SET, CH_AIN0, 104, 0, 0), MORVANE_NOERROR);
    ASSERT_EQ(AddRequest(handle, REQ_CONFIG_PUT, CFG_DAC_RAW, 1, 0, 0), MORVANE_NOERROR);
    EXPECT_EQ(GoOne(handle), MORVANE_ERR_INVALID_VALUE);
    // The request before the failing one keeps its effect, nothing is rolled back, and the one
    // after it never ran.
    EXPECT_EQ(Config(handle, CFG_AIN_RAW), 1.0);
    EXPECT_EQ(Config(handle, CFG_DAC_RAW), 0.0);
    // The rest of the failed queue is gone, not run later.
    EXPECT_EQ(GoOne(handle), MORVANE_NOERROR);
    EXPECT_EQ(Config(handle, CFG_DAC_RAW), 0.0);
}

TEST_F(SimulatedVantrel, InjectedFailureHasNoEffectAndCountsDeviceCallsOnly) {
    // The fourth counted call fails with -7. If GetDriverVersion or the error text were counted
    // too, the failure would strike before GoOne and the numbers noted below would not hold.
    Use("VANTREL_SIM_FAIL", "4:-7");
    DeviceHandle handle = Open();                                                     // call 1
    EXPECT_EQ(ePut(handle, REQ_CONFIG_PUT, CFG_AIN_RAW, 1, 0), MORVANE_NOERROR);      // 2
    GetDriverVersion();
    DriverErrorText(MORVANE_ERR_DEVICE_FAULT);
    EXPECT_EQ(AddRequest(handle, REQ_CONFIG_PUT, CFG_AIN_RAW, 0, 0, 0), MORVANE_NOERROR);  // 3
    EXPECT_EQ(GoOne(handle), -7);                                                     // 4: not run
    EXPECT_EQ(Config(handle, CFG_AIN_RAW), 1.0);                                      // 5
    EXPECT_EQ(GoOne(handle), MORVANE_NOERROR);                                        // 6: the queue was kept
    EXPECT_EQ(Config(handle, CFG_AIN_RAW), 0.0);

    // Without a code the failure is MORVANE_ERR_DEVICE_FAULT. The new setting starts the count
    // again, so this open is call 1. The 99 shows that a failed open does not write to the handle.
    Use("VANTREL_SIM_FAIL", "1");
    DeviceHandle untouched = 99;
    EXPECT_EQ(OpenMorvane(DEVICE_TYPE_VANTREL, CONN_USB, "1", 1, &untouched), MORVANE_ERR_DEVICE_FAULT);
    EXPECT_EQ(untouched, 99);
    EXPECT_EQ(GoOne(1), MORVANE_ERR_INVALID_HANDLE);
}

TEST_F(SimulatedVantrel, TraceLineFormat) {
    fs::path trace = folder_ / "calls.trace";
    Use("VANTREL_SIM_TRACE", trace.string());
    // Call 5 is the first ePut, after the open, two AddRequests and GoOne; GetDriverVersion is not
    // counted. The identical ePut after it succeeds, so the trace shows the same call once failing
    // and once working.
    Use("VANTREL_SIM_FAIL", "5:1011");
    Use("VANTREL_SIM_PROFILE", "ideal");
    DeviceHandle handle = 0;
    OpenMorvane(DEVICE_TYPE_VANTREL, CONN_ETHERNET, "127.0.0.1", 0, &handle);
    AddRequest(handle, REQ_DAC_ENABLE, 0, 1, 0, 0);
    AddRequest(handle, REQ_CONFIG_PUT, CFG_DAC_RAW, 1, 0, 0);
    GoOne(handle);
    GetDriverVersion();
    ePut(handle, REQ_DAC_SET, 0, NominalDacCode(1.0), 0);  // the program's code for 1 V
    ePut(handle, REQ_DAC_SET, 0, NominalDacCode(1.0), 0);
    double value = 0.0;
    eGet(handle, REQ_AIN_READ, CH_ZERO_REF, &value, 0);
    eGet(handle, REQ_AIN_READ, 7, &value, 0);
    ePut(handle, REQ_CONFIG_PUT, CFG_AIN_RAW, -0.25, 0);
    // Each counted call leaves one line with its name, arguments and result, whether it succeeded,
    // was refused or was made to fail. GetDriverVersion leaves none, the unused trailing arguments
    // are left out, and eGet's line does not show the value read. Numbers get up to 17 significant
    // digits, enough to read a double back exactly.
    EXPECT_EQ(FileText(trace),
              "OpenMorvane 9 2 127.0.0.1 0 -> 0\n"
              "AddRequest 2002 0 1 -> 0\n"
              "AddRequest 1000 3000 1 -> 0\n"
              "GoOne -> 0\n"
              "ePut 20 0 842.79835390946494 -> 1011\n"
              "ePut 20 0 842.79835390946494 -> 0\n"
              "eGet 10 136 -> 0\n"
              "eGet 10 7 -> 1006\n"
              "ePut 1000 2002 -0.25 -> 1007\n");
}

TEST_F(SimulatedVantrel, LatencyDelaysEachCountedCall) {
    Use("VANTREL_SIM_LATENCY_US", "3000");
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    DeviceHandle handle = Open();
    for (int i = 0; i < 4; i++)
        Config(handle, CFG_AIN_RAW);
    // Five counted calls, the open and four readings of a setting, at 3000 microseconds each: at
    // least 15 ms. There is no upper limit, since a busy machine may take any time longer.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::microseconds(5 * 3000));
}

struct BadSetting {
    const char *name;
    const char *value;
    const char *text;
};

TEST_F(SimulatedVantrel, BadSettingStopsEveryOperationAndIsNamed) {
    // Several values sit just past a limit: 99999999999 does not fit 32 bits, 18446744073709551616
    // is 2^64, one more than 64 bits hold, and 0.19 and 3.0001 lie right outside 0.2 to 3. The
    // texts nan and inf do parse as numbers, so they are refused by the range and not as
    // malformed.
    const BadSetting cases[] = {
        {"VANTREL_SIM_EDITION", "x", "VANTREL_SIM_EDITION is not an integer: 'x'"},
        {"VANTREL_SIM_EDITION", "99999999999", "VANTREL_SIM_EDITION is not an integer: '99999999999'"},
        {"VANTREL_SIM_PROFILE", "Ideal", "VANTREL_SIM_PROFILE is neither factory nor ideal: 'Ideal'"},
        {"VANTREL_SIM_SEED", "-3", "VANTREL_SIM_SEED is not an unsigned 64-bit integer: '-3'"},
        {"VANTREL_SIM_LATENCY_US", "1.5", "VANTREL_SIM_LATENCY_US is not a whole number of microseconds: '1.5'"},
        {"VANTREL_SIM_DRIVER_VERSION", "2.60a", "VANTREL_SIM_DRIVER_VERSION is not a number: '2.60a'"},
        {"VANTREL_SIM_DEAD_TEMP_SENSOR", "yes", "VANTREL_SIM_DEAD_TEMP_SENSOR is neither 0 nor 1: 'yes'"},
        {"VANTREL_SIM_JUMPERS", "DAC0", "VANTREL_SIM_JUMPERS is none of both, dac0, dac1 and none: 'DAC0'"},
        {"VANTREL_SIM_IGNORE_WRITES", "true", "VANTREL_SIM_IGNORE_WRITES is neither 0 nor 1: 'true'"},
        {"VANTREL_SIM_RESET_AT", "0", "VANTREL_SIM_RESET_AT is not a call number from 1: '0'"},
        {"VANTREL_SIM_RESET_AT", "4",
         "VANTREL_SIM_RESET_AT needs VANTREL_SIM_STATE, the file another program resets: '4'"},
        {"VANTREL_SIM_FAIL", "0", "VANTREL_SIM_FAIL is not N or N:CODE (a call number from 1, a non-zero code): '0'"},
        {"VANTREL_SIM_FAIL", "3:", "VANTREL_SIM_FAIL is not N or N:CODE (a call number from 1, a non-zero code): '3:'"},
        {"VANTREL_SIM_FAIL", "3:0", "VANTREL_SIM_FAIL is not N or N:CODE (a call number from 1, a non-zero code): '3:0'"},
        {"VANTREL_SIM_NOISE_SCALE", "x", "VANTREL_SIM_NOISE_SCALE is not a number: 'x'"},
        {"VANTREL_SIM_NOISE_SCALE", "1,5", "VANTREL_SIM_NOISE_SCALE is not a number: '1,5'"},
        {"VANTREL_SIM_NOISE_SCALE", " 1", "VANTREL_SIM_NOISE_SCALE is not a number: ' 1'"},
        {"VANTREL_SIM_NOISE_SCALE", "0.19", "VANTREL_SIM_NOISE_SCALE is not from 0.2 to 3: '0.19'"},
        {"VANTREL_SIM_NOISE_SCALE", "3.0001", "VANTREL_SIM_NOISE_SCALE is not from 0.2 to 3: '3.0001'"},
        {"VANTREL_SIM_NOISE_SCALE", "0", "VANTREL_SIM_NOISE_SCALE is not from 0.2 to 3: '0'"},
        {"VANTREL_SIM_NOISE_SCALE", "-1", "VANTREL_SIM_NOISE_SCALE is not from 0.2 to 3: '-1'"},
        {"VANTREL_SIM_NOISE_SCALE", "nan", "VANTREL_SIM_NOISE_SCALE is not from 0.2 to 3: 'nan'"},
        {"VANTREL_SIM_NOISE_SCALE", "inf", "VANTREL_SIM_NOISE_SCALE is not from 0.2 to 3: 'inf'"},
        {"VANTREL_SIM_NOISE_SEED", "-3", "VANTREL_SIM_NOISE_SEED is not an unsigned 64-bit integer: '-3'"},
        {"VANTREL_SIM_NOISE_SEED", "18446744073709551616",
         "VANTREL_SIM_NOISE_SEED is not an unsigned 64-bit integer: '18446744073709551616'"},
    };
    for (const BadSetting &c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << "=" << c.value);
        // Clears the previous case's bad value, which could otherwise be the one named. The row
        // with RESET_AT at 4 also depends on it, being refused only while no state file is set.
        vsim::ClearSettings();
        Use(c.name, c.value);
        DeviceHandle handle = 0;
        EXPECT_EQ(OpenMorvane(DEVICE_TYPE_VANTREL, CONN_USB, "1", 1, &handle), VANTREL_SIM_ERR_BAD_SETTING);
        // No device was opened, yet the answer is the bad setting and not an invalid handle: the
        // settings are checked first.
        EXPECT_EQ(GoOne(handle), VANTREL_SIM_ERR_BAD_SETTING);
        EXPECT_EQ(DriverErrorText(VANTREL_SIM_ERR_BAD_SETTING), c.text);
        // vantrel-sim refuses the same setting with the same words.
        std::string err;
        EXPECT_EQ(testsupport::RunTool({"constants"}, nullptr, &err), 1);
        EXPECT_EQ(err, std::string("vantrel-sim: ") + c.text + "\n");
    }

    // A long value is cut short inside the 256-byte text.
    Use("VANTREL_SIM_EDITION", std::string(1000, '7'));
    std::string text = DriverErrorText(VANTREL_SIM_ERR_BAD_SETTING);
    // Strictly less, because the terminating zero needs a place in the buffer too. The prefix
    // check that follows makes sure the cut takes the end of the value and not the setting's name.
    EXPECT_LT(text.size(), static_cast<size_t>(ERROR_TEXT_SIZE));
    EXPECT_EQ(text.rfind("VANTREL_SIM_EDITION is not an integer: '777", 0), 0u);

    // Codes without a problem behind them keep their table texts.
    vsim::ClearSettings();
    VantrelSimReset();
    EXPECT_EQ(DriverErrorText(MORVANE_ERR_WRITE_GUARD), "calibration write refused: the write guard is missing");
    EXPECT_EQ(DriverErrorText(4242), "unknown error code 4242");
}

TEST_F(SimulatedVantrel, DriverVersionSetting) {
    EXPECT_EQ(GetDriverVersion(), 2.60);
    Use("VANTREL_SIM_DRIVER_VERSION", "2.47");
    EXPECT_EQ(GetDriverVersion(), 2.47);
    // The text nan parses as a number and is passed on as the version. Text that does not parse
    // gives 0, since this function returns a version and has no error code to report the problem
    // with.
    Use("VANTREL_SIM_DRIVER_VERSION", "nan");
    EXPECT_TRUE(std::isnan(GetDriverVersion()));
    Use("VANTREL_SIM_DRIVER_VERSION", "new");
    EXPECT_EQ(GetDriverVersion(), 0.0);
}

// One attempt to write the table: channel and value are the two halves of the guard, and a
// poisonedSlot of 0 or more puts poison into that slot of an otherwise good table.
struct WriteCase {
    const char *what;
    int32_t channel;
    double value;
    int poisonedSlot;  // -1: none
    double poison;
    bool noTable;
    MorvaneError expected;
};

TEST_F(SimulatedVantrel, CalibrationWriteNeedsTheGuardAndFiniteConstants) {
    // The guarded row has to stay last. Every refused write is compared with the table read before
    // the loop, which is no longer the stored one after a write has succeeded.
    const WriteCase cases[] = {
        {"no guard channel", 0, CAL_WRITE_GUARD_VALUE, -1, 0, false, MORVANE_ERR_WRITE_GUARD},
        {"no guard value", CAL_WRITE_GUARD_CHANNEL, 0, -1, 0, false, MORVANE_ERR_WRITE_GUARD},
        {"not a number", CAL_WRITE_GUARD_CHANNEL, CAL_WRITE_GUARD_VALUE, 5, NAN, false, MORVANE_ERR_INVALID_TABLE},
        {"infinite", CAL_WRITE_GUARD_CHANNEL, CAL_WRITE_GUARD_VALUE, 127, -INFINITY, false, MORVANE_ERR_INVALID_TABLE},
        {"no table", CAL_WRITE_GUARD_CHANNEL, CAL_WRITE_GUARD_VALUE, -1, 0, true, MORVANE_ERR_INVALID_TABLE},
        {"guarded", CAL_WRITE_GUARD_CHANNEL, CAL_WRITE_GUARD_VALUE, -1, 0, false, MORVANE_NOERROR},
    };
    DeviceHandle handle = Open();
    const vsim::CalTable before = ReadTable(handle);
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.what);
        vsim::CalTable table{};
        // Each slot gets a number of its own, slot 5 for instance 1005, so a constant stored in
        // the wrong place shows up in the comparison.
        for (int i = 0; i < CAL_CONSTANT_COUNT; i++)
            table[static_cast<size_t>(i)] = 1000.0 + i;
        if (c.poisonedSlot >= 0)
            table[static_cast<size_t>(c.poisonedSlot)] = c.poison;
        MorvaneExtra extra = c.noTable ? 0 : reinterpret_cast<MorvaneExtra>(table.data());
        EXPECT_EQ(ePut(handle, REQ_CAL_WRITE, c.channel, c.value, extra), c.expected);
        EXPECT_EQ(ReadTable(handle), c.expected == MORVANE_NOERROR ? table : before);
    }
}

// Sixty readings of AIN0, twenty at each of three DAC0 codes. The values are codes, so raw output
// mode must be on and DAC0 enabled. The order of the calls is part of the result, because
// successive readings draw successive noise.
std::vector<double> FactoryReadings(DeviceHandle handle) {
    std::vector<double> readings;
    for (double code : {0.0, 700.0, 2900.0}) {
        EXPECT_EQ(ePut(handle, REQ_DAC_SET, 0, code, 0), MORVANE_NOERROR);
        for (int i = 0; i < 20; i++) {
            double value = 0.0;
            EXPECT_EQ(eGet(handle, REQ_AIN_READ, CH_AIN0, &value, 0), MORVANE_NOERROR);
            readings.push_back(value);
        }
    }
    return readings;
}

TEST_F(SimulatedVantrel, SeedMakesTheDeviceAndItsNoise) {
    Use("VANTREL_SIM_SEED", "7");
    DeviceHandle handle = Open();
    Configure(handle, 17, RANGE_0_5V, true, true);
    std::vector<double> first = FactoryReadings(handle);
    vsim::CalTable constants = ReadTable(handle);

    // Noise: readings of one steady voltage are not all the same.
    EXPECT_NE(std::count(first.begin(), first.begin() + 20, first[0]), 20);

    // The reset starts the noise from its beginning, so the same calls must give the same sixty
    // readings to the last bit. Another seed below must change both the readings and the stored
    // constants.
    VantrelSimReset();
    handle = Open();
    Configure(handle, 17, RANGE_0_5V, true, true);
    EXPECT_EQ(FactoryReadings(handle), first);
    EXPECT_EQ(ReadTable(handle), constants);

    Use("VANTREL_SIM_SEED", "8");
    handle = Open();
    Configure(handle, 17, RANGE_0_5V, true, true);
    EXPECT_NE(FactoryReadings(handle), first);
    EXPECT_NE(ReadTable(handle), constants);
}

// n readings of AIN0 on an Apex's 0-5 V range at resolution 18, raw,
// while DAC0 holds one code: counts 256 times finer than the noise's
// rounding, so that the noise itself shows.
std::vector<double> FineReadings(DeviceHandle handle, int n) {
    std::vector<double> readings;
    EXPECT_EQ(ePut(handle, REQ_DAC_SET, 0, 2000.0, 0), MORVANE_NOERROR);
    for (int i = 0; i < n; i++) {
        double value = 0.0;
        EXPECT_EQ(eGet(handle, REQ_AIN_READ, CH_AIN0, &value, 0), MORVANE_NOERROR);
        readings.push_back(value);
    }
    return readings;
}

// The sample form, dividing by n - 1, so it needs at least two values: a single one gives 0 / 0,
// which is not a number.
double StandardDeviation(const std::vector<double> &values) {
    double mean = 0.0;
    for (double v : values)
        mean += v / static_cast<double>(values.size());
    double sum = 0.0;
    for (double v : values)
        sum += (v - mean) * (v - mean);
    return std::sqrt(sum / static_cast<double>(values.size() - 1));
}

TEST_F(SimulatedVantrel, NoiseScaleMultipliesTheNoiseOfOneStream) {
    Use("VANTREL_SIM_SEED", "7");
    Use("VANTREL_SIM_EDITION", "1");
    DeviceHandle handle = Open();
    Configure(handle, 18, RANGE_0_5V, true, true);
    const std::vector<double> plain = FineReadings(handle, 40);
    // 0.3 coarse counts of noise are 76.8 fine ones: the readings spread.
    double widest = 0.0;
    for (double r : plain)
        widest = std::max(widest, std::fabs(r - plain[0]));
    // Makes the comparison below meaningful: if the plain readings hardly differed, its tolerance
    // of 1 + scale counts would accept almost anything.
    ASSERT_GT(widest, 40.0);

    // The same seed draws the same noise; the scale stretches each draw,
    // so each difference between readings is scale times the plain one,
    // but for the two roundings of each reading (half a count each).
    for (double scale : {0.2, 1.7, 3.0}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        Use("VANTREL_SIM_NOISE_SCALE", std::to_string(scale));
        handle = Open();
        Configure(handle, 18, RANGE_0_5V, true, true);
        std::vector<double> scaled = FineReadings(handle, 40);
        // Subtracting the first reading removes the steady voltage and leaves the noise. Two plain
        // readings 50 counts apart must be 150 apart at scale 3, within 4: 1 for the roundings of
        // the scaled pair, and 3 for those of the plain pair, which the scale multiplies.
        for (size_t i = 1; i < plain.size(); i++)
            EXPECT_NEAR(scaled[i] - scaled[0], scale * (plain[i] - plain[0]), 1.0 + scale) << "reading " << i;
    }

    // The temperature sensor's noise too: 2 counts, rounded to whole ones.
    std::vector<double> spread;
    // Both runs draw the same noise, so the ratio misses 3 mainly through the rounding to whole
    // counts. That adds about 1/12 to each variance: sqrt(36.083) / sqrt(4.083) is about 2.97,
    // well within the 0.2 allowed.
    for (const char *scale : {"1", "3"}) {
        Use("VANTREL_SIM_NOISE_SCALE", scale);
        handle = Open();
        Configure(handle, 17, RANGE_0_5V, true, true);
        std::vector<double> readings;
        for (int i = 0; i < 400; i++)
            readings.push_back(Read(handle, CH_TEMP_SENSOR));
        spread.push_back(StandardDeviation(readings));
    }
    EXPECT_NEAR(spread[1] / spread[0], 3.0, 0.2);

    // The ideal profile has no noise to scale.
    Use("VANTREL_SIM_PROFILE", "ideal");
    // The scale of 3 from the loop still stands here, yet the reading must be the exact ideal one.
    handle = Open();
    Configure(handle, 17, RANGE_0_5V, true, true);
    ASSERT_EQ(ePut(handle, REQ_DAC_SET, 0, 2048.0, 0), MORVANE_NOERROR);
    EXPECT_DOUBLE_EQ(Read(handle, CH_AIN0), 63700.992);
}

// One device, verified again with other noise: the stored constants, the
// state file and the response stay, only the noise changes.
TEST_F(SimulatedVantrel, NoiseSeedGivesTheSameDeviceOtherNoise) {
    UseState(folder_ / "device.state");
    Use("VANTREL_SIM_SEED", "7");
    Use("VANTREL_SIM_EDITION", "1");
    DeviceHandle handle = Open();
    Configure(handle, 18, RANGE_0_5V, true, true);
    const std::vector<double> own = FineReadings(handle, 40);
    const vsim::CalTable constants = ReadTable(handle);
    auto mean = [](const std::vector<double> &v) {
        double sum = 0.0;
        for (double x : v)
            sum += x;
        return sum / static_cast<double>(v.size());
    };

    // Without a noise seed the noise is the device seed's.
    Use("VANTREL_SIM_NOISE_SEED", "7");
    handle = Open();
    Configure(handle, 18, RANGE_0_5V, true, true);
    EXPECT_EQ(FineReadings(handle, 40), own);

    Use("VANTREL_SIM_NOISE_SEED", "8");
    handle = Open();  // the state file made under seed 7 alone is this device's
    Configure(handle, 18, RANGE_0_5V, true, true);
    const std::vector<double> other = FineReadings(handle, 40);
    EXPECT_EQ(ReadTable(handle), constants);
    EXPECT_NE(other, own);
    // Means of 40 readings of 76.8 counts' noise differ by some 17 counts;
    // another device's drift moves them by thousands (0.04 % of 2^25).
    EXPECT_NEAR(mean(other), mean(own), 100.0);

    // With the noise seed still 8, a fresh start must repeat that noise exactly, just as it does
    // for a device seed.
    VantrelSimReset();
    handle = Open();
    Configure(handle, 18, RANGE_0_5V, true, true);
    EXPECT_EQ(FineReadings(handle, 40), other);
}

#ifndef _WIN32
// The simulator's standard error on a terminal of its own, for one test:
// the terminal's other end collects what a technician would see there.
class StandardErrorOnATerminal {
public:
    // Any step that fails returns early with saved_ still -1, which Ready reports as false;
    // standard error is then untouched and the destructor closes whatever was opened.
    StandardErrorOnATerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            return;
        int terminal = open(ptsname(master_), O_RDWR | O_NOCTTY);
        if (terminal < 0)
            return;
        // Text still buffered belongs to the old standard error and must leave before the
        // descriptor is switched. The old one is kept in saved_; once dup2 has made descriptor 2
        // the terminal, the extra descriptor is no longer needed.
        fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(terminal, STDERR_FILENO);
        close(terminal);
    }
    // Puts standard error back even when a test ends early on a failed ASSERT, so that later tests
    // do not write to a terminal that is gone.
    ~StandardErrorOnATerminal() {
        Restore();
        if (master_ >= 0)
            close(master_);
    }
    bool Ready() const { return saved_ >= 0; }

    // Everything written so far, without the carriage returns the terminal adds.
    std::string Shown() {
        // Ends the capture: standard error is back in its old place before the reading starts, so
        // nothing written after this call is collected.
        Restore();
        std::string text;
        char buffer[512];
        struct pollfd ready = {master_, POLLIN, 0};
        // Stops when 200 ms pass without anything to read, when the other end has closed and no
        // data is left, or when read returns an error or nothing.
        while (poll(&ready, 1, 200) > 0 && (ready.revents & POLLIN) != 0) {
            ssize_t got = read(master_, buffer, sizeof buffer);
            if (got <= 0)
                break;
            text.append(buffer, static_cast<size_t>(got));
        }
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        return text;
    }

private:
    // May be called twice, by Shown and then by the destructor: saved_ at -1 marks that there is
    // nothing to put back. The flush comes before dup2 so that buffered text still goes to the
    // terminal.
    void Restore() {
        if (saved_ < 0)
            return;
        fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    int master_ = -1;
    int saved_ = -1;
};

// A technician on the simulated bench reads the thermometer whenever the
// device is opened and the meter whenever DAC0's output changes, on the
// terminal and never on standard output.
TEST_F(SimulatedVantrel, AtATerminalTheThermometerAndTheMeterShowOnStandardError) {
    vsim::SetSetting("VANTREL_SIM_PROFILE", "ideal");
    StandardErrorOnATerminal terminal;
    ASSERT_TRUE(terminal.Ready());
    // Has to come after standard error was moved to the terminal and before the open, or the
    // simulator could go by what standard error was earlier.
    VantrelSimReset();  // whether standard error is a terminal is looked at afresh
    DeviceHandle handle = Open();
    Configure(handle, 17, RANGE_PM_5V, false, true);  // DAC0 enabled at code 0: still 0 V
    ASSERT_EQ(ePut(handle, REQ_DAC_SET, 0, 1000, 0), MORVANE_NOERROR);
    ASSERT_EQ(ePut(handle, REQ_DAC_SET, 0, 1000, 0), MORVANE_NOERROR);  // unchanged: not shown again
    ASSERT_EQ(ePut(handle, REQ_DAC_SET, 1, 2000, 0), MORVANE_NOERROR);  // DAC1 has no meter
    Open();
    // Two opens give two thermometer lines, and the four possible causes of a meter line give only
    // one: code 1000 is 1000 x 4.86 / 4096 = 1.1865234375 V, shown with six decimals.
    EXPECT_EQ(terminal.Shown(), "[thermometer: 25.00 degrees C]\n[reference meter, DAC0's true output: 1.186523 V]\n"
                                "[thermometer: 25.00 degrees C]\n");
}
#endif

}  // namespace
