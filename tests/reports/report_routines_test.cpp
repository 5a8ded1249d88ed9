// The routines under certificate and history where a fault would hide in
// plain sight: the digits of a stated uncertainty, escaping for HTML and
// CSS, the lab file and the plot's scale and labels.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "vantrel-device/basics/free_text.h"
#include "vantrel-device/basics/number_text.h"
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
        EXPECT_EQ(SignificantDecimals(c.u, 2), c.decimals) << c.u;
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
    EXPECT_STREQ(lab.serial, "");
    const char dated[] = "name: A\naddress: B\nlocation: C\nserial: VT 0042\nauthorised-on: 2024-02-29\n";
    ASSERT_EQ(ParseLabFile(dated, strlen(dated), &lab, problem), 0) << problem;
    EXPECT_STREQ(lab.serial, "VT 0042");
    EXPECT_STREQ(lab.authorisedOn, "2024-02-29");
    EXPECT_STREQ(lab.country, "");
    const char placed[] = "name: A\naddress: B\nlocation: C\ncountry: DE\n";
    ASSERT_EQ(ParseLabFile(placed, strlen(placed), &lab, problem), 0) << problem;
    EXPECT_STREQ(lab.country, "DE");
    EXPECT_EQ(lab.customerAddressCount, 0);
    EXPECT_STREQ(lab.procedure, "");
    // The customer's address, in order, its contact, and the procedure with its revision.
    const char customer[] = "name: A\naddress: B\nlocation: C\ncustomer-address: 5 Road\ncustomer-contact: D. Buyer\n"
                            "procedure: LP-VT-07 Vantrel recalibration\ncustomer-address: Town\n"
                            "procedure-revision: 3 (2026-11)\n";
    ASSERT_EQ(ParseLabFile(customer, strlen(customer), &lab, problem), 0) << problem;
    EXPECT_EQ(lab.customerAddressCount, 2);
    EXPECT_STREQ(lab.customerAddress[0], "5 Road");
    EXPECT_STREQ(lab.customerAddress[1], "Town");
    EXPECT_STREQ(lab.customerContact, "D. Buyer");
    EXPECT_STREQ(lab.procedure, "LP-VT-07 Vantrel recalibration");
    EXPECT_STREQ(lab.procedureRevision, "3 (2026-11)");
    // The laboratory's and the customer's e-mail addresses, as they are typed.
    EXPECT_STREQ(lab.email, "");
    EXPECT_STREQ(lab.customerEmail, "");
    const char mailed[] = "name: A\naddress: B\nlocation: C\nemail:  calibration@lab.example.org \n"
                          "customer-email: o'brien&co+vantrel@b\xC3\xBCro.example\n";
    ASSERT_EQ(ParseLabFile(mailed, strlen(mailed), &lab, problem), 0) << problem;
    EXPECT_STREQ(lab.email, "calibration@lab.example.org");
    EXPECT_STREQ(lab.customerEmail, "o'brien&co+vantrel@b\xC3\xBCro.example");
    // As an editor on Windows saves it: a byte-order mark before the first key.
    const char marked[] = "\xEF\xBB\xBFname: A\r\naddress: B\r\nlocation: C\r\n";
    ASSERT_EQ(ParseLabFile(marked, strlen(marked), &lab, problem), 0) << problem;
    EXPECT_STREQ(lab.name, "A");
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
        {"name: A\nauthorised-on: 2026-02-29\n", "line 2: the date of authorisation is not a day"},
        {"name: A\nauthorised-on: 9 March 2026\n", "line 2: the date of authorisation is not a day"},
        {"serial: 1\nserial: 2\n", "line 2: the key is there twice"},
        {"country: DE\ncountry: FR\n", "line 2: the key is there twice"},
        {"name: A\ncountry: Germany\n", "line 2: the country is not a code of ISO 3166-1"},
        {"name: A\ncountry: de\n", "line 2: the country is not a code of ISO 3166-1"},
        {"name: A\ncountry: D\n", "line 2: the country is not a code of ISO 3166-1"},
        {"name: A\ncountry: \xc3\x84X\n", "line 2: the country is not a code of ISO 3166-1"},
        {"name: A\xc2\x85" "B\n", "line 1: the value is not 1 to 200"},           // NEL, a C1 line end
        {"name: A\nlocation: \xe2\x80\xae" "2 hcneB\n", "line 2: the value is not 1 to 200"},  // RLO
        {"name: A\ncustomer: X\xe2\x80\x8fY\n", "line 2: the value is not 1 to 200"},     // RLM
        {"name: A\nname: \xEF\xBB\xBF" "B\n", "line 2: the key is there twice"},
        {"\xEF\xBB\xBF\xEF\xBB\xBFname: A\n", "line 1: the key is none of"},  // one mark only
        {"customer-address: 1\ncustomer-address: 2\ncustomer-address: 3\ncustomer-address: 4\ncustomer-address: 5\n",
         "line 5: more than 4 customer-address lines"},
        {"procedure: A\nprocedure-revision: 1\nprocedure: B\n", "line 3: the key is there twice"},
        {"customer-contact: A\ncustomer-contact: B\n", "line 2: the key is there twice"},
        {"procedure-revision: \x01\n", "line 1: the value is not 1 to 200"},
        {"email: a@b.org\nemail: c@d.org\n", "line 2: the key is there twice"},
        {"customer-email: a@b.org\ncustomer-email: a@b.org\n", "line 2: the key is there twice"},
        {"email: \n", "line 1: the value is not 1 to 200"},
        {"email: a@b.org\x01\n", "line 1: the e-mail is not an address"},  // a control character
        {"customer-email: a@b\xe2\x80\xae.org\n", "line 1: the value is not 1 to 200"},  // RLO
    };
    for (const Case &c : refused) {
        EXPECT_EQ(ParseLabFile(c.text, strlen(c.text), &lab, problem), -1) << c.text;
        EXPECT_NE(strstr(problem, c.problem), nullptr) << c.text << ": " << problem;
    }
    // An address a person types, and what is none: a name, two or no "@", a
    // space, a domain without a dot or with an empty label, a bracket.
    const char *const addresses[] = {"lab@example.org", "a.b-c_d+e@mail.example.co.uk", "x@b\xC3\xBCro.de",
                                     "o'brien&co@example.org", "1@2.3"};
    for (const char *address : addresses)
        EXPECT_TRUE(IsTypedEmailAddress(address, strlen(address))) << address;
    const char *const nonAddresses[] = {
        "D. Buyer",        "lab@",          "@example.org",    "lab@@example.org", "a@b@example.org",
        "lab @example.org", "lab@exa mple.org", "lab@localhost", "lab@example.",   "lab@.example.org",
        "lab@example..org", ".lab@example.org", "lab.@example.org", "l..ab@example.org", "lab@-x.org",
        "lab@x-.org",      "lab@ex_ample.org", "<lab@example.org>", "D. Buyer <lab@example.org>",
        "lab@example.org,", "\"lab\"@example.org", "lab(x)@example.org", "mailto:lab@example.org"};
    for (const char *text : nonAddresses)
        EXPECT_FALSE(IsTypedEmailAddress(text, strlen(text))) << text;
    const char refusedAddress[] = "name: A\ncustomer-email: D. Buyer\n";
    EXPECT_EQ(ParseLabFile(refusedAddress, strlen(refusedAddress), &lab, problem), -1);
    EXPECT_STREQ(problem, "line 2: the e-mail is not an address as one is typed, name@example.org (one @, no space)");
    std::string local(64, 'l'), label(63, 'd');
    std::string longestAddress = local + "@" + label + ".org";
    EXPECT_TRUE(IsTypedEmailAddress(longestAddress.c_str(), longestAddress.size()));
    std::string longerLocal = "l" + longestAddress, longerLabel = local + "@d" + label + ".org";
    EXPECT_FALSE(IsTypedEmailAddress(longerLocal.c_str(), longerLocal.size()));
    EXPECT_FALSE(IsTypedEmailAddress(longerLabel.c_str(), longerLabel.size()));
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

