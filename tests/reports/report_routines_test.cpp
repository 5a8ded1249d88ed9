// The routines under certificate and history where a fault would hide in
// plain sight: the digits of a stated uncertainty, escaping for HTML and
// CSS, the lab file and the plot's scale and labels.
#include <math.h>
#include <string.h>

#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "vantrel-device/basics/free_text.h"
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

// A plot inside a band of +-1, its series to be filled in.
ErrorPlot *BlankPlot(const char *title, const char *xTitle, const char *yTitle) {
    static ErrorPlot plot;
    memset(&plot, 0, sizeof plot);
    plot.title = title;
    plot.xTitle = xTitle;
    plot.yTitle = yTitle;
    plot.bandFixed = 1;
    return &plot;
}

std::string Drawn(const ErrorPlot *plot) {
    static char buffer[65536];
    ReportText text;
    ReportStart(&text, buffer, sizeof buffer);
    DrawErrorPlot(&text, plot);
    EXPECT_FALSE(text.full);
    return buffer;
}

TEST(Plot, EveryPointGetsItsBarAndEachSeriesItsOwnMarker) {
    ErrorPlot *plot = BlankPlot("t <1>", "x", "y");
    plot->seriesCount = 2;
    plot->series[0] = PlotSeries{"as found", PLOT_OPEN_CIRCLE_DASHED, 3, {{0, 0.5, 0.1}, {1, 2, 0.1}, {2, -3, 0.2}}};
    plot->series[1] = PlotSeries{"as left", PLOT_FILLED_SQUARE_SOLID, 2, {{0, 0.1, 0.1}, {2, 0.2, 0.1}}};
    std::string svg = Drawn(plot);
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

// The widths of the widest common sans-serif faces at 12 units: digits
// 0.636 em, the hyphen 0.361 em.
double WidestWidth(const std::string &label) {
    double width = 0;
    for (char c : label)
        width += c == '-' ? 4.33 : 7.63;
    return width;
}

TEST(Plot, EveryDateLabelIsWholeAtTheEndsOfTheAxis) {
    ErrorPlot *plot = BlankPlot("t", "date", "error (mV)");
    plot->xDays = true;
    plot->seriesCount = 1;
    // 2026-01-01 is day 20454 and 2027-01-01 day 20819: with the frame's 4 %
    // on each side, the last day shown is 2027-01-01 and a half, so that the
    // tick of 2027-01 falls on the frame's right edge.
    double last = (20819.5 + 0.04 * 20454) / 1.04;
    plot->series[0] = PlotSeries{"as found", PLOT_OPEN_CIRCLE_DASHED, 2, {{20454, 0.5, 0.1}, {last, 0.2, 0.1}}};
    std::string svg = Drawn(plot);
    const std::regex label("<text x=\"([0-9.]+)\" y=\"[0-9.]+\" text-anchor=\"middle\">(\\d{4}-\\d\\d)</text>");
    int labels = 0;
    bool last2027 = false;
    for (auto m = std::sregex_iterator(svg.begin(), svg.end(), label); m != std::sregex_iterator(); ++m) {
        double x = std::stod((*m)[1]);
        double half = WidestWidth((*m)[2]) / 2;
        EXPECT_GE(x - half, 0) << (*m)[2];
        EXPECT_LE(x + half, 640) << (*m)[2];  // the viewBox's width
        last2027 = (*m)[2] == "2027-01";
        labels++;
    }
    EXPECT_GE(labels, 4);
    EXPECT_TRUE(last2027);  // the label at the edge is drawn, not dropped
}

}  // namespace
