// verify's pure parts: the uncertainty budget, the standards file, the
// points and the record they fill in, and its readings at the console.
#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "device_facts/device_facts.h"
#include "frontend/console_input.h"
#include "tests/support/test_support.h"
#include "vantrel-device/record/decision.h"
#include "vantrel-device/record/record_write.h"
#include "vantrel-device/record/standard_terms.h"
#include "vantrel-device/verification/meter_default.h"
#include "vantrel-device/verification/standards_file.h"
#include "vantrel-device/verification/typed_reading.h"
#include "vantrel-device/verification/verify_points.h"
#include "vantrel-device/verification/verify_prompt.h"

namespace {

using Json = nlohmann::json;

const double SQRT3 = 1.7320508075688772;

TEST(Budget, TypedResolutionIsTheLastDigitTyped) {
    const struct {
        const char *text;
        double resolution;
    } cases[] = {{"0.980492", 1e-6}, {"4.5", 0.1}, {"12", 1.0},   {"1.25e-3", 1e-5}, {"-0.5", 0.1}, {"+3", 1.0},
                 {"1e2", 100.0},     {"0.500", 1e-3}, {"abc", 0.0}, {"1.2.3", 0.0},    {"", 0.0},     {"-", 0.0},
                 {"1e", 0.0},        {".", 0.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The tolerance scales with the expected value, so for the texts that are no number it is
        // zero and the result has to be exactly 0.
        EXPECT_NEAR(TypedResolution(c.text, (int32_t)strlen(c.text)), c.resolution, c.resolution * 1e-12);
    }
}

// A complete format 2 file of twelve lines. The tests cut and replace parts of it by their exact
// text, and some expect a message that names a line, so a change of wording or of line count here
// has to be followed there. The 10 V range stands before the 1 V range so that the parser's
// sorting shows.
const char STANDARDS[] =
    "vantrel-device standards 2\n"
    "# the bench's meter and thermometer\n"
    "meter identification Bench multimeter DM-6, serial 21-0417\n"
    "meter certificate C-2026-1183\n"
    "meter due 2027-06-30\n"
    "meter range 10 V: 0.0035 % of reading + 0.0005 % of range, specification\n"
    "meter range 1 V: 0.004 % of reading + 0.000007 V, specification\n"
    "\n"
    "thermometer identification Probe thermometer PT-100, M\xc3\xbcller & Co\n"
    "thermometer certificate C-2026-1184\n"
    "thermometer due 2027-03-31\n"
    "thermometer accuracy 0.05 degrees C, expanded uncertainty k = 2\n";

TEST(Standards, ReadsEveryItem) {
    static ReferenceStandards standards;
    char problem[PROBLEM_TEXT_SIZE] = "";
    ASSERT_EQ(ParseStandardsFile(STANDARDS, strlen(STANDARDS), &standards, problem), 0) << problem;
    EXPECT_STREQ(standards.meter.identification, "Bench multimeter DM-6, serial 21-0417");
    EXPECT_STREQ(standards.meter.certificate, "C-2026-1183");
    EXPECT_STREQ(standards.meter.due, "2027-06-30");
    // The ranges in increasing order, whatever the file's.
    ASSERT_EQ(standards.meter.rangeCount, 2);
    const StandardAccuracy &one = standards.meter.ranges[0];
    const StandardAccuracy &ten = standards.meter.ranges[1];
    EXPECT_EQ(one.range, 1.0);
    EXPECT_DOUBLE_EQ(one.readingFraction, 40e-6);
    EXPECT_EQ(one.rangeFraction, 0.0);
    EXPECT_DOUBLE_EQ(one.fixed, 7e-6);
    EXPECT_EQ(ten.range, 10.0);
    EXPECT_DOUBLE_EQ(ten.readingFraction, 35e-6);
    EXPECT_DOUBLE_EQ(ten.rangeFraction, 5e-6);
    EXPECT_EQ(ten.kind, ACCURACY_SPECIFICATION);
    EXPECT_STREQ(standards.thermometer.identification, "Probe thermometer PT-100, M\xc3\xbcller & Co");
    ASSERT_EQ(standards.thermometer.rangeCount, 1);
    EXPECT_EQ(standards.thermometer.ranges[0].kind, ACCURACY_EXPANDED);
    EXPECT_EQ(standards.thermometer.ranges[0].coverageFactor, 2.0);
    EXPECT_DOUBLE_EQ(standards.thermometer.ranges[0].fixed, 0.05);
    EXPECT_TRUE(standards.meter.named);
    EXPECT_FALSE(IsOverdue(&standards.meter, "2027-06-30"));
    EXPECT_TRUE(IsOverdue(&standards.meter, "2027-07-01"));

    std::string windows = STANDARDS;
    for (size_t at = windows.find('\n'); at != std::string::npos; at = windows.find('\n', at + 2))
        windows.replace(at, 1, "\r\n");
    ASSERT_EQ(ParseStandardsFile(windows.data(), windows.size(), &standards, problem), 0) << problem;
    EXPECT_STREQ(standards.thermometer.certificate, "C-2026-1184");
    // As an editor on Windows saves it: a byte-order mark before the header.
    std::string marked = "\xEF\xBB\xBF" + windows;
    ASSERT_EQ(ParseStandardsFile(marked.data(), marked.size(), &standards, problem), 0) << problem;
    EXPECT_STREQ(standards.meter.identification, "Bench multimeter DM-6, serial 21-0417");
}

// The format before: one accuracy for every reading, specification limits.
TEST(Standards, ReadsTheFormatBefore) {
    // Format 1 writes the accuracy as two bare numbers, already fractions and not percent:
    // 0.000035 of the reading and a fixed 0.000005.
    const char one[] =
        "vantrel-device standards 1\n"
        "meter identification DM-6\nmeter certificate C-1\nmeter due 2027-06-30\nmeter accuracy 0.000035 0.000005\n"
        "thermometer identification PT-100\nthermometer certificate C-2\nthermometer due 2027-03-31\n"
        "thermometer accuracy 0.1\n";
    static ReferenceStandards standards;
    char problem[PROBLEM_TEXT_SIZE] = "";
    ASSERT_EQ(ParseStandardsFile(one, strlen(one), &standards, problem), 0) << problem;
    ASSERT_EQ(standards.meter.rangeCount, 1);
    // A range of 0 means that the file stated none. The second number therefore goes to fixed and
    // not to rangeFraction, since there is no range to take a fraction of.
    EXPECT_EQ(standards.meter.ranges[0].range, 0.0);
    EXPECT_DOUBLE_EQ(standards.meter.ranges[0].readingFraction, 35e-6);
    EXPECT_DOUBLE_EQ(standards.meter.ranges[0].fixed, 5e-6);
    EXPECT_EQ(standards.meter.ranges[0].kind, ACCURACY_SPECIFICATION);
    EXPECT_DOUBLE_EQ(standards.thermometer.ranges[0].fixed, 0.1);
}

// Gives a copy of STANDARDS with the first occurrence of line changed; an empty with removes it.
// The text has to occur there, or replace throws on the position find returns. Since "meter" is
// also part of "thermometer", the text needs to be long enough to hit the intended item first.
std::string Replaced(const std::string &line, const std::string &with) {
    std::string text = STANDARDS;
    size_t at = text.find(line);
    return text.replace(at, line.size(), with);
}

TEST(Standards, RefusesADamagedFile) {
    const std::string range10 = "meter range 10 V: 0.0035 % of reading + 0.0005 % of range, specification";
    const std::string range1 = "meter range 1 V: 0.004 % of reading + 0.000007 V, specification\n";
    const std::string thermometer = "thermometer accuracy 0.05 degrees C, expanded uncertainty k = 2";
    const struct {
        std::string text;
        const char *problem;
    } cases[] = {
        {"", "the file is empty"},
        {Replaced("vantrel-device standards 2", "vantrel-device standards 4"), "not a standards file"},
        {Replaced("meter due 2027-06-30", "meter due 2027-06-30\nmeter serial 21-0417"), "line 6 is none of the items"},
        {Replaced("meter due 2027-06-30\n", ""), "meter due is missing"},
        {Replaced("meter due 2027-06-30", "meter due 2027-02-30"), "not a date"},
        {Replaced("meter due 2027-06-30", "meter due 30.06.2027"), "not a date"},
        {Replaced(range10 + "\n", ""), "no meter range holds 5 V"},
        {Replaced(range10 + "\n" + range1, ""), "meter range is missing"},
        {Replaced(range10, "meter range 10 V: 0.0035 % + 0.0005 % of range, specification"), "meter range is not"},
        {Replaced(range10, "meter range 10 V: 0,0035 % of reading + 0.0005 % of range, specification"),
         "meter range is not"},
        {Replaced(range10, "meter range 10 V: -1 % of reading + 0.0005 % of range, specification"),
         "meter range is not"},
        {Replaced(range10, "meter range 10 V: 0.0035 % of reading + 0.0005 % of range"), "meter range is not"},
        {Replaced(range10, "meter range 10 V: 0.0035 % of reading + 0.0005 % of range, expanded uncertainty"),
         "meter range is not"},
        {Replaced(range10, "meter range 10 V: 0.0035 % of reading + 0.0005 % of range, expanded uncertainty k = 0"),
         "meter range is not"},
        {Replaced(range10, "meter range 0 V: 0.0035 % of reading + 0.0005 % of range, specification"),
         "meter range is not"},
        {Replaced(range1, range10 + "\n"), "the meter's 10 V range is there twice"},
        {Replaced(thermometer, "thermometer accuracy nan degrees C, specification"), "thermometer accuracy is not"},
        {Replaced(thermometer, "thermometer accuracy 0.1"), "thermometer accuracy is not"},
        {Replaced(thermometer, "thermometer accuracy 0.1 K, specification"), "thermometer accuracy is not"},
        {Replaced("meter certificate C-2026-1183", "meter certificate C-\x01"), "without a control character"},
        {Replaced("meter certificate C-2026-1183", "meter certificate C-\xc2\x9b" "2J"), "line 4: meter certificate is not"},
        {Replaced("meter certificate C-2026-1183", "meter certificate \xe2\x80\xae" "3811-6202-C"),
         "line 4: meter certificate is not"},  // shows as C-2026-1183
        {Replaced("thermometer identification", "thermometer identification \xe2\x81\xa6x\xe2\x81\xa9"),
         "thermometer identification is not"},
        // A byte-order mark is skipped at the start only, and only one.
        {"\xEF\xBB\xBF\xEF\xBB\xBF" + std::string(STANDARDS), "not a standards file"},
        {"\n\xEF\xBB\xBF" + std::string(STANDARDS), "not a standards file"},
        {"\xEF\xBB" + std::string(STANDARDS), "not a standards file"},
        {Replaced("meter certificate C-2026-1183", "meter certificate " + std::string(201, 'x')),
         "without a control character"},
        {Replaced("meter certificate C-2026-1183", "meter certificate "), "without a control character"},
        {std::string(STANDARDS) + "meter due 2027-06-30\n", "appears twice"},
        {std::string(STANDARDS) + thermometer + "\n", "appears twice"},
        {std::string(STANDARDS) + "meter accuracy 0.000035 0.000005\n", "none of the items"},
        {std::string(STANDARDS) + "multimeter due 2027-06-30\n", "none of the items"},
        {std::string(STANDARDS) + std::string(4096, '#'), "larger than"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        static ReferenceStandards standards;
        char problem[PROBLEM_TEXT_SIZE] = "";
        EXPECT_EQ(ParseStandardsFile(c.text.data(), c.text.size(), &standards, problem), -1);
        EXPECT_NE(strstr(problem, c.problem), nullptr) << problem;
    }
}

// Format 3 names the serial each instrument's *IDN? must give; format 2
// files still read, with none named.
TEST(Standards, FormatThreeNamesTheInstrumentsSerials) {
    static ReferenceStandards standards;
    char problem[PROBLEM_TEXT_SIZE] = "";
    std::string three = Replaced("vantrel-device standards 2", "vantrel-device standards 3") +
                        "meter serial BM17-0042\nthermometer serial TH3-7\n";
    ASSERT_EQ(ParseStandardsFile(three.c_str(), three.size(), &standards, problem), 0) << problem;
    EXPECT_STREQ(standards.meterSerial, "BM17-0042");
    EXPECT_STREQ(standards.thermometerSerial, "TH3-7");
    EXPECT_EQ(standards.meter.rangeCount, 2);
    std::string none = Replaced("vantrel-device standards 2", "vantrel-device standards 3");
    ASSERT_EQ(ParseStandardsFile(none.c_str(), none.size(), &standards, problem), 0) << problem;
    // Serials are optional in format 3. The same object held BM17-0042 from the parse before, so
    // an empty serial here also shows that a parse clears what an earlier one left.
    EXPECT_STREQ(standards.meterSerial, "");
    ASSERT_EQ(ParseStandardsFile(STANDARDS, strlen(STANDARDS), &standards, problem), 0) << problem;
    EXPECT_STREQ(standards.thermometerSerial, "");
    // A serial of 64 characters is one too many, and an escape character is refused by the same
    // rule. The literal with \x1b is split in two because B is a hexadecimal digit and would
    // otherwise be read as part of the escape.
    const struct {
        std::string text;
        const char *problem;
    } cases[] = {
        {three + "meter serial BM17-0043\n", "meter serial appears twice, on lines 13 and 15"},
        {none + "meter serial " + std::string(64, 'x') + "\n", "line 13: meter serial is not 1 to 63 characters"},
        {none + "meter serial A\x1b" "B\n", "line 13: meter serial is not 1 to 63 characters"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.problem);
        EXPECT_EQ(ParseStandardsFile(c.text.c_str(), c.text.size(), &standards, problem), -1);
        EXPECT_NE(strstr(problem, c.problem), nullptr) << problem;
    }
}

// The range a reading was taken on: the smallest that holds it, the wider
// of two within the lower's over-range; its two parts there.
TEST(Standards, TheRangeOfAReadingAndItsTerms) {
    static ReferenceStandards standards;
    char problem[PROBLEM_TEXT_SIZE] = "";
    ASSERT_EQ(ParseStandardsFile(STANDARDS, strlen(STANDARDS), &standards, problem), 0) << problem;
    // Worked for 0.3 V: the 1 V range holds it, with 40 ppm of 0.3 V = 12 µV and a fixed 7 µV. For
    // 4.5 V the 10 V range gives 157.5 µV and 5 ppm of 10 V = 50 µV. A negative reading counts by
    // its size, so -0.9 V has a positive reading part of 36 µV.
    const struct {
        double reading;
        double range;
        double readingPart;
        double rangePart;
    } cases[] = {
        {0.3, 1.0, 40e-6 * 0.3, 7e-6},
        // 1.1 V: the 1 V range's over-range, or the 10 V range: 10 V's is wider (94.5 µV against 51 µV).
        {1.1, 10.0, 35e-6 * 1.1, 50e-6},
        {4.5, 10.0, 35e-6 * 4.5, 50e-6},
        {-0.9, 1.0, 40e-6 * 0.9, 7e-6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reading);
        ReferenceTerms terms;
        ASSERT_EQ(StandardTermsAt(&standards.meter, REFERENCE_METER, c.reading, &terms), 0);
        EXPECT_EQ(terms.range, c.range);
        // The parts are in volts and a few microvolts in size, so the tolerance is set far below
        // them; a default relative to 1 would let wrong parts through.
        EXPECT_NEAR(terms.readingPart, c.readingPart, 1e-15);
        EXPECT_NEAR(terms.rangePart, c.rangePart, 1e-15);
    }
    // Without a standards file, the stated defaults, and not traceable.
    static VerificationRecord record;
    // The record starts from zeros, so the range and the accuracies checked below can only come
    // from NameStandards.
    memset(&record, 0, sizeof record);
    // A null standards pointer is a valid argument and selects the defaults: a meter with a single
    // 10 V range of 35 ppm of reading and 5 ppm of range, and a thermometer of 0.2 degrees C.
    NameStandards(nullptr, "2026-12-18", &record);
    EXPECT_FALSE(record.traceable);
    EXPECT_FALSE(record.meter.named);
    ASSERT_EQ(record.meter.rangeCount, 1);
    EXPECT_EQ(record.meter.ranges[0].range, 10.0);
    EXPECT_DOUBLE_EQ(record.meter.ranges[0].readingFraction, 35e-6);
    EXPECT_DOUBLE_EQ(record.meter.ranges[0].rangeFraction, 5e-6);
    EXPECT_EQ(record.meter.ranges[0].kind, ACCURACY_SPECIFICATION);
    EXPECT_DOUBLE_EQ(record.thermometer.ranges[0].fixed, 0.2);
    EXPECT_NE(strstr(record.meter.identification, "6 1/2-digit"), nullptr);
}

TEST(Points, RangesByEdition) {
    Quantity options[VERIFY_QUANTITY_LIMIT];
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
    EXPECT_TRUE(RangeCovers(QUANTITY_0_0V625, 0.6));
    EXPECT_FALSE(RangeCovers(QUANTITY_0_0V625, 1.2));
    EXPECT_TRUE(RangeCovers(QUANTITY_PM_5V, 4.5));
    EXPECT_DOUBLE_EQ(RangeCount(QUANTITY_0_5V, 17), 5.0 / 131072.0);
    EXPECT_DOUBLE_EQ(RangeCount(QUANTITY_0_5V_APEX, 18), 5.0 / 131072.0 / 256.0);
    // Every range gets at least three of the voltages besides its zero.
    const Quantity ranges[] = {QUANTITY_PM_5V,  QUANTITY_PM_5V_APEX, QUANTITY_0_5V,   QUANTITY_0_5V_APEX,
                               QUANTITY_0_2V5, QUANTITY_0_1V25,     QUANTITY_0_0V625};
    for (Quantity range : ranges) {
        int32_t covered = 0;
        for (double volts : VERIFY_VOLTS)
            covered += RangeCovers(range, volts) ? 1 : 0;
        EXPECT_GE(covered, 3) << range;
    }
}

// A device whose readings are the meter's, on a Vantrel (edition 0): every
// point passes, each range has its zero and the voltages it covers.
class Judged : public testing::Test {
protected:
    void SetUp() override {
        memset(&measured, 0, sizeof measured);
        memset(&report, 0, sizeof report);
        Quantity options[VERIFY_QUANTITY_LIMIT];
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
            measured.outputVolts[0][i] = VERIFY_VOLTS[i];
            measured.outputVolts[1][i] = VERIFY_VOLTS[i];
            measured.meter[i] = {VERIFY_VOLTS[i], 1e-6};
            measured.dac1[i] = {VERIFY_VOLTS[i], 1e-5, 32};
        }
        measured.thermometer = {25.0, 0.01};
        measured.sensor = {298.15, 0.02, 32};
        measured.sensorCount = 0.01;
        report.formatVersion = RECORD_FORMAT_VERSION;
        report.kind = RECORD_VERIFICATION;
        report.rule = DECISION_GUARDED;
        snprintf(report.ruleStatement, sizeof report.ruleStatement, "%s", DecisionStatement(DECISION_GUARDED));
        // The outputs' slopes: 842.5 and 842.8 codes per volt.
        report.table.constants[32] = 842.5;
        report.table.constants[34] = 842.8;
        NameStandards(nullptr, "2026-12-18", &report);
    }
    Measurements measured;
    VerificationRecord report;
};

TEST_F(Judged, AFaultlessDevicePassesEverywhere) {
    JudgeMeasurements(&measured, &report);
    // Five input ranges, two outputs and the sensor, in that order. The tests below find a
    // quantity by this index, 0 to 4 for the ranges, 5 and 6 for DAC0 and DAC1, 7 for the sensor,
    // and several check the option first to catch a shift.
    ASSERT_EQ(report.quantityCount, 8);
    // An input range has its zero and the voltages it covers: 1 + 7 = 8 for option 1, 1 + 3 = 4
    // for option 7. The outputs have no zero point, so they have 7.
    const int32_t points[] = {8, 8, 6, 5, 4, 7, 7, 1};  // options 1, 3, 5, 6, 7, DAC0, DAC1, sensor
    for (int32_t q = 0; q < report.quantityCount; q++) {
        SCOPED_TRACE(report.quantities[q].option);
        EXPECT_EQ(report.quantities[q].pointCount, points[q]);
        EXPECT_EQ(report.quantities[q].verdict, VERDICT_PASS);
        for (int32_t p = 0; p < report.quantities[q].pointCount; p++) {
            const RecordPoint &point = report.quantities[q].points[p];
            EXPECT_NEAR(point.error, 0.0, 1e-12);
            // No error does not mean no uncertainty: the budget has to be above zero even when the
            // device agrees exactly with its reference.
            EXPECT_GT(point.uncertainty, 0.0);
            EXPECT_TRUE(point.decidable);
            EXPECT_EQ(point.rule, DECISION_GUARDED);
        }
    }
    // Every quantity names what it leaves untested: the tops of the ranges
    // above the last test point, the -5 V to +5 V range's negative half, an
    // output's ends, the one temperature.
    ASSERT_EQ(report.exclusionCount, 8);
    EXPECT_STREQ(report.exclusions[0], "-5V to +5V: the negative half, -5 V to 0 V, and from 4.500 V to 5 V not "
                                       "tested: DAC0 gives no negative voltage, and no test point lies higher");
    EXPECT_STREQ(report.exclusions[4], "0V to +0.625V: from 0.600 V to the top of the range, 0.625 V, not tested");
    // An output has no zero point, so what lies below the lowest voltage, 0.300 V, is untested
    // too, unlike on the input ranges.
    EXPECT_STREQ(report.exclusions[5], "DAC0: below 0.300 V and from 4.500 V to its full scale, 4.86 V, not tested");
    EXPECT_STREQ(report.exclusions[7], "Temperature: tested at 25.00 degrees C only");
    // The zero counts as a tested point, so the tested span of option 7 begins at 0 V and ends at
    // its highest covered voltage.
    EXPECT_EQ(report.quantities[4].testedLow, 0.0);
    EXPECT_EQ(report.quantities[4].testedHigh, 0.6);
    // The outputs' decisions carry half a code: 0.5 / 842.5 V and 0.5 / 842.8 V.
    EXPECT_DOUBLE_EQ(report.quantities[5].points[0].halfCode, 0.5 / 842.5);
    EXPECT_DOUBLE_EQ(report.quantities[6].points[0].halfCode, 0.5 / 842.8);
    // Half a code belongs to voltages that are set. An input range sets none, so its points carry
    // 0.
    EXPECT_EQ(report.quantities[1].points[0].halfCode, 0.0);
    EXPECT_EQ(report.verdict, VERDICT_PASS);
}

// The 0 V to +5 V range reads 1 % high with 2 mV offset: DAC1's reference
// is what AIN1's reading stands for on it, not the reading itself.
TEST_F(Judged, DacOneIsReferredToWhatTheVerifiedInputReads) {
    RangeReadings &input = measured.ranges[1];
    ASSERT_EQ(input.option, 3);
    // The zero takes the same offset as the points, so that all readings lie on one straight line
    // and the expected references below are exact.
    input.zero.mean = 0.002;
    for (int32_t i = 0; i < VERIFY_VOLT_COUNT; i++) {
        input.points[i].mean = VERIFY_VOLTS[i] * 1.01 + 0.002;
        measured.dac1[i].mean = (VERIFY_VOLTS[i] + 0.003) * 1.01 + 0.002;  // DAC1 3 mV high
    }
    JudgeMeasurements(&measured, &report);
    const RecordQuantity &dac1 = report.quantities[6];
    ASSERT_EQ(dac1.option, 9);
    for (int32_t p = 0; p < dac1.pointCount; p++) {
        // Traced at 0.3 V: DAC1 gives 0.303 V, which the range reads as 0.303 * 1.01 + 0.002 =
        // 0.30803 V. Taking off the 2 mV and dividing by 1.01 returns 0.303 V, and the error is
        // 0.3 - 0.303 = -3 mV. At 4.5 V the result is 4.503 V, so the correction has to hold a
        // little beyond the last test point.
        EXPECT_NEAR(dac1.points[p].reference, VERIFY_VOLTS[p] + 0.003, 1e-12);
        EXPECT_NEAR(dac1.points[p].error, -0.003, 1e-12);
        // Its reference's own U comes with the range's points' k.
        EXPECT_EQ(dac1.points[p].budget.reference.source, REFERENCE_INPUT);
        // At 95 % coverage a single rectangle has k = 0.95 * √3 = 1.645 and a normal distribution
        // 1.96. A mixture of both falls between, so a fixed k of 2 carried over here would be
        // caught.
        EXPECT_GT(dac1.points[p].budget.reference.coverageFactor, 1.6);
        EXPECT_LT(dac1.points[p].budget.reference.coverageFactor, 2.0);
    }
    // The range fails by its own 1 % error. DAC1's failure is separate and comes from its 3 mV,
    // since the range's error has been taken out of its reference.
    EXPECT_EQ(report.quantities[1].verdict, VERDICT_FAIL);
    EXPECT_EQ(dac1.verdict, VERDICT_FAIL);
    EXPECT_EQ(report.verdict, VERDICT_FAIL);
}

TEST_F(Judged, AQuantityTakesItsWorstPointsVerdict) {
    // 0 V to +0.625 V at 0.6 V: a limit of 0.05 mV + 0.06 mV = 0.11 mV; an
    // error of 0.108 mV lies within it, but not by U.
    RangeReadings &range = measured.ranges[4];
    ASSERT_EQ(range.option, 7);
    // Index 2 among the measured voltages is index 3 in the report, because the report puts the
    // range's zero first.
    range.points[2].mean = VERIFY_VOLTS[2] + 0.000108;
    JudgeMeasurements(&measured, &report);
    const RecordQuantity &quantity = report.quantities[4];
    EXPECT_EQ(quantity.points[3].verdict, VERDICT_CONDITIONAL_PASS);
    EXPECT_EQ(quantity.points[1].verdict, VERDICT_PASS);
    EXPECT_EQ(quantity.verdict, VERDICT_CONDITIONAL_PASS);
    EXPECT_EQ(report.verdict, VERDICT_CONDITIONAL_PASS);
    // Simple acceptance there only if the point's TUR is 4 or more: with the
    // default meter's U near 0.06 mV it is not, and guarded acceptance decides.
    report.rule = DECISION_SIMPLE;
    // Judging the same report a second time has to replace the first results, and it takes the
    // rule from report.rule. The tolerance-to-uncertainty ratio here is about 0.11 mV / 0.06 mV =
    // 1.8, well below 4.
    JudgeMeasurements(&measured, &report);
    const RecordPoint &top = report.quantities[4].points[3];
    EXPECT_LT(top.tur, 4.0);
    EXPECT_EQ(top.rule, DECISION_GUARDED);
    EXPECT_EQ(top.verdict, VERDICT_CONDITIONAL_PASS);
    // DAC0's points have TURs far above 4: simple acceptance decides them.
    EXPECT_GT(report.quantities[5].points[0].tur, 4.0);
    // The rule is chosen point by point and kept with the point, so one report can hold both: 2.15
    // mV against about 0.05 mV gives a ratio near 40 here.
    EXPECT_EQ(report.quantities[5].points[0].rule, DECISION_SIMPLE);
}

// An output 1.55 mV off at 0.3 V, against a limit of 2.15 mV and a U near
// 0.05 mV: a pass by its error alone, but with the half code (0.59 mV)
// that any voltage between its codes may add, 2.14 mV: within the limit by
// less than U.
TEST_F(Judged, AnOutputsHalfCodeIsPartOfItsDecision) {
    // The error is the set voltage less the meter's reading, so a reading 1.55 mV too low gives an
    // error of +1.55 mV.
    measured.meter[0].value = VERIFY_VOLTS[0] - 0.00155;
    JudgeMeasurements(&measured, &report);
    const RecordPoint &point = report.quantities[5].points[0];
    ASSERT_EQ(report.quantities[5].option, 8);
    EXPECT_NEAR(point.error, 0.00155, 1e-12);
    EXPECT_NEAR(point.limit, 0.0005 * 0.3 + 0.002, 1e-12);
    EXPECT_LT(point.uncertainty, 0.1e-3);
    EXPECT_GT(point.uncertainty, 0.01e-3);
    EXPECT_EQ(point.verdict, VERDICT_CONDITIONAL_PASS);
    // The same numbers without the half code: 1.55 mV + 0.05 mV stays under 2.15 mV and passes.
    // With it, 2.14 mV + 0.05 mV = 2.19 mV goes over, which is what turns the verdict above into a
    // conditional pass.
    EXPECT_EQ(Decide(DECISION_GUARDED, point.error, point.limit, point.uncertainty), VERDICT_PASS);
}

TEST_F(Judged, TheRecordHoldsEveryFieldInOrder) {
    JudgeMeasurements(&measured, &report);
    snprintf(report.date, sizeof report.date, "2026-12-18T10:00:00Z");
    snprintf(report.finished, sizeof report.finished, "2026-12-18T10:05:00Z");
    report.driverVersion = 2.6;
    snprintf(report.asset, sizeof report.asset, "A-17");
    snprintf(report.toolVersion, sizeof report.toolVersion, "0.92");
    snprintf(report.item.manufacturer, sizeof report.item.manufacturer, "Morvane");
    snprintf(report.item.model, sizeof report.item.model, "Vantrel");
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
                            "\"edition_flag\"", "\"edition\"", "\"item\"", "\"received\"", "\"condition\"",
                            "\"constants\"", "\"table_crc32\"", "\"standards\"", "\"conditions\"",
                            "\"decision_rule\"", "\"coverage_probability\"", "\"exclusions\"", "\"quantities\"",
                            "\"verdict\""})
        at.push_back(written.find(key));
    for (size_t i = 1; i < at.size(); i++)
        EXPECT_LT(at[i - 1], at[i]) << i;
    EXPECT_EQ(keys.size(), 24u);
    EXPECT_EQ(record["format_version"], 4);
    EXPECT_EQ(record["kind"], "verification");
    EXPECT_TRUE(record["technician"].is_null());
    EXPECT_EQ(record["constants"].size(), 128u);
    EXPECT_EQ(record["constants"][32], 842.5);
    EXPECT_FALSE(record["standards"]["traceable"].get<bool>());
    EXPECT_FALSE(record["standards"]["meter"]["named"].get<bool>());
    EXPECT_TRUE(record["standards"]["meter"]["certificate"].is_null());
    EXPECT_EQ(record["exclusions"].size(), 8u);
    EXPECT_EQ(record["quantities"].size(), 8u);
    EXPECT_EQ(record["quantities"][0]["points"].size(), 8u);
    EXPECT_EQ(record["quantities"][7]["unit"], "degrees C");
    // Each point's test value: the zero reference's 0 V, then the voltages
    // DAC0 was set for; none for the sensor's one point.
    const Json &first = record["quantities"][0]["points"];
    EXPECT_EQ(first[0]["test_value"], 0.0);
    EXPECT_EQ(first[1]["test_value"], 0.3);
    EXPECT_EQ(first[7]["test_value"], 4.5);
    EXPECT_EQ(record["quantities"][5]["points"][0]["test_value"], 0.3);  // DAC0
    EXPECT_TRUE(record["quantities"][7]["points"][0]["test_value"].is_null());
    EXPECT_EQ(record["decision_rule"]["name"], "guarded");
    EXPECT_EQ(record["verdict"], "pass");
    // Each point keeps its budget's inputs and what follows from them.
    const Json &budget = record["quantities"][1]["points"][4]["budget"];
    EXPECT_EQ(budget["samples"], 32);
    EXPECT_EQ(budget["typed"], 1e-6);
    EXPECT_EQ(budget["reference"]["source"], "meter");
    EXPECT_EQ(budget["reference"]["range"], 10.0);
    EXPECT_EQ(budget["reference"]["kind"], "specification");
}