TEST(Plot, AHugeOrNonFiniteSpanIsDrawnOrRefusedNeverLoopedOver) {
    // Each plot ends (a tick loop that does not advance never would), and
    // is drawn with its ticks when its axes can be marked, else says it is
    // not drawn; neither holds a figure that is not finite.
    const double HUGE_ = 1.7e308;
    struct Case {
        const char *name;
        bool drawn;
        bool xDays;
        bool xFromZero;
        double bandFraction;
        int32_t count;
        PlotPoint points[2];
    };
    const Case cases[] = {
        {"a thermometer reading of 1e16: 1 apart is no step there", false, false, false, 0, 1, {{1e16, 0.1, 0.05}}},
        {"test values of -1e300 and 1e300: a huge span, finite", true, false, false, 0, 2,
         {{-1e300, 0.1, 0.05}, {1e300, 0.2, 0.05}}},
        {"test values of -1.7e308 and 1.7e308: the span overflows", false, false, false, 0, 2,
         {{-HUGE_, 0.1, 0.05}, {HUGE_, 0.2, 0.05}}},
        {"a test value of -1e20 from 0 V", true, false, true, 0, 2, {{-1e20, 0.1, 0.05}, {1, 0.2, 0.05}}},
        {"an error of 1e306", true, false, true, 0, 1, {{2.5, 1e306, 0.05}}},
        {"an error of 1.7e308: its frame overflows", false, false, true, 0, 1, {{2.5, HUGE_, 0.05}}},
        {"an error that is not a number", false, false, true, 0, 1, {{2.5, NAN, 0.05}}},
        {"a U that is infinite", false, false, true, 0, 1, {{2.5, 0.1, INFINITY}}},
        {"a test value that is infinite", false, false, true, 0, 1, {{-INFINITY, 0.1, 0.05}}},
        {"a band of infinite slope", false, false, true, INFINITY, 1, {{2.5, 0.1, 0.05}}},
        {"a band of huge slope at a huge test value", false, false, true, 1e300, 1, {{1e300, 0.1, 0.05}}},
        {"a day beyond the calendar", false, true, false, 0, 2, {{20000, 0.1, 0.05}, {1e300, 0.2, 0.05}}},
        {"two days of the calendar", true, true, false, 0, 2, {{20000, 0.1, 0.05}, {20400, 0.2, 0.05}}},
    };
    for (const Case &c : cases) {
        ErrorPlot *plot = BlankPlot("t", "x", "y");
        plot->xDays = c.xDays;
        plot->xFromZero = c.xFromZero;
        plot->bandFraction = c.bandFraction;
        plot->seriesCount = 1;
        plot->series[0].label = "as left";
        plot->series[0].style = PLOT_FILLED_SQUARE_SOLID;
        plot->series[0].count = c.count;
        for (int32_t i = 0; i < c.count; i++)
            plot->series[0].points[i] = c.points[i];
        std::string svg = Drawn(plot);
        EXPECT_EQ(svg.find(PLOT_NOT_DRAWN) == std::string::npos, c.drawn) << c.name;
        EXPECT_EQ(svg.find("<path d=\"M") != std::string::npos, c.drawn) << c.name;  // its U bars
        EXPECT_EQ(svg.find("nan"), std::string::npos) << c.name;
        EXPECT_EQ(svg.find("inf"), std::string::npos) << c.name;
        EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7) << c.name;
    }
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

