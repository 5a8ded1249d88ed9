// The tool's report of a failed driver call: one line on standard error
// naming the operation, the code and the driver's text; nothing for code 0.
#include <string>

#include <gtest/gtest.h>

#include "measure/report_if_error.h"
#include "vantrel-device/device/device_link.h"

namespace {

TEST(ToolReporter, OneLineNamingTheOperationAndTheCode) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(CheckDriverCall(&TOOL_REPORTER, 1011, 42, "eGet REQ_CAL_READ"), -1);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const std::string prefix = "vantrel-device: eGet REQ_CAL_READ failed: driver error 1011: ";
    ASSERT_EQ(errors.rfind(prefix, 0), 0u) << errors;
    EXPECT_GT(errors.size(), prefix.size() + 1) << "the driver's text is missing";
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line only";
    EXPECT_EQ(errors.find("42"), std::string::npos) << "the tool does not report source lines";
}

TEST(ToolReporter, SuccessSaysNothing) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(CheckDriverCall(&TOOL_REPORTER, MORVANE_NOERROR, 42, "GoOne"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