TEST_F(Judged, NoRecordHoldsANumberThatIsNotFinite) {
    JudgeMeasurements(&measured, &report);
    static char text[RECORD_TEXT_LIMIT];
    size_t length = 0;
    char problem[PROBLEM_TEXT_SIZE] = "";
    // JSON has no way to write NaN or infinity, so formatting has to fail, and the message has to
    // name the slot. The value is set after judging, so it reaches the formatter alone.
    report.table.constants[36] = NAN;
    EXPECT_EQ(FormatRecord(&report, text, sizeof text, &length, problem), -1);
    EXPECT_NE(strstr(problem, "slot 36"), nullptr) << problem;
    // Made finite again first; otherwise the next call would fail on slot 36 again and the point's
    // infinity would go untested.
    report.table.constants[36] = 0.01;
    report.quantities[2].points[1].device = INFINITY;
    EXPECT_EQ(FormatRecord(&report, text, sizeof text, &length, problem), -1);
    EXPECT_NE(strstr(problem, "not a finite number"), nullptr) << problem;
}

// With a standards file, the meter's and the thermometer's stated accuracy
// enter every point referred to them, each on its range, and the record
// names both, overdue or not on the day of the verification.
// A bench's meter of a 1 V and a 10 V range, due on meterDue, and a
// thermometer of a certificate's 0.05 degrees C at k = 2.
void BenchStandards(ReferenceStandards *bench, const char *meterDue) {
    memset(bench, 0, sizeof *bench);
    bench->meter = RecordStandard{true, "DM-6", "C-1", "", false, 2, {}};
    // The due date is copied separately because it is a character array, which cannot be
    // initialized from a pointer.
    snprintf(bench->meter.due, sizeof bench->meter.due, "%s", meterDue);
    // The order is range, fraction of reading, fraction of range, fixed part, kind and k. The
    // ranges stand in increasing order, as the parser leaves them, and k is 0 because a
    // specification states none.
    bench->meter.ranges[0] = StandardAccuracy{1.0, 40e-6, 0.0, 7e-6, ACCURACY_SPECIFICATION, 0.0};
    bench->meter.ranges[1] = StandardAccuracy{10.0, 35e-6, 5e-6, 0.0, ACCURACY_SPECIFICATION, 0.0};
    bench->thermometer = RecordStandard{true, "PT-100", "C-2", "2099-01-01", false, 1, {}};
    bench->thermometer.ranges[0] = StandardAccuracy{0.0, 0.0, 0.0, 0.05, ACCURACY_EXPANDED, 2.0};
}