// The plot as a reader sees it, read back from its SVG: the frame of the
// data, the zero line, the y ticks' values and heights, and each point's
// marker and U bar (the legend's markers lie below the frame).
struct SeenPoint {
    double x, y;           // the marker's centre
    double top, bottom;    // its bar's ends
};

struct SeenPlot {
    double left = 0, top = 0, right = 0, bottom = 0;
    double zeroY = -1;
    std::vector<std::pair<double, double>> yTicks;  // (value, height)
    std::vector<SeenPoint> points;
};

double Attribute(const std::string &element, const char *name) {
    std::string key = std::string(" ") + name + "=\"";
    size_t at = element.find(key);
    return at == std::string::npos ? NAN : atof(element.c_str() + at + key.size());
}

std::vector<std::string> Elements(const std::string &svg, const char *start) {
    std::vector<std::string> found;
    for (size_t at = svg.find(start); at != std::string::npos; at = svg.find(start, at + 1))
        found.push_back(svg.substr(at, svg.find('>', at) - at + 1));
    return found;
}

SeenPlot See(const std::string &svg) {
    SeenPlot seen;
    for (const std::string &rect : Elements(svg, "<rect ")) {
        if (rect.find("fill=\"none\"") != std::string::npos) {
            seen.left = Attribute(rect, "x");
            seen.top = Attribute(rect, "y");
            seen.right = seen.left + Attribute(rect, "width");
            seen.bottom = seen.top + Attribute(rect, "height");
        }
    }
    for (const std::string &line : Elements(svg, "<line "))
        if (line.find("stroke-width=\"0.5\"") != std::string::npos)
            seen.zeroY = Attribute(line, "y1");
    for (size_t at = svg.find("text-anchor=\"end\">"); at != std::string::npos;
         at = svg.find("text-anchor=\"end\">", at + 1)) {
        size_t open = svg.rfind("<text ", at);
        seen.yTicks.push_back({atof(svg.c_str() + at + strlen("text-anchor=\"end\">")),
                               Attribute(svg.substr(open, at - open), "y") - 4});
    }
    std::vector<std::string> bars = Elements(svg, "<path d=\"M");
    std::vector<SeenPoint> markers;
    for (const std::string &circle : Elements(svg, "<circle "))
        markers.push_back({Attribute(circle, "cx"), Attribute(circle, "cy"), 0, 0});
    for (const std::string &rect : Elements(svg, "<rect "))
        if (rect.find("width=\"8\"") != std::string::npos)
            markers.push_back({Attribute(rect, "x") + 4, Attribute(rect, "y") + 4, 0, 0});
    for (SeenPoint marker : markers) {
        if (marker.y < seen.top || marker.y > seen.bottom || marker.x < seen.left || marker.x > seen.right)
            continue;  // the legend's
        // Its bar: the path drawn at its x ("M<x> <top>V<bottom>...").
        for (const std::string &bar : bars) {
            double x = 0, top = 0, bottom = 0;
            if (sscanf(bar.c_str(), "<path d=\"M%lf %lfV%lf", &x, &top, &bottom) == 3 && fabs(x - marker.x) < 0.01) {
                marker.top = top;
                marker.bottom = bottom;
            }
        }
        seen.points.push_back(marker);
    }
    return seen;
}

