// The measuring routines against the scripted driver: the three-line
// error report and the averaged reading, with and without a failing
// sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "measure/read_average.h"
#include "measure/report_if_error.h"
#include "tests/program/scripted_driver.h"

namespace {

TEST(ReportIfError, SuccessPrintsNothing) {
    ResetScriptedDriver(0.0, 0, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReportIfError(0, 123), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // On success the driver is not even asked for an error text.
    EXPECT_EQ(scriptedDriver.textRequests, 0);
}

TEST(ReportIfError, AnyOtherCodePrintsThreeLines) {
    // Negative codes are errors as well, so a test for code > 0 would miss two of these; INT32_MIN
    // also has no positive counterpart in 32 bits.
    const int32_t codes[] = {1, -1, 1011, INT32_MIN};
    for (int32_t code : codes) {
        SCOPED_TRACE(code);
        ResetScriptedDriver(0.0, 0, 0);
        testing::internal::CaptureStdout();
        EXPECT_EQ(ReportIfError(code, 57), -1);
        // The middle line's text comes from the scripted ErrorToString, and comparing the whole
        // output rules out anything extra.
        std::string expected = "Error number = " + std::to_string(code) + "\nError string = scripted failure " +
                               std::to_string(code) + "\nSource line number = 57\n";
        EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
    }
}

TEST(ReadAverage, AveragesCountSamplesOfTheChannel) {
    ResetScriptedDriver(1.5, 0, 0);
    double average = 0.0;
    EXPECT_EQ(ReadAverage(7, SAMPLES_PER_READING, CH_TEMP_SENSOR, &average), 0);
    EXPECT_EQ(average, 1.5);
    // One eGet per sample; as all samples are equal, the average alone could not reveal a wrong
    // count.
    EXPECT_EQ(scriptedDriver.gets, SAMPLES_PER_READING);
    EXPECT_EQ(scriptedDriver.lastRequest, REQ_AIN_READ);
    EXPECT_EQ(scriptedDriver.lastChannel, CH_TEMP_SENSOR);
}

TEST(ReadAverage, FailedSampleStopsAndLeavesTheAverage) {
    // Nineteen good samples precede the failure, so a partial average would replace -4.25.
    ResetScriptedDriver(1.5, 20, 1011);
    double average = -4.25;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReadAverage(7, SAMPLES_PER_READING, CH_AIN0, &average), -1);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(average, -4.25);
    EXPECT_EQ(scriptedDriver.gets, 20);
    EXPECT_EQ(output.rfind("Error number = 1011\nError string = scripted failure 1011\nSource line number = ", 0), 0u);
    // Three newlines mean one report; reporting the same failure again on the way out would make
    // six.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 3);
}

}  // namespace