TEST_F(Judged, TheStandardsAccuracyEntersItsPointsAndTheRecord) {
    static ReferenceStandards bench;
    // Due the day before the verification, so the meter is overdue by one day. With allowOverdue
    // set, the record stays traceable but marks the meter.
    BenchStandards(&bench, "2026-12-17");
    report.allowOverdue = true;
    NameStandards(&bench, "2026-12-18", &report);
    EXPECT_TRUE(report.traceable);
    EXPECT_TRUE(report.meter.overdue);
    EXPECT_FALSE(report.thermometer.overdue);
    JudgeMeasurements(&measured, &report);
    const RecordQuantity &dac0 = report.quantities[5];
    ASSERT_EQ(dac0.option, 8);
    // 0.3 V on the 1 V range: 40 ppm of 0.3 V and 7 µV; 4.5 V on the 10 V range: 35 ppm of 4.5 V and 50 µV.
    const ReferenceTerms &low = dac0.points[0].budget.reference;
    EXPECT_EQ(low.range, 1.0);
    EXPECT_NEAR(low.readingPart, 12e-6, 1e-15);
    EXPECT_NEAR(low.rangePart, 7e-6, 1e-15);
    const ReferenceTerms &high = dac0.points[6].budget.reference;
    EXPECT_EQ(high.range, 10.0);
    EXPECT_NEAR(high.readingPart, 157.5e-6, 1e-15);
    EXPECT_NEAR(high.rangePart, 50e-6, 1e-15);
    // The thermometer's certificate: 0.05 degrees C at k = 2, a normal of 0.025.
    const PointBudget &sensor = report.quantities[7].points[0].budget;
    ASSERT_EQ(report.quantities[7].option, 10);
    // The component is looked up by its name. Without this flag, a budget that lacks it would run
    // through the loop with nothing checked and pass.
    bool found = false;
    for (int32_t i = 0; i < sensor.componentCount; i++) {
        if (strcmp(sensor.components[i].source, "thermometer, its certificate") == 0) {
            found = true;
            EXPECT_EQ(sensor.components[i].distribution, DISTRIBUTION_NORMAL);
            // An expanded uncertainty is divided by its k, 0.05 / 2 = 0.025, where a
            // specification's limits are taken as a rectangle and divided by √3.
            EXPECT_NEAR(sensor.components[i].standardUncertainty, 0.025, 1e-15);
        }
    }
    EXPECT_TRUE(found);
}