std::string Drawn(void (*draw)(ReportText *, const ErrorPlot *), const ErrorPlot *plot) {
    static char buffer[65536];
    ReportText text;
    ReportStart(&text, buffer, sizeof buffer);
    draw(&text, plot);
    EXPECT_FALSE(text.full);
    return buffer;
}

TEST(Plot, EveryErrorIsDrawnAtItsValueOnAnUprightAxisInsideItsFrame) {
    // Errors of both signs, one far beyond the band and one too small to
    // see at a larger one's scale, on the whole-width and the half-width
    // plot: each must be inside the frame, a positive error above the zero
    // line, at the height the axis's own tick labels give its value.
    struct Case {
        const char *name;
        void (*draw)(ReportText *, const ErrorPlot *);
        double bandFixed;
        int32_t count;
        PlotPoint points[4];
    };
    const Case cases[] = {
        {"full, both signs", DrawErrorPlot, 1, 3, {{0, 0.5, 0.1}, {1, 2, 0.1}, {2, -3, 0.2}}},
        {"half, both signs", DrawHalfWidthErrorPlot, 1, 3, {{0, 0.5, 0.1}, {1, 2, 0.1}, {2, -3, 0.2}}},
        {"half, far beyond the band", DrawHalfWidthErrorPlot, 0.25, 2, {{0, 40, 0.07}, {4.5, -25, 0.07}}},
        {"half, as left inside its band", DrawHalfWidthErrorPlot, 0.25, 4,
         {{0, 0.02, 0.025}, {1.2, -0.01, 0.03}, {2.4, 0.015, 0.04}, {4.5, 0.02, 0.07}}},
    };
    for (const Case &c : cases) {
        static ErrorPlot plot;
        memset(&plot, 0, sizeof plot);
        plot.title = plot.xTitle = plot.yTitle = "t";
        plot.xFromZero = true;
        plot.bandFraction = 1e-4;
        plot.bandFixed = c.bandFixed;
        plot.seriesCount = 1;
        plot.series[0].label = "as left";
        plot.series[0].style = PLOT_FILLED_SQUARE_SOLID;
        plot.series[0].count = c.count;
        for (int32_t i = 0; i < c.count; i++)
            plot.series[0].points[i] = c.points[i];
        SeenPlot seen = See(Drawn(c.draw, &plot));
        ASSERT_EQ(seen.points.size(), (size_t)c.count) << c.name << ": a point is off its plot";
        ASSERT_GE(seen.yTicks.size(), 2u) << c.name;
        // The axis reads upwards: a larger tick value stands higher (a smaller y).
        for (size_t i = 1; i < seen.yTicks.size(); i++)
            EXPECT_LT(seen.yTicks[i].second, seen.yTicks[i - 1].second) << c.name << ": the error axis is upside down";
        double low = seen.yTicks.front().first, lowY = seen.yTicks.front().second;
        double high = seen.yTicks.back().first, highY = seen.yTicks.back().second;
        auto height = [&](double value) { return lowY + (value - low) / (high - low) * (highY - lowY); };
        EXPECT_NEAR(seen.zeroY, height(0), 0.02) << c.name;
        for (int32_t i = 0; i < c.count; i++) {
            const PlotPoint &p = c.points[i];
            const SeenPoint &at = seen.points[(size_t)i];
            EXPECT_TRUE(p.y > 0 ? at.y < seen.zeroY : at.y > seen.zeroY) << c.name << " point " << i;
            EXPECT_NEAR(at.y, height(p.y), 0.02) << c.name << " point " << i;
            EXPECT_NEAR(at.top, height(p.y + p.u), 0.02) << c.name << " point " << i;
            EXPECT_NEAR(at.bottom, height(p.y - p.u), 0.02) << c.name << " point " << i;
            EXPECT_GE(at.top, seen.top) << c.name << " point " << i;
            EXPECT_LE(at.bottom, seen.bottom) << c.name << " point " << i;
        }
    }
}

