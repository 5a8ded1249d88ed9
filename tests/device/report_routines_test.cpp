// The routines under certificate and history where a fault would hide in
// plain sight: the decision rule at its boundaries, calendar arithmetic,
// the digits of a stated uncertainty, escaping for HTML and CSS, the
// drift's fit, the lab file, the plot's scale, and where the records'
// reader judges beyond the schema; tests/certificate holds the table of
// records judged by the schema and by the reader alike.
#include <math.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "vantrel-device/reports/lab_file.h"
#include "vantrel-device/basics/crc32.h"
#include "vantrel-device/reports/history_drift.h"
#include "vantrel-device/record/record_read.h"
#include "vantrel-device/reports/report_text.h"
#include "vantrel-device/reports/svg_plot.h"

namespace {

TEST(DecisionRule, GuardedBandsAndTheirEdges) {
    struct Case {
        bool guarded;
        double error;
        int32_t verdict;
    };
    // limit 1, U 0.25: pass up to 0.75, conditional pass to 1,
    // conditional fail to 1.25, fail beyond; the sign never matters.
    const Case cases[] = {
        {true, 0.0, RECORD_PASS},
        {true, 0.75, RECORD_PASS},
        {true, -0.75, RECORD_PASS},
        {true, 0.7500001, RECORD_CONDITIONAL_PASS},
        {true, 1.0, RECORD_CONDITIONAL_PASS},
        {true, -1.0000001, RECORD_CONDITIONAL_FAIL},
        {true, 1.25, RECORD_CONDITIONAL_FAIL},
        {true, 1.2500001, RECORD_FAIL},
        {false, 1.0, RECORD_PASS},
        {false, -1.0000001, RECORD_FAIL},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RecordDecideVerdict(c.guarded, c.error, 1.0, 0.25), c.verdict) << c.error << (c.guarded ? " guarded" : " simple");
}

TEST(Calendar, DaysRoundTripAcrossLeapYearsAndCenturies) {
    EXPECT_EQ(RecordDayNumber("1970-01-01"), 0);
    EXPECT_EQ(RecordDayNumber("2000-03-01") - RecordDayNumber("2000-02-28"), 2);  // 2000 is a leap year
    EXPECT_EQ(RecordDayNumber("2100-03-01") - RecordDayNumber("2100-02-28"), 1);  // 2100 is not
    EXPECT_EQ(RecordUtcSeconds("2026-03-02T10:00:01Z") - RecordUtcSeconds("2026-03-01T10:00:00Z"), 86401);
    const char *days[] = {"0000-03-01", "1969-12-31", "2024-02-29", "2026-12-31", "9999-12-31"};
    for (const char *day : days) {
        char back[RECORD_DAY_SIZE];
        ASSERT_EQ(RecordFormatDay(RecordDayNumber(day), back), 0) << day;
        EXPECT_STREQ(back, day);
    }
    char text[RECORD_DAY_SIZE];
    EXPECT_EQ(RecordFormatDay(RecordDayNumber("9999-12-31") + 1, text), -1);
}

TEST(ReportNumbers, AnUncertaintyGetsTwoSignificantDigitsAndItsResultTheSameDecimals) {
    struct Case {
        double u;
        int decimals;
    };
    const Case cases[] = {{0.025, 3}, {0.25, 2}, {2.5, 1}, {25, 0}, {250, 0}, {0.0995, 2}, {0.00996, 3}, {0.1, 2}};
    for (const Case &c : cases)
        EXPECT_EQ(UncertaintyDecimals(c.u), c.decimals) << c.u;
    char text[REPORT_NUMBER_SIZE];
    FormatFixed(-0.0004, 3, text);
    EXPECT_STREQ(text, "0.000");  // no "-0.000" for a result that rounds to nothing
    FormatFixed(-0.0006, 3, text);
    EXPECT_STREQ(text, "-0.001");
    FormatFixed(1e300, 6, text);  // a hand-made record's number still fits
    EXPECT_STREQ(text, "1e+300");
}

std::string Escaped(void (*escape)(ReportText *, const char *), const char *plain) {
    char buffer[256];
    ReportText text;
    ReportStart(&text, buffer, sizeof buffer);
    escape(&text, plain);
    return buffer;
}

TEST(ReportText, RecordTextsCannotAddMarkupOrEndAStyle) {
    EXPECT_EQ(Escaped(ReportHtml, "<b a=\"1\" c='2'>&</b>"), "&lt;b a=&quot;1&quot; c=&#39;2&#39;&gt;&amp;&lt;/b&gt;");
    EXPECT_EQ(Escaped(ReportHtml, "\xc3\xa9t\xc3\xa9"), "\xc3\xa9t\xc3\xa9");
    std::string css = Escaped(ReportCssString, "a\"b\\c</style>");
    EXPECT_EQ(css.find('"'), std::string::npos);
    EXPECT_EQ(css.find("</"), std::string::npos);
    EXPECT_EQ(css, "a\\22 b\\5c c\\3c /style\\3e ");
}

TEST(ReportText, ATextThatDoesNotFitLeavesTheBufferWholeAndSaysSo) {
    char buffer[8];
    ReportText text;
    ReportStart(&text, buffer, sizeof buffer);
    ReportPrint(&text, "%s", "1234");
    ReportPrint(&text, "%s", "56789");
    EXPECT_TRUE(text.full);
    EXPECT_STREQ(buffer, "1234");
    ReportPrint(&text, "%s", "5");
    EXPECT_STREQ(buffer, "1234");  // nothing after the first loss
}

TEST(DriftFit, ThroughTheOriginWeightedByTheSamplesUncertainties) {
    // Two calibrations, each drifted 0.2 per year: exactly that, with the
    // uncertainty of the samples alone (no scatter to widen it).
    const DriftSample same[] = {{0.5, 0.1, 0.01}, {1.0, 0.2, 0.01}};
    DriftFit fit;
    ASSERT_EQ(FitDrift(same, 2, &fit), 0);
    EXPECT_NEAR(fit.perYear, 0.2, 1e-12);
    EXPECT_NEAR(fit.uncertainty, 1 / sqrt(0.25 / 1e-4 + 1.0 / 1e-4), 1e-12);
    EXPECT_FALSE(fit.scatter);
    // One sample: its own rate, its uncertainty over the time.
    ASSERT_EQ(FitDrift(same, 1, &fit), 0);
    EXPECT_NEAR(fit.perYear, 0.2, 1e-12);
    EXPECT_NEAR(fit.uncertainty, 0.02, 1e-12);
    // Samples that disagree far beyond their uncertainties widen it.
    const DriftSample scattered[] = {{1.0, 0.1, 0.001}, {1.0, 0.3, 0.001}};
    ASSERT_EQ(FitDrift(scattered, 2, &fit), 0);
    EXPECT_NEAR(fit.perYear, 0.2, 1e-12);
    EXPECT_TRUE(fit.scatter);
    EXPECT_NEAR(fit.uncertainty, 0.1, 1e-9);  // the standard error of the mean of 0.1 and 0.3
    // Nothing to fit: no time between, no uncertainty.
    const DriftSample none[] = {{0, 0.1, 0.01}, {1, 0.1, 0}};
    EXPECT_EQ(FitDrift(none, 2, &fit), -1);
    EXPECT_EQ(FitDrift(none, 0, &fit), -1);
}

TEST(DriftFit, WhenTheLimitIsReached) {
    double years = 0;
    EXPECT_EQ(DriftReachesLimit(0.1, 1.0, 0.3, &years), DRIFT_REACHES);
    EXPECT_NEAR(years, 3.0, 1e-12);
    EXPECT_EQ(DriftReachesLimit(0.1, 1.0, -0.55, &years), DRIFT_REACHES);  // towards -limit
    EXPECT_NEAR(years, 2.0, 1e-12);
    EXPECT_EQ(DriftReachesLimit(0.1, 1.0, 0.0, &years), DRIFT_NEVER);
    EXPECT_EQ(DriftReachesLimit(-1.0, 1.0, 0.3, &years), DRIFT_ALREADY);
}

TEST(LabFile, KeysValuesAndWhatIsRefused) {
    LabFile lab;
    char problem[PROBLEM_TEXT_SIZE];
    const char good[] = "# bench\r\nname:  Lab & Co \naddress: 1 Street\naddress: Town\nlocation: Bench 2\n";
    ASSERT_EQ(ParseLabFile(good, strlen(good), &lab, problem), 0) << problem;
    EXPECT_STREQ(lab.name, "Lab & Co");
    EXPECT_EQ(lab.addressCount, 2);
    EXPECT_STREQ(lab.address[1], "Town");
    EXPECT_STREQ(lab.customer, "");
    struct Case {
        const char *text;
        const char *problem;
    };
    const Case refused[] = {
        {"name: A\naddress: B\n", "it has no location: line"},
        {"address: B\nlocation: C\n", "it has no name: line"},
        {"name: A\nname: B\naddress: B\nlocation: C\n", "line 2: the key is there twice"},
        {"name: A\nphone: 1\n", "line 2: the key is none of"},
        {"name A\n", "line 1: not \"key: value\""},
        {"name: \n", "line 1: the value is not 1 to 200 characters"},
        {"name: a\tb\n", "line 1: the value is not 1 to 200"},
        {"name: \xff\n", "line 1: the value is not 1 to 200"},
        {"name: \xed\xa0\x80\n", "line 1: the value is not 1 to 200"},  // a surrogate in UTF-8
        {"address: 1\naddress: 2\naddress: 3\naddress: 4\naddress: 5\n", "line 5: more than 4 address lines"},
    };
    for (const Case &c : refused) {
        EXPECT_EQ(ParseLabFile(c.text, strlen(c.text), &lab, problem), -1) << c.text;
        EXPECT_NE(strstr(problem, c.problem), nullptr) << c.text << ": " << problem;
    }
    std::string longest(200, 'x');
    EXPECT_TRUE(IsPlainText(longest.c_str(), longest.size()));
    longest += "x";
    EXPECT_FALSE(IsPlainText(longest.c_str(), longest.size()));
}

TEST(Plot, StepsAreOneTwoOrFiveTimesAPowerOfTen) {
    EXPECT_DOUBLE_EQ(NiceStep(1.0, 5), 0.2);
    EXPECT_DOUBLE_EQ(NiceStep(0.0032, 6), 0.0005);
    EXPECT_DOUBLE_EQ(NiceStep(730, 4), 200);
    EXPECT_DOUBLE_EQ(NiceStep(0, 5), 1);
}

TEST(Plot, EveryPointGetsItsBarAndEachSeriesItsOwnMarker) {
    static ErrorPlot plot;
    memset(&plot, 0, sizeof plot);
    plot.title = "t <1>";
    plot.xTitle = "x";
    plot.yTitle = "y";
    plot.bandFixed = 1;
    plot.seriesCount = 2;
    plot.series[0] = PlotSeries{"as found", PLOT_OPEN_CIRCLE_DASHED, 3, {{0, 0.5, 0.1}, {1, 2, 0.1}, {2, -3, 0.2}}};
    plot.series[1] = PlotSeries{"as left", PLOT_FILLED_SQUARE_SOLID, 2, {{0, 0.1, 0.1}, {2, 0.2, 0.1}}};
    static char buffer[65536];
    ReportText text;
    ReportStart(&text, buffer, sizeof buffer);
    DrawErrorPlot(&text, &plot);
    ASSERT_FALSE(text.full);
    std::string svg = buffer;
    auto count = [&](const char *what) {
        size_t n = 0;
        for (size_t at = svg.find(what); at != std::string::npos; at = svg.find(what, at + 1))
            n++;
        return n;
    };
    EXPECT_EQ(count("<path d=\"M"), 5u);         // one U bar a point
    EXPECT_EQ(count("<circle"), 3u + 1u);        // as found, and its legend
    EXPECT_EQ(count("width=\"8\" height=\"8\""), 2u + 1u);  // as left, and its legend
    EXPECT_EQ(count("stroke-dasharray=\"7 4\""), 2u);  // the as-found line and its legend
    EXPECT_NE(svg.find("t &lt;1&gt;"), std::string::npos);
    EXPECT_EQ(svg.find("nan"), std::string::npos);
    // The frame holds the farthest point with its bar (-3.2), in whole steps.
    EXPECT_NE(svg.find(">-3<"), std::string::npos);
    EXPECT_EQ(svg.find(">-4<"), std::string::npos);
}

}  // namespace