// The meter and the thermometer read over SCPI: every point referred to the
// meter takes the 10 V range it was read on, even where the 1 V range's
// accuracy would hold the reading, and its readings and resolution in
// place of a typed digit; the record is of format 3.
TEST_F(Judged, AMeterReadOverScpiIsTakenOnItsRangeWithItsReadings) {
    static ReferenceStandards bench;
    BenchStandards(&bench, "2099-01-01");
    NameStandards(&bench, "2026-12-18", &report);
    report.meter.hasInstrument = true;
    report.meter.instrument = RecordInstrument{"Bench Labs", "BM-17", "1", "", 10.0, 1e-6, 10, 0.1};
    report.thermometer.hasInstrument = true;
    report.thermometer.instrument = RecordInstrument{"Bench Labs", "BM-17", "1", "", 0.0, 0.0, 5, 0.0};
    for (int32_t i = 0; i < VERIFY_VOLT_COUNT; i++)
        measured.meter[i] = {VERIFY_VOLTS[i], 1e-6, 10, 4e-6};
    measured.thermometer = {25.0, 0.0, 5, 0.01};
    JudgeMeasurements(&measured, &report);
    const RecordQuantity &dac0 = report.quantities[5];
    ASSERT_EQ(dac0.option, 8);
    // 0.3 V on the 10 V range: 35 ppm of 0.3 V = 10.5 µV and 5 ppm of 10 V = 50 µV.
    const PointBudget &low = dac0.points[0].budget;
    EXPECT_EQ(low.reference.range, 10.0);
    EXPECT_NEAR(low.reference.readingPart, 10.5e-6, 1e-15);
    EXPECT_NEAR(low.reference.rangePart, 50e-6, 1e-15);
    EXPECT_EQ(low.typed, 0.0);
    // DAC0 is set, not read: the meter's readings (4/√10 µV), its
    // resolution (1/(2√3) µV) and its two rectangles (10.5/√3, 50/√3 µV).
    ASSERT_EQ(low.componentCount, 4);
    EXPECT_STREQ(low.components[0].source, "meter, its readings");
    EXPECT_NEAR(low.components[0].standardUncertainty, 1.2649e-6, 0.0001e-6);
    EXPECT_STREQ(low.components[1].source, "meter, its resolution");
    EXPECT_NEAR(low.components[1].standardUncertainty, 0.28868e-6, 0.00001e-6);
    EXPECT_NEAR(low.combined, sqrt(1.6 + 1.0 / 12 + 10.5 * 10.5 / 3 + 2500.0 / 3) * 1e-6, 1e-12);
    // The thermometer: its 5 readings (0.01/√5), no resolution stated.
    const PointBudget &sensor = report.quantities[7].points[0].budget;
    EXPECT_EQ(sensor.referenceReadings, 5);
    EXPECT_EQ(sensor.typed, 0.0);
    bool found = false;
    for (int32_t i = 0; i < sensor.componentCount; i++) {
        if (strcmp(sensor.components[i].source, "thermometer, its readings") == 0) {
            found = true;
            EXPECT_NEAR(sensor.components[i].standardUncertainty, 0.01 / sqrt(5.0), 1e-15);
        }
        EXPECT_NE(strcmp(sensor.components[i].source, "typed digit"), 0);
    }
    EXPECT_TRUE(found);
    static char text[RECORD_TEXT_LIMIT];
    size_t length = 0;
    char problem[PROBLEM_TEXT_SIZE] = "";
    ASSERT_EQ(FormatRecord(&report, text, sizeof text, &length, problem), 0) << problem;
    EXPECT_NE(strstr(text, "\"format_version\": 4"), nullptr);
}