// DejaVu Sans' advance widths in em (its hmtx table), the widest of the
// common sans-serif faces and the one chromium prints these pages in here:
// a text at 12 units is 12 times its characters' widths.
double DejaVuWidth(const std::string &text) {
    static const char *const glyphs = " %(),-.0123456789:ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    static const double em[] = {0.318, 0.950, 0.390, 0.390, 0.318, 0.361, 0.318, 0.636, 0.636, 0.636, 0.636,
                                0.636, 0.636, 0.636, 0.636, 0.636, 0.636, 0.337, 0.684, 0.686, 0.698, 0.770,
                                0.632, 0.575, 0.775, 0.752, 0.295, 0.295, 0.656, 0.557, 0.863, 0.748, 0.787,
                                0.603, 0.787, 0.695, 0.635, 0.611, 0.732, 0.684, 0.989, 0.685, 0.611, 0.685,
                                0.613, 0.635, 0.550, 0.635, 0.615, 0.352, 0.635, 0.634, 0.278, 0.278, 0.579,
                                0.278, 0.974, 0.634, 0.612, 0.635, 0.635, 0.411, 0.521, 0.392, 0.634, 0.592,
                                0.818, 0.592, 0.592, 0.525};
    double width = 0;
    for (char c : text) {
        const char *at = strchr(glyphs, c);
        width += 12 * (at != nullptr && c != '\0' ? em[at - glyphs] : 1.0);  // any other: a whole em
    }
    return width;
}

// The viewBox's width and height.
std::pair<double, double> ViewBox(const std::string &svg) {
    double width = 0, height = 0;
    size_t at = svg.find("viewBox=\"0 0 ");
    sscanf(svg.c_str() + at, "viewBox=\"0 0 %lf %lf", &width, &height);
    return {width, height};
}

