// verify's pure parts: the uncertainty budget, the standards file, the
// points and the record they fill in, and its readings at the console.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "calibration/cal_constants.h"
#include "calibration/cal_option.h"
#include "frontend/console_input.h"
#include "tests/support/test_support.h"
#include "vantrel-device/record/decision.h"
#include "vantrel-device/record/record_write.h"
#include "vantrel-device/verification/standards_file.h"
#include "vantrel-device/verification/verify_budget.h"
#include "vantrel-device/verification/verify_points.h"
#include "vantrel-device/verification/verify_prompt.h"

namespace {

using Json = nlohmann::json;

const double SQRT3 = 1.7320508075688772;

// The worked point of doc/verification.md: 0V to +5V at 2.4 V.
TEST(Budget, CombinesTheContributionsInQuadrature) {
    PointBudget budget = {};
    budget.samples = 32;
    budget.sampleDeviation = 47e-6;
    budget.deviceCount = 5.0 / 131072.0;
    budget.typedResolution = 1e-6;
    budget.referenceAccuracy = 35e-6 * 2.4 + 5e-6;
    double typeA = 47e-6 / sqrt(32.0);
    double typed = 1e-6 / (2 * SQRT3);
    double meter = (35e-6 * 2.4 + 5e-6) / SQRT3;
    double expected = sqrt(typeA * typeA + typed * typed + meter * meter);
    EXPECT_NEAR(CombinedUncertainty(&budget), expected, 1e-15);
    EXPECT_DOUBLE_EQ(ExpandedUncertainty(CombinedUncertainty(&budget)), 0.00011);
}

// Samples quieter than half a count keep its rounding; noisier ones dither it.
TEST(Budget, TheDevicesCountCountsOnlyWhileTheSamplesDoNotDitherIt) {
    PointBudget budget = {};
    budget.samples = 32;
    budget.deviceCount = 38e-6;
    EXPECT_NEAR(CombinedUncertainty(&budget), 38e-6 / (2 * SQRT3), 1e-18);
    budget.sampleDeviation = 38e-6;
    EXPECT_NEAR(CombinedUncertainty(&budget), 38e-6 / sqrt(32.0), 1e-18);
    // Without samples (an output set, not read) the count is none of the budget.
    budget.samples = 0;
    EXPECT_EQ(CombinedUncertainty(&budget), 0.0);
    budget.chainUncertainty = 2e-6;
    EXPECT_NEAR(CombinedUncertainty(&budget), 1e-6, 1e-18);
}

TEST(Budget, ExpandedUncertaintyIsRoundedUpToTwoDigits) {
    const struct {
        double value;
        double rounded;
    } cases[] = {{2.71e-5, 2.8e-5}, {2.7e-5, 2.7e-5}, {0.00058, 0.00058}, {0.000577, 0.00058},
                 {1.0, 1.0},        {0.951, 0.96},    {99.1, 100.0},       {0.1, 0.1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_NEAR(RoundUpToTwoDigits(c.value), c.rounded, c.rounded * 1e-12);
    }
    EXPECT_NEAR(ExpandedUncertainty(0.5e-5), 1e-5, 1e-17);
    EXPECT_EQ(ExpandedUncertainty(0.0), 0.0);
    EXPECT_DOUBLE_EQ(TestUncertaintyRatio(0.25e-3, 0.05e-3), 5.0);
}

TEST(Budget, TypedResolutionIsTheLastDigitTyped) {
    const struct {
        const char *text;
        double resolution;
    } cases[] = {{"0.980492", 1e-6}, {"4.5", 0.1}, {"12", 1.0},   {"1.25e-3", 1e-5}, {"-0.5", 0.1}, {"+3", 1.0},
                 {"1e2", 100.0},     {"0.500", 1e-3}, {"abc", 0.0}, {"1.2.3", 0.0},    {"", 0.0},     {"-", 0.0},
                 {"1e", 0.0},        {".", 0.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_NEAR(TypedResolution(c.text, (int32_t)strlen(c.text)), c.resolution, c.resolution * 1e-12);
    }
}

const char STANDARDS[] =
    "vantrel-device standards 1\n"
    "# the bench's meter and thermometer\n"
    "meter identification Bench multimeter DM-6, serial 21-0417\n"
    "meter certificate C-2026-1183\n"
    "meter due 2027-06-30\n"
    "meter accuracy 0.000035 0.000005\n"
    "\n"
    "thermometer identification Probe thermometer PT-100, serial 88-12\n"
    "thermometer certificate C-2026-1184\n"
    "thermometer due 2027-03-31\n"
    "thermometer accuracy 0.1\n";

TEST(Standards, ReadsEveryItem) {
    ReferenceStandards standards;
    char problem[PROBLEM_TEXT_SIZE] = "";
    ASSERT_EQ(ParseStandardsFile(STANDARDS, strlen(STANDARDS), &standards, problem), 0) << problem;
    EXPECT_STREQ(standards.meter.identification, "Bench multimeter DM-6, serial 21-0417");
    EXPECT_STREQ(standards.meter.certificate, "C-2026-1183");
    EXPECT_STREQ(standards.meter.due, "2027-06-30");
    EXPECT_DOUBLE_EQ(standards.meter.fraction, 35e-6);
    EXPECT_DOUBLE_EQ(standards.meter.fixed, 5e-6);
    EXPECT_STREQ(standards.thermometer.identification, "Probe thermometer PT-100, serial 88-12");
    EXPECT_STREQ(standards.thermometer.due, "2027-03-31");
    EXPECT_DOUBLE_EQ(standards.thermometer.fixed, 0.1);
    EXPECT_FALSE(IsOverdue(&standards.meter, "2027-06-30"));
    EXPECT_TRUE(IsOverdue(&standards.meter, "2027-07-01"));

    std::string windows = STANDARDS;
    for (size_t at = windows.find('\n'); at != std::string::npos; at = windows.find('\n', at + 2))
        windows.replace(at, 1, "\r\n");
    ASSERT_EQ(ParseStandardsFile(windows.data(), windows.size(), &standards, problem), 0) << problem;
    EXPECT_STREQ(standards.thermometer.certificate, "C-2026-1184");
}

std::string Replaced(const std::string &line, const std::string &with) {
    std::string text = STANDARDS;
    size_t at = text.find(line);
    return text.replace(at, line.size(), with);
}

TEST(Standards, RefusesADamagedFile) {
    const struct {
        std::string text;
        const char *problem;
    } cases[] = {
        {"", "the file is empty"},
        {Replaced("vantrel-device standards 1", "vantrel-device standards 2"), "not a standards file"},
        {Replaced("meter due 2027-06-30\n", ""), "meter due is missing"},
        {Replaced("meter due 2027-06-30", "meter due 2027-02-30"), "not a date"},
        {Replaced("meter due 2027-06-30", "meter due 30.06.2027"), "not a date"},
        {Replaced("meter accuracy 0.000035 0.000005", "meter accuracy 0.000035"), "not 2 numbers"},
        {Replaced("meter accuracy 0.000035 0.000005", "meter accuracy 0,000035 0.000005"), "not a finite number"},
        {Replaced("meter accuracy 0.000035 0.000005", "meter accuracy -1 0"), "not a finite number"},
        {Replaced("thermometer accuracy 0.1", "thermometer accuracy nan"), "not a finite number"},
        {Replaced("thermometer accuracy 0.1", "thermometer accuracy 0.1 0.2"), "not 1 number"},
        {Replaced("meter certificate C-2026-1183", "meter certificate C-\x01"), "without a control character"},
        {Replaced("meter certificate C-2026-1183", "meter certificate " + std::string(201, 'x')), "without a control character"},
        {Replaced("meter certificate C-2026-1183", "meter certificate "), "without a control character"},
        {std::string(STANDARDS) + "meter due 2027-06-30\n", "appears twice"},
        {std::string(STANDARDS) + "multimeter due 2027-06-30\n", "none of the items"},
        {std::string(STANDARDS) + std::string(4096, '#'), "larger than"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ReferenceStandards standards;
        char problem[PROBLEM_TEXT_SIZE] = "";
        EXPECT_EQ(ParseStandardsFile(c.text.data(), c.text.size(), &standards, problem), -1);
        EXPECT_NE(strstr(problem, c.problem), nullptr) << problem;
    }
}

TEST(Points, RangesByEdition) {
    int32_t options[VERIFY_QUANTITY_LIMIT];
    double resolutions[VERIFY_QUANTITY_LIMIT];
    ASSERT_EQ(VerifiedRanges(0.0, options, resolutions), 5);
    EXPECT_EQ(std::vector<int32_t>(options, options + 5), (std::vector<int32_t>{1, 3, 5, 6, 7}));
    ASSERT_EQ(VerifiedRanges(1.0, options, resolutions), 7);
    EXPECT_EQ(resolutions[1], 18.0);
    EXPECT_EQ(resolutions[3], 18.0);
    EXPECT_EQ(resolutions[2], 17.0);
    ASSERT_EQ(VerifiedRanges(2.0, options, resolutions), 7);
    EXPECT_EQ(resolutions[1], 17.0);
    EXPECT_EQ(resolutions[3], 17.0);
    EXPECT_TRUE(RangeCovers(7, 0.6));
    EXPECT_FALSE(RangeCovers(7, 1.2));
    EXPECT_TRUE(RangeCovers(1, 4.5));
    EXPECT_DOUBLE_EQ(RangeCount(3, 17), 5.0 / 131072.0);
    EXPECT_DOUBLE_EQ(RangeCount(4, 18), 5.0 / 131072.0 / 256.0);
    // Every range gets at least three of the voltages besides its zero.
    for (int32_t option = 1; option <= 7; option++) {
        int32_t covered = 0;
        for (double volts : VERIFY_VOLTS)
            covered += RangeCovers(option, volts) ? 1 : 0;
        EXPECT_GE(covered, 3) << option;
    }
}

// A device whose readings are the meter's, on a Vantrel (edition 0): every
// point passes, each range has its zero and the voltages it covers.
class Judged : public testing::Test {
protected:
    void SetUp() override {
        memset(&measured, 0, sizeof measured);
        memset(&report, 0, sizeof report);
        int32_t options[VERIFY_QUANTITY_LIMIT];
        double resolutions[VERIFY_QUANTITY_LIMIT];
        measured.rangeCount = VerifiedRanges(0.0, options, resolutions);
        for (int32_t r = 0; r < measured.rangeCount; r++) {
            measured.ranges[r].option = options[r];
            measured.ranges[r].resolution = resolutions[r];
            measured.ranges[r].zero = {0.0, 1e-5, 32};
            for (int32_t i = 0; i < VERIFY_VOLT_COUNT; i++)
                measured.ranges[r].points[i] = {VERIFY_VOLTS[i], 1e-5, 32};
        }
        for (int32_t i = 0; i < VERIFY_VOLT_COUNT; i++) {
            measured.meter[i] = {VERIFY_VOLTS[i], 1e-6};
            measured.dac1[i] = {VERIFY_VOLTS[i], 1e-5, 32};
        }
        measured.thermometer = {25.0, 0.01};
        measured.sensor = {298.15, 0.02, 32};
        measured.sensorCount = 0.01;
        report.kind = RECORD_VERIFICATION;
        report.rule = DECISION_GUARDED;
        snprintf(report.ruleStatement, sizeof report.ruleStatement, "%s", DecisionStatement(DECISION_GUARDED));
    }
    Measurements measured;
    VerificationRecord report;
};

TEST_F(Judged, AFaultlessDevicePassesEverywhere) {
    JudgeMeasurements(&measured, &report);
    ASSERT_EQ(report.quantityCount, 8);
    const int32_t points[] = {8, 8, 6, 5, 4, 7, 7, 1};  // options 1, 3, 5, 6, 7, DAC0, DAC1, sensor
    for (int32_t q = 0; q < report.quantityCount; q++) {
        SCOPED_TRACE(report.quantities[q].option);
        EXPECT_EQ(report.quantities[q].pointCount, points[q]);
        EXPECT_EQ(report.quantities[q].verdict, VERDICT_PASS);
        for (int32_t p = 0; p < report.quantities[q].pointCount; p++) {
            const RecordPoint &point = report.quantities[q].points[p];
            EXPECT_NEAR(point.error, 0.0, 1e-12);
            EXPECT_GT(point.uncertainty, 0.0);
            EXPECT_TRUE(point.decidable);
        }
    }
    // Only the -5 V to +5 V range leaves a part of itself unverified.
    ASSERT_EQ(report.exclusionCount, 1);
    EXPECT_STREQ(report.exclusions[0], MethodExclusion(1));
    EXPECT_NE(strstr(report.exclusions[0], "-5V to +5V"), nullptr);
    EXPECT_EQ(MethodExclusion(3), nullptr);
    EXPECT_EQ(report.verdict, VERDICT_PASS);
}

// The 0 V to +5 V range reads 1 % high with 2 mV offset: DAC1's reference
// is what AIN1's reading stands for on it, not the reading itself.
TEST_F(Judged, DacOneIsReferredToWhatTheVerifiedInputReads) {
    RangeReadings &input = measured.ranges[1];
    ASSERT_EQ(input.option, 3);
    input.zero.mean = 0.002;
    for (int32_t i = 0; i < VERIFY_VOLT_COUNT; i++) {
        input.points[i].mean = VERIFY_VOLTS[i] * 1.01 + 0.002;
        measured.dac1[i].mean = (VERIFY_VOLTS[i] + 0.003) * 1.01 + 0.002;  // DAC1 3 mV high
    }
    JudgeMeasurements(&measured, &report);
    const RecordQuantity &dac1 = report.quantities[6];
    ASSERT_EQ(dac1.option, 9);
    for (int32_t p = 0; p < dac1.pointCount; p++) {
        EXPECT_NEAR(dac1.points[p].reference, VERIFY_VOLTS[p] + 0.003, 1e-12);
        EXPECT_NEAR(dac1.points[p].error, -0.003, 1e-12);
    }
    EXPECT_EQ(report.quantities[1].verdict, VERDICT_FAIL);
    EXPECT_EQ(dac1.verdict, VERDICT_FAIL);
    EXPECT_EQ(report.verdict, VERDICT_FAIL);
}

TEST_F(Judged, AQuantityTakesItsWorstPointsVerdict) {
    // 0 V to +0.625 V: 0.05 mV + 0.06 µV/V limit; its top point just inside.
    RangeReadings &range = measured.ranges[4];
    ASSERT_EQ(range.option, 7);
    range.points[2].mean = VERIFY_VOLTS[2] + 0.000108;
    JudgeMeasurements(&measured, &report);
    const RecordQuantity &quantity = report.quantities[4];
    EXPECT_EQ(quantity.points[3].verdict, VERDICT_CONDITIONAL_PASS);
    EXPECT_EQ(quantity.points[1].verdict, VERDICT_PASS);
    EXPECT_EQ(quantity.verdict, VERDICT_CONDITIONAL_PASS);
    EXPECT_EQ(report.verdict, VERDICT_CONDITIONAL_PASS);
    report.rule = DECISION_SIMPLE;
    JudgeMeasurements(&measured, &report);
    EXPECT_EQ(report.quantities[4].verdict, VERDICT_PASS);
}

TEST_F(Judged, TheRecordHoldsEveryFieldInOrder) {
    JudgeMeasurements(&measured, &report);
    snprintf(report.date, sizeof report.date, "2026-12-18T10:00:00Z");
    snprintf(report.finished, sizeof report.finished, "2026-12-18T10:05:00Z");
    report.driverVersion = 2.6;
    for (int32_t slot = 0; slot < CAL_CONSTANT_COUNT; slot++)
        report.table.constants[slot] = slot * 0.5;
    snprintf(report.asset, sizeof report.asset, "A-17");
    snprintf(report.toolVersion, sizeof report.toolVersion, "0.92");
    static char text[RECORD_TEXT_LIMIT];
    size_t length = 0;
    char problem[PROBLEM_TEXT_SIZE] = "";
    ASSERT_EQ(FormatRecord(&report, text, sizeof text, &length, problem), 0) << problem;
    ASSERT_EQ(text[length - 1], '\n');
    Json record = Json::parse(std::string(text, length), nullptr, false);
    ASSERT_FALSE(record.is_discarded());
    std::vector<std::string> keys;
    for (auto item = record.begin(); item != record.end(); ++item)
        keys.push_back(item.key());
    // nlohmann::json sorts its keys; the record keeps the documented order.
    std::string written(text, length);
    std::vector<size_t> at;
    for (const char *key : {"\"format\"", "\"format_version\"", "\"kind\"", "\"asset\"", "\"technician\"",
                            "\"date\"", "\"finished\"", "\"tool_version\"", "\"driver_version\"", "\"connection\"",
                            "\"edition_flag\"", "\"edition\"", "\"constants\"", "\"table_crc32\"", "\"standards\"",
                            "\"temperature_start\"", "\"temperature_end\"", "\"decision_rule\"",
                            "\"coverage_factor\"", "\"exclusions\"", "\"quantities\"", "\"verdict\""})
        at.push_back(written.find(key));
    for (size_t i = 1; i < at.size(); i++)
        EXPECT_LT(at[i - 1], at[i]) << i;
    EXPECT_EQ(keys.size(), 22u);
    EXPECT_EQ(record["kind"], "verification");
    EXPECT_TRUE(record["technician"].is_null());
    EXPECT_EQ(record["constants"].size(), 128u);
    EXPECT_EQ(record["constants"][3], 1.5);
    EXPECT_FALSE(record["standards"]["traceable"].get<bool>());
    EXPECT_TRUE(record["standards"]["meter"].is_null());
    EXPECT_EQ(record["exclusions"].size(), 1u);
    EXPECT_EQ(record["quantities"].size(), 8u);
    EXPECT_EQ(record["quantities"][0]["points"].size(), 8u);
    EXPECT_EQ(record["quantities"][7]["unit"], "degrees C");
    EXPECT_EQ(record["decision_rule"]["name"], "guarded");
    EXPECT_EQ(record["verdict"], "pass");
}

TEST_F(Judged, NoRecordHoldsANumberThatIsNotFinite) {
    JudgeMeasurements(&measured, &report);
    static char text[RECORD_TEXT_LIMIT];
    size_t length = 0;
    char problem[PROBLEM_TEXT_SIZE] = "";
    report.table.constants[36] = NAN;
    EXPECT_EQ(FormatRecord(&report, text, sizeof text, &length, problem), -1);
    EXPECT_NE(strstr(problem, "slot 36"), nullptr) << problem;
    report.table.constants[36] = 0.01;
    report.quantities[2].points[1].device = INFINITY;
    EXPECT_EQ(FormatRecord(&report, text, sizeof text, &length, problem), -1);
    EXPECT_NE(strstr(problem, "not a finite number"), nullptr) << problem;
}

// With a standards file, the meter's and the thermometer's stated accuracy
// enter every point referred to them, and the record names both, overdue
// or not on the day of the verification.
TEST_F(Judged, TheStandardsAccuracyEntersItsPointsAndTheRecord) {
    static ReferenceStandards bench = {{"DM-6", "C-1", "2026-12-17", 35e-6, 5e-6},
                                       {"PT-100", "C-2", "2099-01-01", 0.0, 0.1}};
    report.allowOverdue = true;
    NameStandards(&bench, "2026-12-18", &report);
    JudgeMeasurements(&measured, &report);
    const RecordQuantity &dac0 = report.quantities[5];
    ASSERT_EQ(dac0.option, 8);
    double a = 35e-6 * 4.5 + 5e-6;
    double typed = 1e-6 / (2 * SQRT3);
    EXPECT_DOUBLE_EQ(dac0.points[6].uncertainty, RoundUpToTwoDigits(2 * sqrt(typed * typed + a * a / 3)));
    const RecordQuantity &sensor = report.quantities[7];
    ASSERT_EQ(sensor.option, 10);
    double typeA = 0.02 / sqrt(32.0);
    double digit = 0.01 / (2 * SQRT3);
    double stated = 0.1 / SQRT3;
    EXPECT_DOUBLE_EQ(sensor.points[0].uncertainty,
                     RoundUpToTwoDigits(2 * sqrt(typeA * typeA + digit * digit + stated * stated)));

    snprintf(report.date, sizeof report.date, "2026-12-18T10:00:00Z");
    snprintf(report.finished, sizeof report.finished, "2026-12-18T10:05:00Z");
    snprintf(report.asset, sizeof report.asset, "A-17");
    report.hasTechnician = true;
    snprintf(report.technician, sizeof report.technician, "J. Doe");
    snprintf(report.toolVersion, sizeof report.toolVersion, "0.92");
    static char text[RECORD_TEXT_LIMIT];
    size_t length = 0;
    char problem[PROBLEM_TEXT_SIZE] = "";
    ASSERT_EQ(FormatRecord(&report, text, sizeof text, &length, problem), 0) << problem;
    Json record = Json::parse(std::string(text, length), nullptr, false);
    ASSERT_FALSE(record.is_discarded());
    const Json &standards = record["standards"];
    EXPECT_TRUE(standards["traceable"].get<bool>());
    EXPECT_TRUE(standards["allow_overdue"].get<bool>());
    EXPECT_EQ(standards["meter"]["identification"], "DM-6");
    EXPECT_TRUE(standards["meter"]["overdue"].get<bool>());
    EXPECT_EQ(standards["meter"]["accuracy_fraction"], 35e-6);
    EXPECT_FALSE(standards["thermometer"]["overdue"].get<bool>());
    EXPECT_EQ(standards["thermometer"]["accuracy"], 0.1);
    EXPECT_FALSE(standards["thermometer"].contains("accuracy_fraction"));
    EXPECT_EQ(record["technician"], "J. Doe");
}

// The readings as typed: what is refused and asked again, what is asked about.
class TypedReadings : public testing::Test {
protected:
    void TearDown() override { SetConsoleByteSource(nullptr, nullptr); }

    int Ask(const std::string &text, double expected, double *value, double *resolution, std::string *printed) {
        typedText = text;
        typed = testsupport::TypedText(typedText);
        SetConsoleByteSource(testsupport::ReadTypedByte, &typed);
        testing::internal::CaptureStdout();
        int result = AskMeterReading(expected, value, resolution);
        *printed = testing::internal::GetCapturedStdout();
        return result;
    }

    std::string typedText;
    testsupport::TypedBytes typed;
};

TEST_F(TypedReadings, BadEntriesAreAskedAgain) {
    const std::string prompt = "Please enter the voltage your meter reads: ";
    const std::string invalid = "Invalid meter voltage: type the number your meter shows.\n";
    const struct {
        const char *typed;
        std::string said;
    } cases[] = {
        {"0,300012\n", "type a decimal point, not a comma\n"},
        {"abc\n", invalid},
        {"-\n", invalid},
        {"+\n", invalid},
        {"nan\n", invalid},
        {"inf\n", invalid},
        {"-inf\n", invalid},
        {"1e999\n", invalid},
        {"0.3 V\n", invalid},
        {"\n", ""},
        {"   \n", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        double value = 0.0;
        double resolution = 0.0;
        std::string printed;
        ASSERT_EQ(Ask(std::string(c.typed) + " 0.300012\r\n", 0.3, &value, &resolution, &printed), 0);
        EXPECT_EQ(value, 0.300012);
        EXPECT_NEAR(resolution, 1e-6, 1e-18);
        EXPECT_EQ(printed, prompt + c.said + prompt);
    }
}

TEST_F(TypedReadings, AReadingFarFromTheVoltageIsQuestioned) {
    double value = 0.0;
    double resolution = 0.0;
    std::string printed;
    const std::string prompt = "Please enter the voltage your meter reads: ";
    ASSERT_EQ(Ask("3.00012\nn\n0.300012\n", 0.3, &value, &resolution, &printed), 0);
    EXPECT_EQ(value, 0.300012);
    EXPECT_EQ(printed, prompt + "Is 3.00012 V right? (y or n) : " + prompt);
    ASSERT_EQ(Ask("3.00012\nx\ny\n", 0.3, &value, &resolution, &printed), 0);
    EXPECT_EQ(value, 3.00012);
    EXPECT_EQ(printed, prompt + "Is 3.00012 V right? (y or n) : Invalid answer.\nIs 3.00012 V right? (y or n) : ");
    // Within 10 % no question.
    ASSERT_EQ(Ask("0.329\n", 0.3, &value, &resolution, &printed), 0);
    EXPECT_EQ(printed, prompt);
}

TEST_F(TypedReadings, TheEndOfInputEndsTheAsking) {
    const char *cases[] = {"", "abc\n", "0,3\n", "3.0\n", "3.0\nx\n"};
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        double value = 0.0;
        double resolution = 0.0;
        std::string printed;
        EXPECT_EQ(Ask(text, 0.3, &value, &resolution, &printed), -1);
    }
}

}  // namespace