// The readings as typed: what is refused and asked again, what is asked about.
class TypedReadings : public testing::Test {
protected:
    // The tool's rule, as its main sets it: an answer counts only with its line end.
    void SetUp() override { SetConsoleCutLine(CONSOLE_CUT_LINE_IS_END); }
    void TearDown() override {
        SetConsoleByteSource(nullptr, nullptr);
        SetConsoleCutLine(CONSOLE_CUT_LINE_READ);
    }

    int Ask(const std::string &text, double expected, double *value, double *resolution, std::string *printed) {
        Type(text);
        testing::internal::CaptureStdout();
        int result = AskMeterReading(expected, value, resolution);
        *printed = testing::internal::GetCapturedStdout();
        return result;
    }

    // The thermometer's reading with the device's sensor at 25 degrees C.
    int AskThermometer(const std::string &text, double *value, double *resolution, std::string *printed) {
        Type(text);
        testing::internal::CaptureStdout();
        int result = AskThermometerReading(25.0, value, resolution);
        *printed = testing::internal::GetCapturedStdout();
        return result;
    }

    void Type(const std::string &text) {
        typedText = text;
        typed = testsupport::TypedText(typedText);
        SetConsoleByteSource(testsupport::ReadTypedByte, &typed);
    }

    std::string typedText;
    // A member and not a local of Ask, because its address is handed to the console and stays
    // there until TearDown.
    testsupport::TypedBytes typed;
};

