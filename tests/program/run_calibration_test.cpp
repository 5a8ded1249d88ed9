#include <gtest/gtest.h>

#include <math.h>
#include <string.h>
#include <string>

#include "calibration/run_calibration.h"
#include "frontend/console_input.h"
#include "tests/program/scripted_driver.h"
#include "tests/support/test_support.h"

namespace {

// What the calibration run writes back: option 10 (temperature) on a
// standard Vantrel whose sensor reads 29815 counts, answered 25 degrees C
// and y, on a device that holds a table of distinct values.
class TemperatureRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::ForgetInstruments();
        ResetScriptedDriver(29815.0, 0, 0);
        scriptedDriver.edition = 0.0;
        for (int i = 0; i < CAL_CONSTANT_COUNT; i++)
            scriptedDriver.stored[i] = i + 0.25;
    }
    std::string Run() {
        const std::string typed = "25\ny\n";
        testsupport::TypedBytes answers = testsupport::TypedText(typed);
        SetConsoleByteSource(testsupport::ReadTypedByte, &answers);
        ConnectionChoice usb = {CONN_USB, "0"};
        testing::internal::CaptureStdout();
        RunCalibration(10, &usb);
        SetConsoleByteSource(nullptr, nullptr);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(TemperatureRunTest, UntouchedSlotsAreWrittenBackBitForBit) {
    scriptedDriver.stored[99] = -0.0;
    scriptedDriver.stored[100] = 5e-324;
    std::string output = Run();
    ASSERT_EQ(scriptedDriver.writes, 1);
    EXPECT_NE(output.find("Done calibrating."), std::string::npos);
    // 25 degrees C is 298.15 K, over 29815 counts: 0.01 K a count.
    EXPECT_DOUBLE_EQ(scriptedDriver.written[36], 0.01);
    for (int i = 0; i < CAL_CONSTANT_COUNT; i++) {
        if (i == 36)
            continue;
        SCOPED_TRACE(i);
        EXPECT_EQ(memcmp(&scriptedDriver.written[i], &scriptedDriver.stored[i], sizeof(double)), 0);
    }
}

TEST_F(TemperatureRunTest, TableHoldingANonFiniteSlotIsNeverWritten) {
    const double notFinite[] = {NAN, INFINITY, -INFINITY};
    for (double bad : notFinite) {
        SCOPED_TRACE(bad);
        SetUp();
        scriptedDriver.stored[100] = bad;
        std::string output = Run();
        EXPECT_EQ(scriptedDriver.writes, 0);
        EXPECT_NE(output.find("\nThe calibration table holds values that are not valid numbers.  Nothing was "
                              "written.\n"),
                  std::string::npos);
        EXPECT_EQ(output.find("Done calibrating."), std::string::npos);
    }
}

}  // namespace

namespace {

// An edition flag that no int can hold counts as a standard device, so an
// Apex-only option is refused rather than run on a blindly cast flag.
TEST(RunCalibration, EditionFlagThatIsNotAnIntegerCountsAsStandard) {
    const double flags[] = {NAN, 1e300, -INFINITY};
    for (double flag : flags) {
        SCOPED_TRACE(flag);
        ResetScriptedDriver(0.0, 0, 0);
        scriptedDriver.edition = flag;
        ConnectionChoice usb = {CONN_USB, "0"};
        testing::internal::CaptureStdout();
        RunCalibration(2, &usb);
        std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(output,
                  "USB\n\nCalibrating -5V to +5V (Vantrel Apex) range :\n"
                  "Cannot calibrate for this option,  This option is only available for \na Vantrel Apex\n\n");
        EXPECT_EQ(scriptedDriver.writes, 0);
    }
}

}  // namespace
