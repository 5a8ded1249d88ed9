// The driver routines both programs share, against the scripted driver: the
// version gate, and that a failed call reaches the caller's reporter with
// its code and its operation, and stops the routine.
#include <gtest/gtest.h>

#include <math.h>

#include <string>

#include "measure/device_access.h"
#include "measure/measuring_setup.h"
#include "measure/read_average.h"
#include "measure/report_if_error.h"
#include "tests/program/scripted_driver.h"

namespace {

// Holds the latest report only; calls tells whether there was one, and whether there were more.
struct Reported {
    int calls;
    int32_t code;
    int32_t line;
    std::string operation;
};

// Global because the reporter's callback is given no context pointer through which a test could
// pass its own record.
Reported reported;

void Record(int32_t code, int32_t line, const char *operation) {
    reported.calls++;
    reported.code = code;
    reported.line = line;
    reported.operation = operation;
}

const DriverReporter RECORDER = {Record};

class DriverLayer : public testing::Test {
protected:
    // Clears the record only. The scripted driver is shared as well, so each test that uses it
    // calls ResetScriptedDriver first, and sets any further field after that.
    void SetUp() override { reported = Reported{0, 0, 0, ""}; }
};

TEST(DriverGate, RefusesOlderAndUncomparableVersions) {
    const struct {
        double version;
        // The gate lies at 2.48 exactly, with no tolerance: 2.4799999 is refused. NAN compares
        // false with every number, so a gate that only refused versions below 2.48 would let it
        // through.
        bool supported;
    } cases[] = {{2.48, true}, {2.60, true}, {2.47, false}, {2.4799999, false}, {0.0, false},
                 {NAN, false}, {-INFINITY, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(DriverVersionIsSupported(c.version), c.supported);
    }
}

TEST_F(DriverLayer, FailedSampleReachesTheReporterAndStopsTheAverage) {
    // Gets are counted from 1, so four samples succeed and the fifth fails with 1011. Five gets in
    // all show that the loop stopped there, and the odd starting value of average shows that no
    // partial mean was stored.
    ResetScriptedDriver(1.5, 5, 1011);
    double average = -4.25;
    EXPECT_EQ(ReadAverageReporting(&RECORDER, 7, SAMPLES_PER_READING, CH_AIN1, &average), -1);
    EXPECT_EQ(average, -4.25);
    EXPECT_EQ(scriptedDriver.gets, 5);
    EXPECT_EQ(reported.calls, 1);
    EXPECT_EQ(reported.code, 1011);
    EXPECT_EQ(reported.operation, "eGet REQ_AIN_READ");
    // Only checked to be positive, as the exact line moves with edits to the source that reports
    // it.
    EXPECT_GT(reported.line, 0);
}

TEST_F(DriverLayer, AverageThroughAReporterTellsItNothingWhenAllIsWell) {
    ResetScriptedDriver(2.0, 0, 0);
    double average = 0.0;
    EXPECT_EQ(ReadAverageReporting(&RECORDER, 7, 4, CH_TEMP_SENSOR, &average), 0);
    EXPECT_EQ(average, 2.0);
    EXPECT_EQ(scriptedDriver.gets, 4);
    EXPECT_EQ(reported.calls, 0);
}

// The same loop hands back the spread: samples 2.5 and 1.5 in turn.
TEST_F(DriverLayer, AverageWithItsSpreadGivesTheSamplesStandardDeviation) {
    ResetScriptedDriver(2.0, 0, 0);
    scriptedDriver.alternate = 0.5;
    double average = 0.0;
    double deviation = -1.0;
    EXPECT_EQ(ReadAverageSpread(&RECORDER, 7, SAMPLES_PER_READING, CH_AIN0, &average, &deviation), 0);
    EXPECT_EQ(average, 2.0);
    // Each sample lies 0.5 from the mean, so 32 of them give a sum of squares of 32 * 0.25 = 8;
    // divided by n - 1 = 31, its root is about 0.508. The 32 is written out here and has to follow
    // SAMPLES_PER_READING if that changes.
    EXPECT_NEAR(deviation, 0.5 * sqrt(32.0 / 31.0), 1e-15);
    EXPECT_EQ(scriptedDriver.gets, SAMPLES_PER_READING);
}

TEST_F(DriverLayer, FailedSampleLeavesAverageAndSpread) {
    // Two samples are already in when the third fails; neither result may be touched by them.
    ResetScriptedDriver(2.0, 3, 1011);
    double average = -4.25;
    double deviation = -1.0;
    EXPECT_EQ(ReadAverageSpread(&RECORDER, 7, SAMPLES_PER_READING, CH_AIN0, &average, &deviation), -1);
    EXPECT_EQ(average, -4.25);
    EXPECT_EQ(deviation, -1.0);
    EXPECT_EQ(reported.calls, 1);
}

TEST_F(DriverLayer, FailedEditionReadNamesItsOperation) {
    ResetScriptedDriver(0.0, 1, 1003);
    double edition = 3.0;
    EXPECT_EQ(ReadEditionFlag(&RECORDER, 7, &edition), -1);
    EXPECT_EQ(reported.code, 1003);
    EXPECT_EQ(reported.operation, "eGet REQ_CONFIG_GET CFG_APEX_EDITION");
}

// A refused write must not be counted as stored, and names the write.
TEST_F(DriverLayer, FailedTableWriteNamesItsOperation) {
    ResetScriptedDriver(0.0, 0, 1015);
    // The reset has parameters for a failing eGet only, so the failing ePut is set by hand; it
    // fails with the code given to the reset.
    scriptedDriver.failAtPut = 1;
    double constants[CAL_CONSTANT_COUNT] = {};
    EXPECT_EQ(WriteCalTable(&RECORDER, 7, constants), -1);
    EXPECT_EQ(scriptedDriver.writes, 0);
    EXPECT_EQ(reported.code, 1015);
    EXPECT_EQ(reported.operation, "ePut REQ_CAL_WRITE");
}

TEST_F(DriverLayer, TableReadHandsOutTheWholeTable) {
    ResetScriptedDriver(0.0, 0, 0);
    // Each slot gets a value of its own, so a shifted or swapped slot shows. Multiples of 0.5 are
    // exact in a double, which allows the comparison with EXPECT_EQ.
    for (int i = 0; i < CAL_CONSTANT_COUNT; i++)
        scriptedDriver.stored[i] = i * 0.5;
    double constants[CAL_CONSTANT_COUNT];
    EXPECT_EQ(ReadCalTable(&RECORDER, 7, constants), 0);
    for (int i = 0; i < CAL_CONSTANT_COUNT; i++)
        EXPECT_EQ(constants[i], i * 0.5) << "slot " << i;
    EXPECT_EQ(reported.calls, 0);
}

// Each immediate setting reports its own operation and its own line.
TEST_F(DriverLayer, EachImmediateSettingNamesItself) {
    const struct {
        int (*set)(const DriverReporter *, DeviceHandle);
        const char *operation;
    } cases[] = {{EndRawOutputs, "ePut REQ_CONFIG_PUT CFG_DAC_RAW"},
                 {EndRawReadings, "ePut REQ_CONFIG_PUT CFG_AIN_RAW"}};
    int32_t lines[2] = {0, 0};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(cases[i].operation);
        ResetScriptedDriver(0.0, 0, 1001);
        scriptedDriver.failAtPut = 1;
        // SetUp runs once for the test and not for each case, so the record is cleared here too;
        // otherwise the second case could pass on the first one's report.
        reported = Reported{0, 0, 0, ""};
        EXPECT_EQ(cases[i].set(&RECORDER, 7), -1);
        EXPECT_EQ(reported.operation, cases[i].operation);
        lines[i] = reported.line;
    }
    // Two equal lines would mean that both settings report from one shared place, and the printed
    // line number could no longer tell them apart.
    EXPECT_NE(lines[0], lines[1]);
}

// The program's reporter keeps its three lines with the source line.
TEST_F(DriverLayer, ProgramReporterPrintsTheThreeLines) {
    ResetScriptedDriver(0.0, 0, 1011);
    scriptedDriver.failAtPut = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(SetOutput(&PROGRAM_REPORTER, 7, 0, 100.0), -1);
    std::string output = testing::internal::GetCapturedStdout();
    // rfind with position 0 matches at the start only, so this asks whether the output begins with
    // the text. The line number itself is left out of the comparison.
    EXPECT_EQ(output.rfind("Error number = 1011\nError string = scripted failure 1011\nSource line number = ", 0), 0u);
    // The reporter is handed the operation as well, but this one must not print it.
    EXPECT_EQ(output.find("ePut"), std::string::npos);
}

}  // namespace