TEST_F(TypedReadings, BadEntriesAreAskedAgain) {
    const std::string prompt = "Please enter the voltage your meter reads: ";
    const std::string invalid = "Invalid meter voltage: type the number your meter shows.\n";
    const std::string beyond = "A meter on its 10 V range shows -20 to 20 V at most: type what the meter shows.\n";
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
        // One sign at most.
        {"+-0.3\n", invalid},
        {"-+0.3\n", invalid},
        {"++0.3\n", invalid},
        {"--0.3\n", invalid},
        // No 10 V range shows these.
        {"20.000001\n", beyond},
        {"-20.000001\n", beyond},
        {"1e16\n", beyond},
        // A last digit coarser than a volt: no meter shows that.
        {"0e16\n", invalid},
        {"0.0e2\n", invalid},
        {"00e1\n", invalid},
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
    // Answering n drops the reading and goes back to the prompt. The new reading is near 0.3 V and
    // is taken without a question.
    ASSERT_EQ(Ask("3.00012\nn\n0.300012\n", 0.3, &value, &resolution, &printed), 0);
    EXPECT_EQ(value, 0.300012);
    EXPECT_EQ(printed, prompt + "Is 3.00012 V right? (y or n) : " + prompt);
    // An answer other than y or n repeats the question, not the prompt, so the reading typed is
    // kept until it is decided.
    ASSERT_EQ(Ask("3.00012\nx\ny\n", 0.3, &value, &resolution, &printed), 0);
    EXPECT_EQ(value, 3.00012);
    EXPECT_EQ(printed, prompt + "Is 3.00012 V right? (y or n) : Invalid answer.\nIs 3.00012 V right? (y or n) : ");
    // Within 10 % no question.
    ASSERT_EQ(Ask("0.329\n", 0.3, &value, &resolution, &printed), 0);
    EXPECT_EQ(printed, prompt);
}

