// The simulated Vantrel's device model and the vantrel-sim tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/cal_constants.h"
#include "driver/morvaneio.h"
#include "measure/fit_line.h"
#include "simulator/sim_device.h"
#include "simulator/sim_random.h"
#include "simulator/sim_settings.h"
#include "simulator/sim_text.h"
#include "simulator/sim_tool.h"
#include "simulator/vantrel_sim_control.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::RunTool;

class SimTool : public testsupport::SimulatorTest {};

TEST_F(SimTool, IdealDeviceHasNoErrorsOnAnyEdition) {
    vsim::SetSetting("VANTREL_SIM_PROFILE", "ideal");
    std::string out;
    ASSERT_EQ(RunTool({"errors"}, &out), 0);
    EXPECT_EQ(out, "option  worst error the stored constants leave\n"
                   "1  0.000000000 V\n3  0.000000000 V\n5  0.000000000 V\n6  0.000000000 V\n"
                   "7  0.000000000 V\n8  0.000000000 V\n9  0.000000000 V\n10  0.000000000 degrees C\n");
    vsim::SetSetting("VANTREL_SIM_EDITION", "1");
    ASSERT_EQ(RunTool({"errors"}, &out), 0);
    EXPECT_EQ(out, "option  worst error the stored constants leave\n"
                   "1  0.000000000 V\n2  0.000000000 V\n3  0.000000000 V\n4  0.000000000 V\n"
                   "5  0.000000000 V\n6  0.000000000 V\n7  0.000000000 V\n8  0.000000000 V\n"
                   "9  0.000000000 V\n10  0.000000000 degrees C\n");
    ASSERT_EQ(RunTool({"meter", "2.43"}, &out), 0);
    EXPECT_EQ(out, "2.430000\n");
    ASSERT_EQ(RunTool({"temperature"}, &out), 0);
    EXPECT_EQ(out, "25.00\n");
}

TEST_F(SimTool, MeterShowsTheOutputClampedToItsCodes) {
    std::string low, belowZero, top, pastTop, middle;
    ASSERT_EQ(RunTool({"meter", "0"}, &low), 0);
    ASSERT_EQ(RunTool({"meter", "-1"}, &belowZero), 0);
    ASSERT_EQ(RunTool({"meter", "6"}, &top), 0);
    ASSERT_EQ(RunTool({"meter", "1e9"}, &pastTop), 0);
    ASSERT_EQ(RunTool({"meter", "2"}, &middle), 0);
    EXPECT_EQ(low, belowZero);
    EXPECT_EQ(top, pastTop);
    // A factory output is off by millivolts, and shown to the microvolt.
    double volts = std::stod(middle);
    EXPECT_GT(std::fabs(volts - 2.0), 0.002);
    EXPECT_LT(std::fabs(volts - 2.0), 0.1);
    EXPECT_EQ(middle.size(), std::string("2.000000\n").size());
}

TEST_F(SimTool, WrongVerbOrValueIsAUsageError) {
    const std::vector<std::vector<std::string>> wrong = {
        {}, {"bogus"}, {"meter"}, {"meter", "x"}, {"meter", "nan"}, {"meter", "1", "2"}, {"errors", "now"},
    };
    for (const std::vector<std::string> &arguments : wrong) {
        std::string out, err;
        EXPECT_EQ(RunTool(arguments, &out, &err), 2) << (arguments.empty() ? "" : arguments[0]);
        EXPECT_EQ(out, "");
        EXPECT_EQ(err.rfind("usage: vantrel-sim", 0), 0u);
    }
    vsim::SetSetting("VANTREL_SIM_SEED", "many");
    std::string out, err;
    EXPECT_EQ(RunTool({"temperature"}, &out, &err), 1);
    EXPECT_EQ(err, "vantrel-sim: VANTREL_SIM_SEED is not an unsigned 64-bit integer: 'many'\n");
}

// Without a state file nothing outlives a process: a reset there would
// restore nothing, and saying so beats a silent success.
TEST_F(SimTool, ResetWithoutAStateFileSaysSoAndFails) {
    std::string out, err;
    EXPECT_EQ(RunTool({"reset"}, &out, &err), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "vantrel-sim: VANTREL_SIM_STATE is not set, so there is nothing to reset: without a state file "
                   "nothing outlives a process\n");
}