TEST(Plot, EveryLegendEntryShowsWholeInsideItsCanvasWithoutTouchingTheNext) {
    // The legend's texts are the only ones drawn from their start (no
    // text-anchor): each must end inside the canvas, and each start after
    // the text before it on its row has ended.
    struct Case {
        const char *name;
        void (*draw)(ReportText *, const ErrorPlot *);
        int32_t series;
        bool line;
        int32_t rows;  // the legend's rows
    };
    const Case cases[] = {
        {"half, as found", DrawHalfWidthErrorPlot, 1, false, 2},
        {"half, as left", DrawHalfWidthErrorPlot, 1, false, 2},
        {"full, two series and a drift", DrawErrorPlot, 2, true, 1},
        {"full, one series", DrawErrorPlot, 1, false, 1},
    };
    for (const Case &c : cases) {
        ErrorPlot *plot = BlankPlot("t", "x", "y");
        plot->seriesCount = c.series;
        plot->series[0] = PlotSeries{strstr(c.name, "as left") ? "as left" : "as found",
                                     PLOT_OPEN_CIRCLE_DASHED, 2, {{0, 0.5, 0.1}, {2, -0.3, 0.1}}};
        plot->series[1] = PlotSeries{"as left", PLOT_FILLED_SQUARE_SOLID, 2, {{0, 0.1, 0.1}, {2, 0.2, 0.1}}};
        plot->hasLine = c.line;
        plot->lineLabel = "drift";
        plot->lineX0 = 2;
        plot->lineX1 = 3;
        std::string svg = Drawn(c.draw, plot);
        auto [width, height] = ViewBox(svg);
        const std::regex text("<text x=\"([0-9.]+)\" y=\"([0-9.]+)\">([^<]*)</text>");
        std::vector<std::tuple<double, double, std::string>> entries;  // y, x, words
        for (auto m = std::sregex_iterator(svg.begin(), svg.end(), text); m != std::sregex_iterator(); ++m)
            entries.emplace_back(std::stod((*m)[2]), std::stod((*m)[1]), (*m)[3]);
        std::sort(entries.begin(), entries.end());
        size_t wanted = (size_t)c.series + 2 + (c.line ? 1 : 0);
        ASSERT_EQ(entries.size(), wanted) << c.name;
        EXPECT_EQ(std::get<2>(entries.back()), "bars: U, about 95 %") << c.name;
        std::set<double> rows;
        for (size_t i = 0; i < entries.size(); i++) {
            auto [y, x, words] = entries[i];
            rows.insert(y);
            EXPECT_GE(x, 0) << c.name << ": " << words;
            EXPECT_LE(x + DejaVuWidth(words), width) << c.name << ": '" << words << "' is cut at the right edge";
            EXPECT_LE(y + 4, height) << c.name << ": '" << words << "' below the canvas";
            // Each entry but the note on the bars has its key before its
            // words (a line and marker, a swatch), 26 units at the least:
            // the words before it end before that key starts.
            double key = words == "bars: U, about 95 %" ? 0 : 26;
            if (i > 0 && std::get<0>(entries[i - 1]) == y)
                EXPECT_LT(std::get<1>(entries[i - 1]) + DejaVuWidth(std::get<2>(entries[i - 1])), x - key)
                    << c.name << ": '" << words << "' runs into the entry before it";
        }
        EXPECT_EQ(rows.size(), (size_t)c.rows) << c.name;
    }
}

TEST(Plot, TheDateAxisStartsAtTheFirstRecord) {
    // Records on 2026-01-10 (day 20463), 2026-07-10 and 2027-03-10: the
    // axis's first label is the first record's day, at the frame's left,
    // and no month before it is labelled, however the frame is padded.
    ErrorPlot *plot = BlankPlot("t", "date", "error (mV)");
    plot->xDays = true;
    plot->seriesCount = 2;
    plot->series[0] = PlotSeries{"as found", PLOT_OPEN_CIRCLE_DASHED, 2, {{20463, 0.5, 0.1}, {20888, 0.2, 0.1}}};
    plot->series[1] = PlotSeries{"as left", PLOT_FILLED_SQUARE_SOLID, 1, {{20644, 0.1, 0.1}}};
    std::string svg = Drawn(plot);
    const std::regex label("<text x=\"([0-9.]+)\" y=\"[0-9.]+\" text-anchor=\"middle\">(\\d{4}-\\d\\d(-\\d\\d)?)</text>");
    std::vector<std::pair<double, std::string>> labels;
    for (auto m = std::sregex_iterator(svg.begin(), svg.end(), label); m != std::sregex_iterator(); ++m)
        labels.push_back({std::stod((*m)[1]), (*m)[2]});
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(labels[0].second, "2026-01-10");
    SeenPlot seen = See(svg);
    // The first record's marker stands inside the frame, within its own size of the left edge.
    double first = 1e9;
    for (const SeenPoint &p : seen.points)
        first = std::min(first, p.x);
    EXPECT_GT(first, seen.left);
    EXPECT_LT(first - seen.left, 10);
    for (size_t i = 1; i < labels.size(); i++) {
        EXPECT_GT(labels[i].second, "2026-01") << "a month before the first record";
        EXPECT_GT(labels[i].first - DejaVuWidth(labels[i].second) / 2,
                  labels[i - 1].first + DejaVuWidth(labels[i - 1].second) / 2)
            << labels[i].second << " runs into " << labels[i - 1].second;
    }
}

}  // namespace