TEST_F(TypedReadings, AReadingUpToWhatTheRangeShowsIsQuestionedNotRefused) {
    double value = 0.0;
    double resolution = 0.0;
    std::string printed;
    const std::string prompt = "Please enter the voltage your meter reads: ";
    ASSERT_EQ(Ask("19.99999\ny\n", 0.3, &value, &resolution, &printed), 0);
    EXPECT_EQ(value, 19.99999);
    EXPECT_EQ(printed, prompt + "Is 19.99999 V right? (y or n) : ");
    ASSERT_EQ(Ask("-19.99999\ny\n", 0.3, &value, &resolution, &printed), 0);
    EXPECT_EQ(value, -19.99999);
}

TEST_F(TypedReadings, TheEndOfInputEndsTheAsking) {
    // A last line with no line end is no reading, nor is a line that runs
    // on for 64 KiB with none.
    const std::string cases[] = {"", "abc\n", "0,3\n", "3.0\n", "3.0\nx\n", "0.3", "\n\n0.300012", "3.0\ny",
                                 std::string(CONSOLE_LINE_LIMIT, '0') + "\n0.3\n",
                                 "0.3" + std::string(CONSOLE_LINE_LIMIT, ' ') + "\n"};
    for (const std::string &text : cases) {
        SCOPED_TRACE(text.substr(0, 20));
        double value = 0.0;
        double resolution = 0.0;
        std::string printed;
        EXPECT_EQ(Ask(text, 0.3, &value, &resolution, &printed), -1);
    }
}

// Endless zeros, as from /dev/zero; counts what it hands out.
int EndlessZeros(void *context) {
    ++*static_cast<size_t *>(context);
    return 0;
}