namespace {

// A record of one point, valid against the schema, as nlohmann writes it;
// change() edits it before it is read.
std::string OnePointRecord(double error, double limit, double uncertainty, const char *verdict,
                           void (*change)(nlohmann::json *record) = nullptr) {
    nlohmann::json constants = nlohmann::json::array();
    std::string lines;
    for (int slot = 0; slot < 128; slot++) {
        constants.push_back(0.0);
        lines += "slot " + std::to_string(slot) + " 0\n";
    }
    char crc[9];
    snprintf(crc, sizeof crc, "%08lx", (unsigned long)Crc32(lines.c_str(), lines.size()));
    nlohmann::json point = {{"nominal", 24.5}, {"reference", 24.5}, {"device", 24.5 + error}, {"error", error},
                            {"limit", limit}, {"uncertainty", uncertainty}, {"tur", limit / uncertainty},
                            {"decidable", limit / uncertainty >= 1}, {"verdict", verdict}};
    nlohmann::json record = {
        {"format", "vantrel-device record"}, {"format_version", 1}, {"kind", "as left"}, {"asset", "A"},
        {"technician", nullptr}, {"date", "2026-03-02T10:00:00Z"}, {"finished", "2026-03-02T10:20:00Z"},
        {"tool_version", "0.92"}, {"driver_version", 2.6}, {"connection", {{"type", "USB"}, {"address", nullptr}}},
        {"edition_flag", 0}, {"edition", "Vantrel"}, {"constants", constants}, {"table_crc32", crc},
        {"standards", {{"traceable", false}, {"allow_overdue", false}, {"meter", nullptr}, {"thermometer", nullptr}}},
        {"temperature_start", 25}, {"temperature_end", 25},
        {"decision_rule", {{"name", "guarded"}, {"guard_band", "U"}, {"statement", "guarded"}}},
        {"coverage_factor", 2}, {"exclusions", nlohmann::json::array()},
        {"quantities", {{{"option", 10}, {"name", "Temperature"}, {"unit", "degrees C"}, {"limit_fraction", 0},
                         {"limit_fixed", limit}, {"traceability", "the thermometer"}, {"verdict", verdict},
                         {"points", {point}}}}},
        {"verdict", verdict}};
    if (change != nullptr)
        change(&record);
    return record.dump();
}

int Read(const std::string &text, std::string *problem = nullptr) {
    static VerificationRecord record;
    char why[PROBLEM_TEXT_SIZE];
    int result = ParseRecord(text.c_str(), text.size(), &record, why);
    if (problem != nullptr)
        *problem = why;
    return result;
}

TEST(RecordReader, AVerdictAtItsRulesBoundaryIsTakenEitherWay) {
    // |e| = limit - U exactly: pass by the rule; one rounding away, verify
    // may have said conditional pass, and neither is a hand edit.
    EXPECT_EQ(Read(OnePointRecord(0.4, 0.5, 0.1, "pass")), 0);
    EXPECT_EQ(Read(OnePointRecord(0.4, 0.5, 0.1, "conditional pass")), 0);
    EXPECT_EQ(Read(OnePointRecord(0.39, 0.5, 0.1, "pass")), 0);
    std::string problem;
    EXPECT_EQ(Read(OnePointRecord(0.39, 0.5, 0.1, "conditional pass"), &problem), -1);
    EXPECT_NE(problem.find("quantities[0].points[0]: the verdict 'conditional pass'"), std::string::npos) << problem;
    EXPECT_EQ(Read(OnePointRecord(-0.61, 0.5, 0.1, "fail")), 0);  // the sign never matters
    EXPECT_EQ(Read(OnePointRecord(-0.61, 0.5, 0.1, "conditional fail")), -1);
}

TEST(RecordReader, TextsAreCountedInCharactersAndJsonMustBeWhole) {
    auto longAsset = [](nlohmann::json *r) {
        std::string asset;
        for (int i = 0; i < 200; i++)
            asset += "\xc3\xa9";  // 400 bytes, 200 characters
        (*r)["asset"] = asset;
    };
    EXPECT_EQ(Read(OnePointRecord(0.1, 0.5, 0.05, "pass", longAsset)), 0);
    auto tooLong = [](nlohmann::json *r) { (*r)["asset"] = std::string(201, 'x'); };
    std::string problem;
    EXPECT_EQ(Read(OnePointRecord(0.1, 0.5, 0.05, "pass", tooLong), &problem), -1);
    EXPECT_EQ(problem, "asset: longer than 200 characters");
    std::string whole = OnePointRecord(0.1, 0.5, 0.05, "pass");
    EXPECT_EQ(Read(whole.substr(0, whole.size() - 1), &problem), -1);
    EXPECT_EQ(problem, "not JSON (damaged or cut short)");
}

}  // namespace
