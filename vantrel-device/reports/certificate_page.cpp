/*
 * Writes the certificate as HTML by appending to one ReportText from start to end.
 * FormatCertificatePage prints the head and style, calls the functions for the first page and the
 * method, then makes a section per as-left quantity and the closing section. Single prints are not
 * checked; the buffer's full flag is looked at once, at the end. Names, numbers and other free
 * text pass through ReportHtml or ReportCssString, while the page's own markup and the entities in
 * units go through ReportPrint as they are. Functions that show both records put as found at index
 * 0 and as left at index 1.
 */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/basics/number_text.h"
#include "vantrel-device/record/record_text.h"
#include "vantrel-device/reports/certificate_model.h"
#include "vantrel-device/reports/certificate_page_parts.h"
#include "vantrel-device/reports/report_text.h"
#include "vantrel-device/reports/svg_plot.h"

// The certificate as one HTML page: its style sheet inline, its plots
// inline SVG, nothing that a browser would fetch from anywhere. Its first
// two pages are certificate_front_pages.cpp's; here the style, each
// quantity's page and the closing page.

namespace {

// A verdict as a page writes it, capitalised: "Conditional pass".
struct VerdictWord {
    // Held in a struct so that Word can return it by value: the text then lives until the end of
    // the full expression, long enough for the print call it is an argument of.
    char text[24];
};

VerdictWord Word(Verdict verdict) {
    VerdictWord word;
    snprintf(word.text, sizeof word.text, "%s", VerdictName(verdict));
    // Changes the first letter alone, and only a lower-case ASCII one, without depending on the
    // locale.
    if (word.text[0] >= 'a' && word.text[0] <= 'z')
        word.text[0] = (char)(word.text[0] - 'a' + 'A');
    return word;
}

void Style(ReportText *out, const Certificate *c) {
    // The paper size and the margins must be stated in the @page rule, which the page's heads and
    // feet below are also part of.
    ReportPrint(out, "<style>\n@page {\n  size: %s;\n  margin: 18mm 16mm 18mm 16mm;\n", c->letter ? "Letter" : "A4");
    // A draft is not a certificate yet: every page's head says so in its place.
    if (c->draft)
        ReportPrint(out, "  @top-left { content: \"%s\"; font: bold 9pt sans-serif; }\n", CERTIFICATE_DRAFT_MARK);
    else
        ReportPrint(out, "  @top-left { content: \"Calibration certificate\"; font: 9pt sans-serif; }\n");
    ReportPrint(out, "  @top-right { content: \"Certificate ");
    // The number stands inside a quoted CSS string, where HTML escaping would be of no use: style
    // text is not decoded for entities, and a quote would end the string.
    ReportCssString(out, c->number);
    ReportPrint(out, "\"; font: 9pt sans-serif; }\n");
    ReportPrint(out, "  @bottom-left { content: \"");
    ReportCssString(out, c->lab != nullptr ? c->lab->name : "Laboratory not named");
    ReportPrint(out, "\"; font: 9pt sans-serif; }\n");
    // The browser fills in both counters when it lays the pages out, as the number of pages is not
    // known here.
    ReportPrint(out, "  @bottom-right { content: \"Page \" counter(page) \" of \" counter(pages); font: 9pt sans-serif; }\n");
    ReportPrint(out, "}\n");
    // Comes before the rules below because, of two CSS rules with equal weight, the later one
    // wins. In those rules a percent sign is doubled, since ReportPrint reads its text as a
    // format.
    ReportBodyStyle(out);
    // A quantity's page: its statement first, so that nothing of it is left
    // to follow its tables onto a page of its own; two plots side by side.
    ReportPrint(out, "p { orphans: 3; widows: 3; }\n"
                     "table.points { font-size: 8.5pt; }\n"
                     "table.points th, table.points td { padding: 1pt 3pt; }\n"
                     "table.points th { white-space: nowrap; }\n"
                     "table.summary { table-layout: fixed; font-size: 8.5pt; line-height: 1.25; }\n"
                     "table.summary td { padding: 1pt 3pt; }\n"
                     "table.pairs { line-height: 1.25; }\n"
                     "span.code { white-space: nowrap; }\n"
                     "table.summary th { width: 40%%; }\n"
                     "table.summary th:first-child { width: 20%%; }\n"
                     "table.pairs { table-layout: fixed; }\n"
                     "table.facts.pairs th { width: 21%%; }\n"
                     "table.pairs td { width: 29%%; }\n"
                     "figure.plots { display: flex; justify-content: space-between; }\n"
                     "figure.plots svg.plot { width: 49%%; max-width: none; }\n"
                     "section.method { font-size: 9pt; line-height: 1.3; }\n"
                     "p.note { font-size: 8.5pt; margin-top: -3pt; }\n"
                     "p.signature { margin-top: 16mm; break-inside: avoid; }\n"
                     "p.standard { margin: 2pt 0; }\n"
                     "p.signature span { display: inline-block; width: 90mm; border-top: 0.8pt solid #000; "
                     "padding-top: 2pt; }\n");
    ReportPrint(out, "</style>\n");
}

void Fact(ReportText *out, const char *name, const char *value) {
    ReportPrint(out, "<tr>");
    CertificateFactCell(out, name, value);
    ReportPrint(out, "</tr>\n");
}

// The sign and the degree are given as HTML entities, so the result has to be printed as it is;
// escaping it would show the entities' letters.
void LimitText(const RecordQuantity *q, char *text, size_t size) { FormatLimit(q, "&#177;", "&#176;C", text, size); }

// What the as-left record states the method does not verify of a quantity.
void QuantityExclusions(ReportText *out, const Certificate *c, const RecordQuantity *quantity) {
    const VerificationRecord *left = c->asLeft;
    for (int32_t i = 0; i < left->exclusionCount; i++) {
        const RecordQuantity *q = nullptr;
        // Finds which quantity an exclusion is about and the words for it. Exclusions that yield
        // no words or belong to another quantity are passed over here.
        const char *what = QuantityOfExclusion(left, left->exclusions[i], &q);
        if (what == nullptr || q != quantity)
            continue;
        ReportPrint(out, " Not verified: ");
        ReportHtml(out, what);
        ReportPrint(out, ".");
    }
}

// The decimals of a table's errors, U and limits: its smallest U's two
// significant digits, so that one column keeps one decimal place.
int TableDecimals(const RecordQuantity *q, double scale) {
    // The largest count wins, because the smallest U needs the most decimals: with U of 0.34 and
    // 0.012 the points ask for 2 and 3, and the column gets 3. Without points the result is 0.
    int decimals = 0;
    for (int32_t i = 0; i < q->pointCount; i++) {
        int d = SignificantDecimals(q->points[i].uncertainty * scale, 2);
        decimals = d > decimals ? d : decimals;
    }
    return decimals;
}

// Writes one record's points as a table whose columns depend on the record: k appears with a
// budget, the rule only under simple acceptance with one. The heading and the rows test the same
// two flags, and must keep doing so or the cells shift against their headings.
void PointTable(ReportText *out, const char *caption, const VerificationRecord *record, const RecordQuantity *q) {
    ErrorUnit unit = UnitOf(q);
    // Test values and device readings have a fixed precision, 2 decimals for degrees Celsius and 6
    // for volts; errors, U and limits take theirs from the data.
    int valueDecimals = q->celsius ? 2 : 6;
    int decimals = TableDecimals(q, unit.scale);
    // Under simple acceptance each point says which rule decided it: the
    // guarded rule below a TUR of 4.
    bool simple = record->rule == DECISION_SIMPLE && record->hasBudget;  // format 1 has no rule a point
    // Each U with its coverage factor (ISO/IEC 17025 7.8.4.1): the point's own
    // k from its budget, or the k = 2 of a record of format 1.
    bool k = record->hasBudget;
    // The percent sign in ", 95 %" is not doubled because it arrives as an argument and not as
    // part of the format.
    ReportPrint(out, "<h3>%s</h3>\n<table class=\"points\">\n<tr><th>Test value (%s)</th><th>Reference (%s)</th>"
                     "<th>Device (%s)</th><th>Error (%s)</th><th>U%s (%s)</th>%s<th>Limit &#177; (%s)</th>"
                     "<th>TUR</th>%s<th>Verdict</th></tr>\n",
                caption, unit.valueHtml, unit.valueHtml, unit.valueHtml, unit.html, k ? ", 95 %" : ", k = 2",
                unit.html, k ? "<th>k</th>" : "", unit.html, simple ? "<th>Rule</th>" : "");
    bool undecidable = false;
    for (int32_t i = 0; i < q->pointCount; i++) {
        const RecordPoint *p = &q->points[i];
        char nominal[REPORT_NUMBER_SIZE], reference[REPORT_NUMBER_SIZE], device[REPORT_NUMBER_SIZE];
        char error[REPORT_NUMBER_SIZE], u[REPORT_NUMBER_SIZE], limit[REPORT_NUMBER_SIZE], tur[TUR_TEXT_SIZE];
        FormatFixed(p->nominal, valueDecimals, nominal);
        // The reference has decimals of its own, worked out for each point, so this column may
        // vary from row to row.
        FormatFixed(p->reference, ReferenceDecimals(q, p), reference);
        FormatFixed(p->device, valueDecimals, device);
        // Error, U and limit are multiplied by the same scale and rounded to the same decimals, so
        // that they can be compared by eye within the row.
        FormatFixed(p->error * unit.scale, decimals, error);
        FormatFixed(p->uncertainty * unit.scale, decimals, u);
        FormatFixed(p->limit * unit.scale, decimals, limit);
        FormatTur(p->tur, tur);
        // Holds the complete cell or nothing, which lets one row format serve both layouts. The 32
        // extra bytes cover the 19 characters of its tags.
        char factor[REPORT_NUMBER_SIZE + 32] = "";
        if (k) {
            char digits[REPORT_NUMBER_SIZE];
            FormatFixed(p->budget.coverageFactor, 2, digits);
            snprintf(factor, sizeof factor, "<td class=\"n\">%s</td>", digits);
        }
        ReportPrint(out, "<tr><td class=\"n\">%s</td><td class=\"n\">%s</td><td class=\"n\">%s</td><td class=\"n\">%s</td>"
                         "<td class=\"n\">%s</td>%s<td class=\"n\">%s</td><td class=\"n\">%s</td>%s%s%s<td><span class=\"code\">%s</span>%s"
                         "</td></tr>\n",
                    nominal, reference, device, error, u, factor, limit, tur, simple ? "<td>" : "",
                    simple ? DecisionRuleName(p->rule) : "", simple ? "</td>" : "", Word(p->verdict).text,
                    p->decidable ? "" : "&#8224;");
        // Remembers that a row was marked, so that the note under the table is printed once, and
        // only when there is a mark to explain.
        undecidable = undecidable || !p->decidable;
    }
    ReportPrint(out, "</table>\n");
    // A mark, not words in the cell, so that a row keeps its one line however many points are marked.
    if (undecidable)
        ReportPrint(out, "<p class=\"note\">&#8224; TUR below 1: U is larger than the limit there, and no rule can "
                         "pass the point.</p>\n");
}

// One record's errors of a quantity on a plot of their own, at their own
// scale: the as-left errors stay readable beside far larger as-found ones.
void QuantityPlot(ReportText *out, const RecordQuantity *q, const char *kind, int32_t style) {
    ErrorUnit unit = UnitOf(q);
    // Static, so the plot does not take up the stack, and it is therefore shared between calls: it
    // must be cleared each time, or values of the previous plot would remain, and two threads must
    // not draw at once.
    static ErrorPlot plot;
    memset(&plot, 0, sizeof plot);
    char title[FREE_TEXT_SIZE + 64];
    snprintf(title, sizeof title, "Error of %s %s against the test value", q->name, kind);
    char xTitle[64], yTitle[64];
    snprintf(xTitle, sizeof xTitle, "test value (%s)", q->celsius ? "degrees C" : "V");
    snprintf(yTitle, sizeof yTitle, "error %s (%s)", kind, unit.text);
    // These point at buffers local to this call, so the plot is usable only until the function
    // returns; it is drawn before that.
    plot.title = title;
    plot.xTitle = xTitle;
    plot.yTitle = yTitle;
    plot.xFromZero = !q->celsius;
    // The limits are given the same scale as the errors, otherwise the band would not fit the
    // points drawn within it.
    plot.bandFraction = q->limitFraction * unit.scale;
    plot.bandFixed = q->limitFixed * unit.scale;
    plot.seriesCount = 1;
    PlotSeries *series = &plot.series[0];
    series->label = kind;
    series->style = style;
    // Limited to what the series can hold. Points beyond that are missing from the drawing but
    // still stand in the table.
    series->count = q->pointCount < PLOT_POINT_LIMIT ? q->pointCount : PLOT_POINT_LIMIT;
    for (int32_t i = 0; i < series->count; i++)
        series->points[i] = PlotPoint{q->points[i].nominal, q->points[i].error * unit.scale,
                                      q->points[i].uncertainty * unit.scale};
    DrawHalfWidthErrorPlot(out, &plot);
}

// An output's decisions widen its error by half a code, the rounding that
// any voltage between its codes may add.
void HalfCode(ReportText *out, const RecordQuantity *found, const RecordQuantity *left) {
    const RecordQuantity *results[2] = {found, left};
    // Takes the half code from the quantity's first point as that of the whole quantity. A missing
    // record's results or an empty list count as 0, and when neither side has a half code the
    // paragraph is left out.
    double half[2] = {0.0, 0.0};
    for (int i = 0; i < 2; i++)
        half[i] = results[i] != nullptr && results[i]->pointCount > 0 ? results[i]->points[0].halfCode : 0.0;
    if (half[0] <= 0.0 && half[1] <= 0.0)
        return;
    char text[2][REPORT_NUMBER_SIZE];
    for (int i = 0; i < 2; i++)
        FormatFixed(half[i] * 1000.0, 3, text[i]);
    // Compares the rounded texts and not the numbers: 0.00015259 V and 0.00015261 V both read
    // 0.153 mV, and naming them separately would state a difference nobody can see. Otherwise one
    // value is printed, the as-left one if there is one.
    if (half[0] > 0.0 && half[1] > 0.0 && strcmp(text[0], text[1]) != 0)
        ReportPrint(out, "<p>Decided with the error widened by half a code, %s mV as found and %s mV as left: the "
                         "rounding between the output's codes.</p>\n",
                    text[0], text[1]);
    else
        ReportPrint(out, "<p>Decided with the error widened by half a code, %s mV: the rounding between the output's "
                         "codes.</p>\n",
                    text[half[1] > 0.0 ? 1 : 0]);
}

// One quantity's section, led by the as-left results: they supply the name, the limit and the unit
// in the heading. The as-found results are added where they exist.
void QuantityPage(ReportText *out, const Certificate *c, const RecordQuantity *left) {
    // Null in two cases, without an as-found record and when that record does not hold this
    // option; the text further down tells them apart by looking at the record itself.
    const RecordQuantity *found = FindQuantity(c->asFound, left->option);
    ErrorUnit unit = UnitOf(left);
    ReportPrint(out, "<section class=\"page quantity\">\n<h2>Option %d: ", (int)left->option);
    ReportHtml(out, left->name);
    char limit[160];
    LimitText(left, limit, sizeof limit);
    ReportPrint(out, "</h2>\n<p>Limit of error %s, the Vantrel's published accuracy. Errors, U and limits in %s. "
                     "Traceability: ",
                limit, unit.html);
    // Traceability as each record gives it; once for both when both are traceable.
    const VerificationRecord *records[2] = {c->asFound, c->asLeft};
    // An as-left record alone counts as agreeing with itself, so a traceable one gets the plain
    // form without "as left".
    bool both = c->asLeft->traceable && (c->asFound == nullptr || c->asFound->traceable);
    // When both agree, the loop starts at the as-left record and prints once. Otherwise it names
    // each record it has, as in "as found, ...; as left, ...", with the semicolon only if
    // something stood before it.
    for (int i = both ? 1 : 0; i < 2; i++) {
        if (records[i] == nullptr)
            continue;
        if (!both)
            ReportPrint(out, "%s%s, ", i == 1 && records[0] != nullptr ? "; " : "", i == 0 ? "as found" : "as left");
        // The as-left quantity's wording is used for the as-found record too; what differs between
        // them is whether the record was traceable.
        if (records[i]->traceable)
            ReportHtml(out, left->traceability);
        else
            ReportPrint(out, "not traceable, for no reference standards were named");
    }
    ReportPrint(out, ".");
    QuantityExclusions(out, c, left);
    ReportPrint(out, "</p>\n<p class=\"conformity\">");
    const RecordQuantity *results[2] = {found, left};
    for (int i = 0; i < 2; i++) {
        // Can be true for as found alone, since the as-left results are the section's own. The
        // paragraph therefore stays open here and is closed by the as-left line.
        if (results[i] == nullptr) {
            ReportPrint(out, "<strong>As found:</strong> %s<br>\n",
                        c->asFound == nullptr ? "no as-found results; the certificate was made from an as-left record alone."
                                              : "not verified as found.");
            continue;
        }
        char statement[256];
        ConformityStatement(results[i], records[i]->rule, false, statement, sizeof statement);
        // The statement starts with a lower-case verb and has no full stop, so the sentence around
        // it supplies "It" and the stop.
        ReportPrint(out, "<strong>%s: %s.</strong> It %s.%s", CERTIFICATE_KIND_LABELS[i], Word(results[i]->verdict).text, statement,
                    i == 0 ? "<br>\n" : "</p>\n");
    }
    HalfCode(out, found, left);
    ReportPrint(out, "<figure class=\"plots\">\n");
    // The as-found plot comes first and differs in marks and line as well as in place, so the two
    // stay distinguishable without colour. Without as-found results the as-left plot stands by
    // itself.
    if (found != nullptr)
        QuantityPlot(out, found, "as found", PLOT_OPEN_CIRCLE_DASHED);
    QuantityPlot(out, left, "as left", PLOT_FILLED_SQUARE_SOLID);
    ReportPrint(out, "</figure>\n");
    if (found != nullptr)
        PointTable(out, "As found", c->asFound, found);
    PointTable(out, "As left", c->asLeft, left);
    ReportPrint(out, "</section>\n");
}

void Adjustment(ReportText *out, const Certificate *c) {
    ReportPrint(out, "<h2>Adjustment</h2>\n");
    // Must be tested before the count: without an as-found record the count is 0 as well, and the
    // next case would then claim that no adjustment was made.
    if (c->asFound == nullptr) {
        ReportPrint(out, "<p>Not stated: without an as-found record the constants before the adjustment are not known. "
                         "The as-left table has the checksum %s.</p>\n",
                    c->asLeft->tableCrc32);
        return;
    }
    // The checksum shown is the as-left table's; it serves for both, as the comparison found no
    // differing constant.
    if (c->changeCount == 0) {
        ReportPrint(out, "<p>No adjustment was made: the as-left table of constants is the as-found table (checksum "
                         "%s).</p>\n",
                    c->asLeft->tableCrc32);
        return;
    }
    ReportPrint(out, "<p>vantrel-cal changed %d of the 128 constants (table checksum %s as found, %s as left):</p>\n",
                (int)c->changeCount, c->asFound->tableCrc32, c->asLeft->tableCrc32);
    ReportPrint(out, "<table>\n<tr><th>Slot</th><th>Option</th><th>Constant</th><th>As found</th><th>As left</th></tr>\n");
    for (int32_t i = 0; i < c->changeCount; i++) {
        const CertificateChange *change = &c->changes[i];
        SlotOwner owner;
        char before[NUMBER_TEXT_SIZE], after[NUMBER_TEXT_SIZE];
        // Written exactly, not rounded as in the tables of points: changes are found by comparing
        // bits, and two constants that differ in their last digits would otherwise look the same.
        FormatExactNumber(change->before, before);
        FormatExactNumber(change->after, after);
        // Both branches write the slot, option and constant cells, so that the two values printed
        // afterwards land in their columns and end the row. The owner is read only when one was
        // found.
        if (FindSlotOwner(change->slot, &owner))
            ReportPrint(out, "<tr><td class=\"n\">%d</td><td class=\"n\">%d</td><td>%s %s</td>", (int)change->slot,
                        (int)owner.quantity, owner.name, owner.isSlope ? "slope" : "offset");
        else
            ReportPrint(out, "<tr><td class=\"n\">%d</td><td>none</td><td>no option calibrates this slot</td>",
                        (int)change->slot);
        ReportPrint(out, "<td class=\"n\">%s</td><td class=\"n\">%s</td></tr>\n", before, after);
    }
    ReportPrint(out, "</table>\n");
}

// A record without a technician says so in words, so that the row is not left blank.
void Person(ReportText *out, const char *role, const VerificationRecord *r) {
    ReportPrint(out, "<tr><th>%s</th><td>", role);
    ReportHtml(out, r->hasTechnician ? r->technician : "not named in the record");
    ReportPrint(out, "</td></tr>\n");
}

void ClosingPage(ReportText *out, const Certificate *c) {
    const VerificationRecord *left = c->asLeft;
    ReportPrint(out, "<section class=\"page closing\">\n");
    Adjustment(out, c);
    ReportPrint(out, "<h2>Statements</h2>\n<p>The results relate only to the item calibrated.</p>\n"
                     "<p>This certificate may be reproduced in full only.</p>\n");
    // The due date has a text only with a positive interval; without one the sentence is left out.
    if (c->intervalMonths > 0)
        ReportPrint(out, "<p>Next calibration due, at the customer's request of an interval of %d months: "
                         "<strong>%s</strong>.</p>\n",
                    (int)c->intervalMonths, c->nextDue);
    ReportPrint(out, "<h2>Performed and authorised</h2>\n<table class=\"facts\">\n");
    if (c->asFound != nullptr)
        Person(out, "Performed by, as found", c->asFound);
    Person(out, "Performed by, as left", left);
    // Decides both the wording of the row and whether the signature line carries a name. A
    // certificate without an authoriser still gets the line, with "Signature" alone.
    bool named = c->authoriser[0] != '\0';
    Fact(out, "Authorised by", named ? c->authoriser : "not named: no lab file names who authorises");
    // Tested separately from the name, because a lab file may name a person without giving a
    // function.
    Fact(out, "Function", c->authoriserFunction[0] != '\0' ? c->authoriserFunction : "not stated");
    Fact(out, "Date of authorisation", c->authorisedOn);
    ReportPrint(out, "</table>\n<p class=\"signature\"><span>Signature");
    if (named) {
        ReportPrint(out, " of ");
        ReportHtml(out, c->authoriser);
    }
    ReportPrint(out, "</span></p>\n<p class=\"end\">End of certificate ");
    ReportHtml(out, c->number);
    ReportPrint(out, "</p>\n</section>\n");
}

}  // namespace

// Returns -1 when the page did not fit, and the text must then not be used, as it may be
// incomplete. The length is set in either case, so a caller has to look at the result first.
int FormatCertificatePage(const Certificate *c, char *text, size_t size, size_t *length) {
    ReportText out;
    ReportStart(&out, text, size);
    ReportPrint(&out, "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Calibration certificate ");
    ReportHtml(&out, c->number);
    ReportPrint(&out, "</title>\n");
    Style(&out, c);
    ReportPrint(&out, "</head>\n<body>\n<section class=\"first\">\n");
    CertificateFirstPage(&out, c);
    ReportPrint(&out, "</section>\n");
    CertificateMethodPage(&out, c);
    // Follows the as-left record's order, which fixes the order of the sections. A quantity found
    // in the as-found record alone gets no section.
    for (int32_t i = 0; i < c->asLeft->quantityCount; i++)
        QuantityPage(&out, c, &c->asLeft->quantities[i]);
    ClosingPage(&out, c);
    ReportPrint(&out, "</body>\n</html>\n");
    *length = out.used;
    return out.full ? -1 : 0;
}
