// The routines under certificate and history where a fault would hide in
// plain sight: the digits of a stated uncertainty, escaping for HTML and
// CSS, the drift's fit, the lab file and the plot's scale.
#include <math.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "vantrel-device/basics/free_text.h"
#include "vantrel-device/reports/history_drift.h"
#include "vantrel-device/reports/lab_file.h"
#include "vantrel-device/reports/report_text.h"
#include "vantrel-device/reports/svg_plot.h"

namespace {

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
    EXPECT_TRUE(IsFreeText(longest.c_str(), longest.size()));
    longest += "x";
    EXPECT_FALSE(IsFreeText(longest.c_str(), longest.size()));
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