TEST_F(TypedReadings, EndlessInputIsTheEndOfInputNotALoop) {
    size_t taken = 0;
    SetConsoleByteSource(EndlessZeros, &taken);
    double value = 0.0;
    double resolution = 0.0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(AskMeterReading(0.3, &value, &resolution), -1);
    EXPECT_EQ(AskThermometerReading(25.0, &value, &resolution), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(taken, (size_t)CONSOLE_LINE_LIMIT);
}

// The thermometer's readings: -10 to 60 degrees C, as typed.
TEST_F(TypedReadings, TheThermometerTakesOnlyAPlausibleTemperature) {
    const std::string prompt = "Please enter the current temperature degrees Celsius: ";
    const std::string outside = "A temperature here is -10 to 60 degrees C: type what the thermometer shows.\n";
    const std::string invalid = "Invalid temperature: type the number your thermometer shows.\n";
    const struct {
        const char *typed;
        std::string said;
    } cases[] = {
        {"1e16\n", outside},   {"10000000000000000\n", outside}, {"60.01\n", outside}, {"-10.01\n", outside},
        {"+-25\n", invalid},   {"-+25\n", invalid},              {"nan\n", invalid},   {"1e999\n", invalid},
        // A last digit coarser than a degree: 0 with a resolution of 1e16.
        {"0e16\n", invalid},   {"3e1\n", invalid},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        double value = 0.0;
        double resolution = 0.0;
        std::string printed;
        ASSERT_EQ(AskThermometer(std::string(c.typed) + "25.00\n", &value, &resolution, &printed), 0);
        EXPECT_EQ(printed, prompt + c.said + prompt);
        EXPECT_EQ(value, 25.0);
    }
    // A whole degree is a thermometer's last digit.
    double value = 0.0;
    double resolution = 0.0;
    std::string printed;
    ASSERT_EQ(AskThermometer("26\n", &value, &resolution, &printed), 0);
    EXPECT_EQ(value, 26.0);
    EXPECT_EQ(resolution, 1.0);
    // "2", all of a temperature cut off by the end of input, is none.
    value = 0.0;
    EXPECT_EQ(AskThermometer("2", &value, &resolution, &printed), -1);
    EXPECT_EQ(printed, prompt);
    EXPECT_EQ(value, 0.0);
}

// The default meter from the readings' digits, the coarsest of one
// verification's: the voltages DAC0 was set to, typed as each meter shows
// them, or read over SCPI (10 readings at the resolution the meter took,
// which is no display's digit and does not count).
TEST(MeterDefault, TheCoarsestReadingTellsTheMeter) {
    struct Case {
        const char *name;
        double digits[VERIFY_VOLT_COUNT];  // at 0.3, 0.45, 0.6, 1.2, 2.4, 3.6, 4.5 V
        double scale;                      // of every reading: DAC0 far off below 2 V
        int32_t wanted;
        double coarsest;
        int32_t at;
        int32_t readings = 0;              // 0: typed
    };
    const Case cases[] = {
        {"every digit 1 µV, 6 1/2 digits on the 1 V range", {1e-6, 1e-6, 1e-6, 1e-6, 1e-6, 1e-6, 1e-6}, 1,
         METER_DEFAULT_SIX_AND_A_HALF, 1e-6, 0},
        {"read over SCPI, whatever the resolution taken", {1e-4, 1e-4, 1e-4, 1e-4, 1e-3, 1e-3, 1e-3}, 1,
         METER_DEFAULT_SIX_AND_A_HALF, 0, 0, 10},
        {"10 µV, a 6 1/2-digit meter on its 10 V range", {1e-5, 1e-5, 1e-5, 1e-5, 1e-5, 1e-5, 1e-5}, 1,
         METER_DEFAULT_SIX_AND_A_HALF, 1e-5, 0},
        {"100 µV, a 5 1/2-digit meter on its 10 V range", {1e-4, 1e-4, 1e-4, 1e-4, 1e-4, 1e-4, 1e-4}, 1,
         METER_DEFAULT_FIVE_AND_A_HALF, 1e-4, 0},
        {"a 5 1/2-digit meter autoranging: 10 µV on its 1 V range, 100 µV above",
         {1e-5, 1e-5, 1e-5, 1e-4, 1e-4, 1e-4, 1e-4}, 1, METER_DEFAULT_FIVE_AND_A_HALF, 1e-4, 3},
        {"one reading typed short among 6 1/2-digit ones", {1e-6, 1e-4, 1e-6, 1e-6, 1e-6, 1e-6, 1e-6}, 1,
         METER_DEFAULT_FIVE_AND_A_HALF, 1e-4, 1},
        {"1 mV above 2 V: a 4 1/2-digit meter", {1e-4, 1e-4, 1e-4, 1e-4, 1e-3, 1e-3, 1e-3}, 1, METER_DEFAULT_NONE, 1e-3,
         4},
        {"a digit of 0.1 V", {1e-6, 1e-6, 1e-6, 1e-6, 1e-6, 1e-1, 1e-6}, 1, METER_DEFAULT_NONE, 1e-1, 5},
        {"100 µV with every reading below 2 V: a 4 1/2-digit meter's 2 V range too",
         {1e-4, 1e-4, 1e-4, 1e-4, 1e-4, 1e-4, 1e-4}, 0.4, METER_DEFAULT_NONE, 1e-4, 0},
    };
    for (const Case &c : cases) {
        static Measurements measured;
        memset(&measured, 0, sizeof measured);
        for (int32_t i = 0; i < VERIFY_VOLT_COUNT; i++) {
            measured.outputVolts[0][i] = VERIFY_VOLTS[i];
            measured.meter[i] = {VERIFY_VOLTS[i] * c.scale, c.digits[i], c.readings, 0.0};
        }
        MeterDigits digits;
        EXPECT_EQ(ChooseMeterDefault(&measured, &digits), c.wanted) << c.name;
        EXPECT_DOUBLE_EQ(digits.coarsest, c.coarsest) << c.name;
        EXPECT_EQ(digits.at, c.at) << c.name;
        EXPECT_DOUBLE_EQ(digits.highest, 4.5 * c.scale) << c.name;
    }
}

TEST(MeterDefault, TheChosenDefaultIsTheRecordsAndANamedMeterStays) {
    static Measurements measured;
    memset(&measured, 0, sizeof measured);
    for (int32_t i = 0; i < VERIFY_VOLT_COUNT; i++)
        measured.meter[i] = {VERIFY_VOLTS[i], 1e-4, 0, 0.0};
    static VerificationRecord record;
    memset(&record, 0, sizeof record);
    NameStandards(nullptr, "2026-12-18", &record);
    ASSERT_EQ(TakeMeterDefault(&measured, &record), 0);
    // The 5 1/2-digit meter's figures: 150 ppm of the reading and 30 ppm of its 10 V range, a limit.
    EXPECT_FALSE(record.meter.named);
    EXPECT_NE(strstr(record.meter.identification, "5 1/2-digit bench meter on its 10 V DC range, one year"), nullptr);
    ASSERT_EQ(record.meter.rangeCount, 1);
    EXPECT_EQ(record.meter.ranges[0].range, 10.0);
    EXPECT_EQ(record.meter.ranges[0].readingFraction, 150e-6);
    EXPECT_EQ(record.meter.ranges[0].rangeFraction, 30e-6);
    EXPECT_EQ(record.meter.ranges[0].kind, ACCURACY_SPECIFICATION);
    // At 4.5 V: 675 µV of the reading and 300 µV of the range.
    ReferenceTerms terms;
    ASSERT_EQ(StandardTermsAt(&record.meter, REFERENCE_METER, 4.5, &terms), 0);
    EXPECT_NEAR(terms.readingPart, 675e-6, 1e-15);
    EXPECT_NEAR(terms.rangePart, 300e-6, 1e-15);
    EXPECT_FALSE(record.traceable);
    // A meter a standards file names keeps its figures, whatever its readings' digits.
    static ReferenceStandards bench;
    memset(&bench, 0, sizeof bench);
    bench.meter = RecordStandard{true, "DM-6", "C-1", "2099-01-01", false, 1, {}};
    bench.meter.ranges[0] = StandardAccuracy{10.0, 20e-6, 4e-6, 0.0, ACCURACY_EXPANDED, 2.0};
    bench.thermometer = RecordStandard{true, "PT-100", "C-2", "2099-01-01", false, 1, {}};
    bench.thermometer.ranges[0] = StandardAccuracy{0.0, 0.0, 0.0, 0.05, ACCURACY_EXPANDED, 2.0};
    NameStandards(&bench, "2026-12-18", &record);
    for (int32_t i = 0; i < VERIFY_VOLT_COUNT; i++)
        measured.meter[i].resolution = 1e-3;
    EXPECT_EQ(TakeMeterDefault(&measured, &record), 0);
    EXPECT_STREQ(record.meter.identification, "DM-6");
    EXPECT_EQ(record.meter.ranges[0].readingFraction, 20e-6);
    // No standards file and a 1 mV digit: no default fits, nothing is decided.
    NameStandards(nullptr, "2026-12-18", &record);
    EXPECT_EQ(TakeMeterDefault(&measured, &record), -1);
}

}  // namespace