double Round(double x) { return std::floor(x + 0.5); }

// WorstErrors looks only at the ends and at the first and last code steps;
// a dense scan of the same noise-free response must agree with it to
// within the scan's own step.
TEST(DeviceModel, WorstErrorsAgreeWithADenseScan) {
    vsim::DeviceModel model(vsim::Profile::Factory, 3, false);
    vsim::CalTable constants = model.ProfileConstants();
    std::vector<vsim::QuantityError> errors = model.WorstErrors(constants, 1);
    ASSERT_EQ(errors.size(), 10u);

    struct Input {
        int option;
        int range;
        int resolution;
    };
    const Input inputs[] = {{1, 0, 17}, {2, 0, 18}, {3, 1, 17}, {4, 1, 18}, {5, 2, 17}, {6, 3, 17}, {7, 4, 17}};
    const int steps = 2000000;
    for (const Input &input : inputs) {
        const vsim::InputRange &range = vsim::InputRangeAt(input.range);
        double grid = range.spanVolts / steps;
        double scanned = 0.0;
        for (int i = 0; i <= steps; i++) {
            double volts = range.lowVolts + i * grid;
            double raw = Round(model.InputCounts(input.range, input.resolution, volts));
            double reading = vsim::RawToVolts(constants, input.range, input.resolution, raw);
            scanned = std::max(scanned, std::fabs(reading - volts));
        }
        double computed = errors[static_cast<size_t>(input.option - 1)].worst;
        EXPECT_EQ(errors[static_cast<size_t>(input.option - 1)].option, input.option);
        EXPECT_GE(computed, scanned - 1e-12) << "option " << input.option;
        EXPECT_LE(computed, scanned + grid) << "option " << input.option;
    }
    for (int output : {0, 1}) {
        double grid = 4.0 / steps;
        double scanned = 0.0;
        for (int i = 0; i <= steps; i++) {
            double volts = 0.5 + i * grid;
            double code = model.HeldOutputCode(vsim::CodeForVolts(constants, output, volts));
            scanned = std::max(scanned, std::fabs(model.OutputVolts(output, code) - volts));
        }
        double computed = errors[static_cast<size_t>(7 + output)].worst;
        EXPECT_GE(computed, scanned - 1e-12) << "DAC" << output;
        EXPECT_LE(computed, scanned + grid) << "DAC" << output;
    }
}

// Benchmarks calibrate many seeded factory devices: each one must have
// drifted by amounts a user notices, and not absurdly.
TEST(DeviceModel, FactoryDriftIsNoticeableOnEverySeed) {
    for (uint64_t seed = 1; seed <= 200; seed++) {
        vsim::DeviceModel model(vsim::Profile::Factory, seed, false);
        double celsius = model.TemperatureCelsius();
        ASSERT_GE(celsius, 20.0);
        ASSERT_LE(celsius, 30.0);
        for (const vsim::QuantityError &error : model.WorstErrors(model.ProfileConstants(), 1)) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " option " << error.option);
            if (error.option <= 7) {
                static const double SPANS[] = {10, 10, 5, 5, 2.5, 1.25, 0.625};
                double percent = error.worst / SPANS[error.option - 1] * 100;
                ASSERT_GT(percent, 0.02);
                ASSERT_LT(percent, 0.5);
            } else if (error.option <= 9) {
                ASSERT_GT(error.worst, 0.005);
                ASSERT_LT(error.worst, 0.1);
            } else {
                ASSERT_GT(error.worst, 0.5);
                ASSERT_LT(error.worst, 3.0);
            }
        }
    }
}

TEST(NoiseSource, IsStandardNormalAndBounded) {
    vsim::NoiseSource noise(11);
    const int count = 120000;
    double sum = 0.0, squares = 0.0, extreme = 0.0;
    for (int i = 0; i < count; i++) {
        double x = noise.Gaussian();
        sum += x;
        squares += x * x;
        extreme = std::max(extreme, std::fabs(x));
    }
    double mean = sum / count;
    EXPECT_NEAR(mean, 0.0, 0.02);
    EXPECT_NEAR(squares / count - mean * mean, 1.0, 0.02);
    EXPECT_LE(extreme, 6.0);
    EXPECT_GT(extreme, 3.5);
}

