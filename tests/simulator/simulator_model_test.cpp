// The simulated Vantrel's device model and the vantrel-sim tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/cal_option.h"
#include "calibration/calibrate_dac.h"
#include "calibration/calibrate_input_range.h"
#include "calibration/calibrate_temperature.h"
#include "device_facts/device_facts.h"
#include "driver/morvaneio.h"
#include "frontend/console_input.h"
#include "simulator/sim_device.h"
#include "simulator/sim_random.h"
#include "simulator/sim_settings.h"
#include "simulator/sim_text.h"
#include "simulator/sim_tool.h"
#include "simulator/vantrel_sim_control.h"
#include "tests/support/simulator_fixture.h"
#include "tests/support/test_support.h"

namespace {

using testsupport::RunTool;

// Checks the simulator through two doors: the vantrel-sim tool, run with a list of arguments and
// judged by its exit status and exact text, and the DeviceModel class, called directly. Settings
// such as VANTREL_SIM_PROFILE are changed before a run and shape what the tool then reports. The
// model tests compare WorstErrors with brute-force scans and with limits over many seeds. The last
// test joins both sides: real calibration procedures run against the driver while a scripted
// technician feeds their prompts from a separate model built with the same seed, and the errors
// before and after are compared.
class SimTool : public testsupport::SimulatorTest {};

TEST_F(SimTool, IdealDeviceHasNoErrorsOnAnyEdition) {
    vsim::SetSetting("VANTREL_SIM_PROFILE", "ideal");
    std::string out;
    ASSERT_EQ(RunTool({"errors"}, &out), 0);
    // The default edition lists neither option 2 nor option 4; the run with edition 1 below lists
    // all ten. Both texts are compared whole, so a change of wording, decimals or order in the
    // tool fails here.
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
    // Text is compared rather than numbers: -1 must show just what 0 shows, and 1e9 what 6 shows,
    // so requests past either end stop at the end instead of wrapping round.
    EXPECT_EQ(low, belowZero);
    EXPECT_EQ(top, pastTop);
    // A factory output is off by millivolts, and shown to the microvolt.
    double volts = std::stod(middle);
    // For 2 V the meter must be more than 2 mV and less than 100 mV off, which rules out both a
    // perfect output and a wild one.
    EXPECT_GT(std::fabs(volts - 2.0), 0.002);
    EXPECT_LT(std::fabs(volts - 2.0), 0.1);
    // One digit, the point, six decimals and the newline make nine characters.
    EXPECT_EQ(middle.size(), std::string("2.000000\n").size());
}

// Runs the tool and reads the first number it prints. The status is checked with EXPECT because
// ASSERT cannot be used in a function that returns a value; if nothing numeric was printed, stod
// throws and the test fails.
double ToolNumber(const std::vector<std::string> &arguments) {
    std::string out;
    EXPECT_EQ(RunTool(arguments, &out), 0) << arguments[0];
    return std::stod(out);
}

// The truth is the noise-free, unrounded error; the worst error that
// `errors` finds, rounding included, lies within half a count of it at an
// end of the range, and DAC0's truth is what the meter reads it give.
TEST_F(SimTool, TruthAgreesWithTheWorstErrorsAndTheMeter) {
    // Edition 1 is needed because the table below asks for option 2, which edition 0 refuses at
    // the end of this test.
    vsim::SetSetting("VANTREL_SIM_EDITION", "1");
    std::string out;
    ASSERT_EQ(RunTool({"errors"}, &out), 0);
    std::istringstream lines(out);
    std::string header;
    std::getline(lines, header);
    // Eleven slots let option numbers 1 to 10 be used as indexes directly; slot 0 stays unused.
    std::vector<double> worst(11, 0.0);
    int option = 0;
    double value = 0.0;
    std::string unit;
    // A voltage line gives three words. The temperature line gives four, so after "degrees" the
    // leftover "C" fails to read as an option and ends the loop. That works because temperature is
    // the last line.
    while (lines >> option >> value >> unit)
        worst[static_cast<size_t>(option)] = value;
    // Half a count is the span divided by the number of counts and by two: for option 1, 10 /
    // 131072 / 2 is about 38 microvolts. Options 2 and 4 divide by 512 instead, which makes their
    // allowance 256 times tighter than that of options 1 and 3.
    const struct {
        int option;
        double low, high, halfCount;
    } ranges[] = {{1, -5.0, 5.0, 10.0 / 131072 / 2}, {2, -5.0, 5.0, 10.0 / 131072 / 512},
                  {3, 0.0, 5.0, 5.0 / 131072 / 2},   {4, 0.0, 5.0, 5.0 / 131072 / 512},
                  {5, 0.0, 2.5, 2.5 / 131072 / 2},   {7, 0.0, 0.625, 0.625 / 131072 / 2}};
    for (const auto &r : ranges) {
        SCOPED_TRACE(r.option);
        // Both ends go into one call, and truth answers with one number for each.
        ASSERT_EQ(RunTool({"truth", std::to_string(r.option), vsim::FormatG17(r.low), vsim::FormatG17(r.high)}, &out), 0);
        std::istringstream both(out);
        double atLow = 0.0, atHigh = 0.0;
        ASSERT_TRUE(both >> atLow >> atHigh);
        // truth keeps the sign while errors lists a size, so the larger absolute value of the two
        // ends is the one to compare.
        double ends = std::max(std::fabs(atLow), std::fabs(atHigh));
        EXPECT_GT(ends, 1e-4);  // a factory device's drift
        // The added 1e-9 covers the nine decimals to which errors prints. For option 1 the whole
        // allowance comes to about 38.2 microvolts.
        EXPECT_NEAR(ends, worst[static_cast<size_t>(r.option)], r.halfCount * 1.001 + 1e-9);
    }
    for (const char *volts : {"0.5", "2.43", "4.5"}) {
        SCOPED_TRACE(volts);
        double truth = ToolNumber({"truth", "8", volts});
        double meter = ToolNumber({"dac0", volts});
        // Truth is the voltage asked for minus the voltage given: a truth of 0.012 at 2.43 V means
        // that the meter reads 2.418. The meter value has six decimals, so it may differ by half
        // of the last one, 0.5e-6; the 1e-12 is for floating-point arithmetic.
        EXPECT_NEAR(std::stod(volts) - truth, meter, 0.5e-6 + 1e-12);
        EXPECT_GT(std::fabs(truth), 1e-3);
    }
    double temperature = ToolNumber({"truth", "10"});
    // The allowance is 0.01 * 1.007 / 2 = 0.005035 degrees.
    EXPECT_NEAR(std::fabs(temperature), worst[10], 0.01 * 1.007 / 2);
    EXPECT_GT(std::fabs(temperature), 0.5);

    vsim::SetSetting("VANTREL_SIM_EDITION", "0");
    std::string err;
    // Option 2 is a valid number that this edition lacks, so the status is 1 with a reason, not
    // the 2 of a usage error.
    EXPECT_EQ(RunTool({"truth", "2", "1"}, &out, &err), 1);
    EXPECT_EQ(err, "vantrel-sim: option 2 is not on this edition\n");
    vsim::SetSetting("VANTREL_SIM_PROFILE", "ideal");
    // Option 2 is left out since edition 0 has just refused it. The comparison with zero is exact:
    // an ideal device may not leave even a rounding remainder.
    for (const char *option : {"1", "3", "5", "6", "7", "8", "9"})
        EXPECT_EQ(ToolNumber({"truth", option, "0.3"}), 0.0) << option;
    EXPECT_EQ(ToolNumber({"truth", "10"}), 0.0);
    ASSERT_EQ(RunTool({"dac0", "2.43"}, &out), 0);
    EXPECT_EQ(out, "2.430000\n");
}

TEST_F(SimTool, WrongVerbOrValueIsAUsageError) {
    const std::vector<std::vector<std::string>> wrong = {
        {}, {"bogus"}, {"meter"}, {"meter", "x"}, {"meter", "nan"}, {"meter", "1", "2"}, {"errors", "now"},
        {"dac0"}, {"dac0", "inf"}, {"truth"}, {"truth", "3"}, {"truth", "0", "1"}, {"truth", "11", "1"},
        {"truth", "2.5", "1"}, {"truth", "3", "x"}, {"truth", "10", "1"},
        {"drift"}, {"drift", "3"}, {"drift", "10", "1"}, {"drift", "12", "1"},
        {"age", "x"}, {"age", "-1"}, {"age", "1.5"}, {"age", "65537"}, {"age", "1", "2"}, {"shocks", "1"},
        {"ahead"}, {"ahead", "1", "1", "3"}, {"ahead", "0", "1", "3", "1"}, {"ahead", "1", "x", "3", "1"},
        {"ahead", "7", "-1", "3", "1"}, {"ahead", "7", "2", "10", "1"},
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

// ahead looks at the device some days on, its constants kept, without
// moving its time: its lines agree with the truth once the device has
// aged that far; drift gives a line for each value; shocks lists the days.
TEST_F(SimTool, AheadLooksForwardWithoutAgeing) {
    UseState(folder_ / "device.state");
    vsim::SetSetting("VANTREL_SIM_SEED", "3");
    std::string out;
    ASSERT_EQ(RunTool({"age", "100"}), 0);
    std::string state = testsupport::FileText(path_);
    ASSERT_EQ(RunTool({"ahead", "15", "2", "3", "0", "4.5"}, &out), 0);
    std::istringstream lines(out);
    std::vector<std::string> days(3);
    std::vector<std::vector<std::string>> errors(3, std::vector<std::string>(2));
    for (int i = 0; i < 3; i++)
        ASSERT_TRUE(lines >> days[i] >> errors[i][0] >> errors[i][1]);
    std::string rest;
    EXPECT_FALSE(lines >> rest);
    EXPECT_EQ(days, (std::vector<std::string>{"0", "15", "30"}));
    EXPECT_EQ(testsupport::FileText(path_), state);
    for (int i : {0, 2}) {
        if (i == 2)
            ASSERT_EQ(RunTool({"age", "30"}), 0);
        ASSERT_EQ(RunTool({"truth", "3", "0", "4.5"}, &out), 0);
        EXPECT_EQ(out, errors[i][0] + "\n" + errors[i][1] + "\n");
    }
    EXPECT_NE(errors[0][1], errors[1][1]);
    ASSERT_EQ(RunTool({"drift", "3", "0", "2", "4.5"}, &out), 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3);
    ASSERT_EQ(RunTool({"drift", "10"}, &out), 0);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);

    vsim::DeviceModel model(vsim::Profile::Factory, 3, false);
    model.SetAge(20000, true);
    ASSERT_EQ(RunTool({"age", "19870"}), 0);
    std::string listed;
    for (uint32_t day : model.ShockDays())
        listed += std::to_string(day) + "\n";
    ASSERT_FALSE(listed.empty());
    ASSERT_EQ(RunTool({"shocks"}, &out), 0);
    EXPECT_EQ(out, listed);
    vsim::SetSetting("VANTREL_SIM_SHOCKS", "0");
    ASSERT_EQ(RunTool({"shocks"}, &out), 0);
    EXPECT_EQ(out, "");

    std::string err;
    EXPECT_EQ(RunTool({"ahead", "1000", "46", "3", "1"}, &out, &err), 1);
    EXPECT_EQ(err, "vantrel-sim: the device is 20000 days old: 46000 days on would pass the oldest it may be, "
                   "65536 days\n");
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

// Rounds to the nearest whole number with halves going up: 2.5 gives 3 and -2.5 gives -2, where
// std::round would give -3.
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
    // Two options may share a range and differ in resolution: options 1 and 2 both use range 0, at
    // 17 and 18 bits.
    const Input inputs[] = {{1, 0, 17}, {2, 0, 18}, {3, 1, 17}, {4, 1, 18}, {5, 2, 17}, {6, 3, 17}, {7, 4, 17}};
    // On a 10 V span the points lie 5 microvolts apart, against 76 microvolts for one 17-bit
    // count, so some 15 points fall within a count.
    const int steps = 2000000;
    for (const Input &input : inputs) {
        const vsim::InputRange &range = vsim::InputRangeAt(input.range);
        double grid = range.spanVolts / steps;
        double scanned = 0.0;
        for (int i = 0; i <= steps; i++) {
            double volts = range.lowVolts + i * grid;
            // The response without noise is rounded to a whole count and turned back to volts with
            // the stored constants, so rounding is part of the error measured.
            double raw = Round(model.InputCounts(input.range, input.resolution, volts));
            double reading = vsim::RawToVolts(constants, input.range, input.resolution, raw);
            scanned = std::max(scanned, std::fabs(reading - volts));
        }
        double computed = errors[static_cast<size_t>(input.option - 1)].worst;
        // The results are indexed by option number minus one, which holds only while WorstErrors
        // returns them in option order.
        EXPECT_EQ(errors[static_cast<size_t>(input.option - 1)].option, input.option);
        EXPECT_GE(computed, scanned - 1e-12) << "option " << input.option;
        // Between two code steps the reading stands still while the voltage moves, so the error
        // changes volt for volt. The scan can therefore miss the peak by at most one grid step,
        // and it may never find more than WorstErrors does.
        EXPECT_LE(computed, scanned + grid) << "option " << input.option;
    }
    // The outputs are scanned from 0.5 V to 4.5 V in steps of 2 microvolts. DAC0 and DAC1 are
    // options 8 and 9, hence the indexes 7 and 8.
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
                // Input errors are judged as a share of the span: 0.02 to 0.5 percent is 2 to 50
                // mV on 10 V, but 0.125 to 3.125 mV on 0.625 V.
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
    // For this many normal draws the mean typically strays by about 0.003 and the variance by
    // about 0.004, so 0.02 leaves ample room for chance.
    EXPECT_NEAR(mean, 0.0, 0.02);
    EXPECT_NEAR(squares / count - mean * mean, 1.0, 0.02);
    EXPECT_LE(extreme, 6.0);
    // About 56 of 120000 normal draws lie beyond 3.5, so a source whose tails are cut too short
    // fails here.
    EXPECT_GT(extreme, 3.5);
}

// The program's own procedures on the simulated device, their prompts
// answered as the technician would from the meter and the thermometer:
// the quantities they calibrate must come out far more accurate.
class FactoryCalibration : public testsupport::SimulatorTest {
protected:
    // The base class goes first because the trace file is placed in its folder_.
    void SetUp() override {
        SimulatorTest::SetUp();
        trace_ = (folder_ / "trace").string();
    }
    // The byte source holds a pointer to a Technician that is local to the test. Clearing it here
    // covers a test left early by an exception.
    void TearDown() override {
        SetConsoleByteSource(nullptr, nullptr);
        SimulatorTest::TearDown();
    }

    // Types, at each prompt, what the meter shows for the code DAC0 was
    // last given (the driver's trace tells which), or the thermometer.
    struct Technician {
        const vsim::DeviceModel *model = nullptr;
        std::string trace;
        bool thermometer = false;
        std::string line;
        // Index of the next byte of line to hand out. When it equals the length, the answer is
        // used up; both start at zero, so the first request composes one.
        size_t next = 0;
        // Counts composed lines, not bytes.
        int answers = 0;
    };

    // Gives the console one byte per call. A new line is composed once the last is used up, so the
    // meter is read when the prompt asks, after the procedure has set the output. "2.431000" and
    // its newline take nine calls.
    static int Answer(void *context) {
        Technician *who = static_cast<Technician *>(context);
        if (who->next == who->line.size()) {
            who->line = (who->thermometer ? vsim::FormatFixed(who->model->TemperatureCelsius(), 2)
                                          : vsim::FormatFixed(MeterVolts(*who), 6)) + "\n";
            who->next = 0;
            who->answers++;
        }
        return static_cast<unsigned char>(who->line[who->next++]);
    }

    // Reads the whole trace again at each answer and keeps the last DAC0 code in it, so the driver
    // must have written that line before the prompt is read.
    static double MeterVolts(const Technician &who) {
        std::istringstream trace(testsupport::FileText(who.trace));
        // With no DAC0 line in the trace, stod turns this text into a NaN instead of throwing.
        std::string line, code = "nan";
        const std::string setDac0 = "ePut 20 0 ";
        while (std::getline(trace, line)) {
            // The prefix is ten characters long. In "ePut 20 0 32000 -> ..." the arrow starts at
            // 15, so five characters, "32000", are taken.
            if (line.compare(0, setDac0.size(), setDac0) == 0)
                code = line.substr(setDac0.size(), line.find(" ->") - setDac0.size());
        }
        return who.model->OutputVolts(0, who.model->HeldOutputCode(std::stod(code)));
    }

    // Options 3 (0 to 5 V), 8 (DAC0) and 10 (the sensor) by the program's
    // own procedures on the open device, answered from model; their
    // results go into table. Each must succeed, with four meter readings
    // for the input range, none for DAC0 (read through the input) and one
    // temperature.
    void CalibrateThree(const vsim::DeviceModel &model, vsim::CalTable *table) {
        const CalOptionEntry *input = CalOptionEntryFor(CAL_OPTION_0_5V);
        const CalOptionEntry *dac0 = CalOptionEntryFor(CAL_OPTION_DAC0);
        const CalOptionEntry *temperature = CalOptionEntryFor(CAL_OPTION_TEMPERATURE);
        Technician technician;
        technician.model = &model;
        technician.trace = trace_;
        SetConsoleByteSource(Answer, &technician);
        testing::internal::CaptureStdout();
        double slope = 0.0, offset = 0.0;
        int inputDone = CalibrateInputRange(handle_, EDITION_STANDARD, CAL_OPTION_0_5V, &slope, &offset);
        (*table)[input->slopeSlot] = slope;
        (*table)[input->offsetSlot] = offset;
        int meterAnswers = technician.answers;
        int dacDone =
            CalibrateDac(handle_, 0, (*table)[input->slopeSlot], (*table)[input->offsetSlot], &slope, &offset);
        (*table)[dac0->slopeSlot] = slope;
        (*table)[dac0->offsetSlot] = offset;
        technician.thermometer = true;
        int temperatureDone = CalibrateTemperature(handle_, &slope);
        (*table)[temperature->slopeSlot] = slope;
        std::string printed = testing::internal::GetCapturedStdout();
        SetConsoleByteSource(nullptr, nullptr);
        ASSERT_EQ(inputDone, 0) << printed;
        ASSERT_EQ(dacDone, 0) << printed;
        ASSERT_EQ(temperatureDone, 0) << printed;
        EXPECT_EQ(meterAnswers, 4);
        EXPECT_EQ(technician.answers, 5);
    }

    static bool Calibrated(int option) {
        return option == CAL_OPTION_0_5V || option == CAL_OPTION_DAC0 || option == CAL_OPTION_TEMPERATURE;
    }

    // The three calibrated quantities far more accurate, the others untouched.
    static void ExpectTheThreeCorrected(const std::vector<vsim::QuantityError> &before,
                                        const std::vector<vsim::QuantityError> &after) {
        ASSERT_EQ(before.size(), after.size());
        for (size_t i = 0; i < before.size(); i++) {
            SCOPED_TRACE(testing::Message() << "option " << before[i].option);
            if (Calibrated(before[i].option))
                EXPECT_LT(after[i].worst, before[i].worst / 10);
            else
                EXPECT_EQ(after[i].worst, before[i].worst);
        }
    }

    std::string trace_;
    DeviceHandle handle_ = 0;
};

TEST_F(FactoryCalibration, TheProceduresCorrectTheDrift) {
    for (const char *seed : {"1", "2", "3", "4", "5"}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        vsim::ClearSettings();
        vsim::SetSetting("VANTREL_SIM_SEED", seed);
        vsim::SetSetting("VANTREL_SIM_TRACE", trace_.c_str());
        std::filesystem::remove(trace_);
        VantrelSimReset();
        vsim::DeviceModel model(vsim::Profile::Factory, std::stoull(seed), false);
        ASSERT_EQ(Open(&handle_), MORVANE_NOERROR);
        vsim::CalTable table = ReadTable(handle_);
        std::vector<vsim::QuantityError> before = model.WorstErrors(table, 0);
        CalibrateThree(model, &table);
        if (HasFatalFailure())
            return;

        ASSERT_EQ(WriteTable(handle_, table), MORVANE_NOERROR);
        ExpectTheThreeCorrected(before, model.WorstErrors(table, 0));
    }
}

// A calibration five years on fits the device of that age: what its
// constants leave then is the calibration's own small error, while at age
// 0 they would leave the five years' drift itself (the change of the
// device's truth under any fixed constants). Ageing after it drifts from
// there, at the device's trend give or take its walk, and the state file
// keeps the age through the write.
TEST_F(FactoryCalibration, ACalibrationAtAnAgeCorrectsTheDeviceOfThatAge) {
    const uint32_t fiveYears = 1826;
    UseState(folder_ / "device.state");
    vsim::SetSetting("VANTREL_SIM_SHOCKS", "0");
    vsim::SetSetting("VANTREL_SIM_TRACE", trace_.c_str());
    ASSERT_EQ(RunTool({"age", std::to_string(fiveYears)}), 0);
    VantrelSimReset();
    vsim::DeviceModel model(vsim::Profile::Factory, vsim::DEFAULT_SEED, false);
    vsim::DeviceModel young = model;
    model.SetAge(fiveYears, false);
    ASSERT_EQ(Open(&handle_), MORVANE_NOERROR);
    vsim::CalTable table = ReadTable(handle_);
    // The drift of the 0 to 5 V range over the five years, at its ends.
    double drift = 0.0;
    for (double volts : {0.0, 5.0}) {
        double now = 0.0, then = 0.0;
        ASSERT_TRUE(model.TrueError(table, CAL_OPTION_0_5V, 0, volts, &now));
        ASSERT_TRUE(young.TrueError(table, CAL_OPTION_0_5V, 0, volts, &then));
        drift = std::max(drift, std::fabs(now - then));
    }
    ASSERT_GT(drift, 150e-6);  // this seed's drift, well above the calibration's floor
    std::vector<vsim::QuantityError> before = model.WorstErrors(table, 0);
    CalibrateThree(model, &table);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(WriteTable(handle_, table), MORVANE_NOERROR);
    EXPECT_EQ(testsupport::FileText(path_).rfind("vantrel-sim state 2 factory 20111209 1826\n", 0), 0u);

    std::vector<vsim::QuantityError> after = model.WorstErrors(table, 0);
    std::vector<vsim::QuantityError> atZero = young.WorstErrors(table, 0);
    ExpectTheThreeCorrected(before, after);
    double leftOnRange = 0.0;
    for (size_t i = 0; i < before.size(); i++) {
        if (before[i].option == CAL_OPTION_0_5V) {
            // The floor of a 0 to 5 V calibration is about 28 uV (bench/README.md), the worst of 500 devices 46 uV.
            EXPECT_LT(after[i].worst, 60e-6);
            EXPECT_NEAR(atZero[i].worst, drift, 60e-6);
            leftOnRange = after[i].worst;
        }
    }
    // vantrel-sim sees the same device at the same age.
    std::string out;
    ASSERT_EQ(RunTool({"errors"}, &out), 0);
    EXPECT_NE(out.find("\n3  " + vsim::FormatFixed(leftOnRange, 9) + " V\n"), std::string::npos) << out;

    // A year on, the error at 4.5 V has moved by its trend, give or take the
    // walk: at most 15 uV and 8 ppm of 4.5 V after a year, four times over.
    double rate = ToolNumber({"drift", "3", "4.5"});
    double left = ToolNumber({"truth", "3", "4.5"});
    ASSERT_EQ(RunTool({"age", "365"}), 0);
    EXPECT_EQ(ToolNumber({"age"}), 2191);
    double found = ToolNumber({"truth", "3", "4.5"});
    EXPECT_NEAR(found - left, rate * 365 / 365.2425, 4 * (15e-6 + 8e-6 * 4.5));
    EXPECT_GT(std::fabs(rate), 10e-6);
}

}  // namespace