// The program's calibrations, cut to their arithmetic, on the simulated
// device: a linear fit must leave each quantity far more accurate.
class FactoryCalibration : public testsupport::SimulatorTest {
protected:

    void Queue(int32_t request, int32_t channel, double value) {
        ASSERT_EQ(AddRequest(handle_, request, channel, value, 0, 0), MORVANE_NOERROR);
    }

    double Average(int32_t channel) {
        double sum = 0.0;
        for (int i = 0; i < 32; i++) {
            double value = 0.0;
            EXPECT_EQ(eGet(handle_, REQ_AIN_READ, channel, &value, 0), MORVANE_NOERROR);
            sum += value;
        }
        return sum / 32;
    }

    void RawModes() {
        Queue(REQ_CONFIG_PUT, CFG_AIN_RESOLUTION, 17);
        Queue(REQ_AIN_RANGE_SET, CH_AIN0, RANGE_0_5V);
        Queue(REQ_AIN_RANGE_SET, CH_ZERO_REF, RANGE_0_5V);
        Queue(REQ_DAC_ENABLE, 0, 1);
        Queue(REQ_CONFIG_PUT, CFG_DAC_RAW, 1);
        Queue(REQ_CONFIG_PUT, CFG_AIN_RAW, 1);
        ASSERT_EQ(GoOne(handle_), MORVANE_NOERROR);
    }

    // What a person reads off the meter and types in.
    double Meter(const vsim::DeviceModel &model, double code) {
        return std::stod(vsim::FormatFixed(model.OutputVolts(0, model.HeldOutputCode(code)), 6));
    }

    DeviceHandle handle_ = 0;
};

TEST_F(FactoryCalibration, LinearFitsCorrectTheDrift) {
    for (const char *seed : {"1", "2", "3", "4", "5"}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Use("VANTREL_SIM_SEED", seed);
        vsim::DeviceModel model(vsim::Profile::Factory, std::stoull(seed), false);
        ASSERT_EQ(Open(&handle_), MORVANE_NOERROR);
        vsim::CalTable table = ReadTable(handle_);
        std::vector<vsim::QuantityError> before = model.WorstErrors(table, 0);
        RawModes();

        // 0 V to +5 V input range: the zero reference, then DAC0 at 1..4 V.
        CalPoint points[CAL_POINT_COUNT] = {{Average(CH_ZERO_REF), 0.0}};
        for (int i = 1; i < CAL_POINT_COUNT; i++) {
            double code = NominalDacCode(i);
            ASSERT_EQ(ePut(handle_, REQ_DAC_SET, 0, code, 0), MORVANE_NOERROR);
            points[i] = {Average(CH_AIN0), Meter(model, code)};
        }
        FitLine(points, CAL_POINT_COUNT, &table[0], &table[1]);

        // DAC0, measured through the new input constants.
        for (int i = 0; i < CAL_POINT_COUNT; i++) {
            double code = NominalDacCode(DAC_TEST_VOLTS[i]);
            ASSERT_EQ(ePut(handle_, REQ_DAC_SET, 0, code, 0), MORVANE_NOERROR);
            points[i] = {Average(CH_AIN0) * table[0] + table[1], code};
        }
        FitLine(points, CAL_POINT_COUNT, &table[32], &table[33]);

        // The temperature sensor, against the true temperature to 0.01 degrees.
        double celsius = std::stod(vsim::FormatFixed(model.TemperatureCelsius(), 2));
        table[36] = (celsius + 273.15) / Average(CH_TEMP_SENSOR);

        ASSERT_EQ(WriteTable(handle_, table), MORVANE_NOERROR);
        std::vector<vsim::QuantityError> after = model.WorstErrors(table, 0);
        for (size_t i = 0; i < before.size(); i++) {
            SCOPED_TRACE(testing::Message() << "option " << before[i].option);
            bool calibrated = before[i].option == 3 || before[i].option == 8 || before[i].option == 10;
            if (calibrated)
                EXPECT_LT(after[i].worst, before[i].worst / 10);
            else
                EXPECT_EQ(after[i].worst, before[i].worst);
        }
    }
}

}  // namespace
