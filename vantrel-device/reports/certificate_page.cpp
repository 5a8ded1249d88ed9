#include <math.h>
#include <stdio.h>
#include <string.h>

#include "vantrel-device/basics/edition_name.h"
#include "vantrel-device/basics/number_text.h"
#include "vantrel-device/record/record_text.h"
#include "vantrel-device/reports/certificate_model.h"
#include "vantrel-device/reports/report_text.h"
#include "vantrel-device/constants/slot_names.h"
#include "vantrel-device/reports/svg_plot.h"

// The certificate as one HTML page: its style sheet inline, its plots
// inline SVG, nothing that a browser would fetch from anywhere.

namespace {

// A verdict as a page writes it, capitalised: "Conditional pass".
struct VerdictWord {
    char text[24];
};

VerdictWord Word(Verdict verdict) {
    VerdictWord word;
    snprintf(word.text, sizeof word.text, "%s", VerdictName(verdict));
    if (word.text[0] >= 'a' && word.text[0] <= 'z')
        word.text[0] = (char)(word.text[0] - 'a' + 'A');
    return word;
}

void Style(ReportText *out, const Certificate *c) {
    ReportPrint(out, "<style>\n@page {\n  size: %s;\n  margin: 22mm 16mm 22mm 16mm;\n", c->letter ? "Letter" : "A4");
    ReportPrint(out, "  @top-left { content: \"Calibration certificate\"; font: 9pt sans-serif; }\n");
    ReportPrint(out, "  @top-right { content: \"Certificate ");
    ReportCssString(out, c->number);
    ReportPrint(out, "\"; font: 9pt sans-serif; }\n");
    ReportPrint(out, "  @bottom-left { content: \"");
    ReportCssString(out, c->lab != nullptr ? c->lab->name : "Laboratory not named");
    ReportPrint(out, "\"; font: 9pt sans-serif; }\n");
    ReportPrint(out, "  @bottom-right { content: \"Page \" counter(page) \" of \" counter(pages); font: 9pt sans-serif; }\n}\n");
    ReportBodyStyle(out);
    ReportPrint(out, "</style>\n");
}

void Fact(ReportText *out, const char *name, const char *value) {
    ReportPrint(out, "<tr><th>%s</th><td>", name);
    ReportHtml(out, value);
    ReportPrint(out, "</td></tr>\n");
}

bool SameStandard(const RecordStandard *a, const RecordStandard *b) {
    return a->named == b->named && strcmp(a->identification, b->identification) == 0 &&
           strcmp(a->certificate, b->certificate) == 0 && strcmp(a->due, b->due) == 0 && a->overdue == b->overdue;
}


void Connection(const VerificationRecord *record, char *text, size_t size) {
    if (record->ethernet)
        snprintf(text, size, "Ethernet, IP address %s", record->address);
    else
        snprintf(text, size, "USB");
}

// A date and time as a reader takes it: "2026-12-18 09:30 UTC".
void When(const char *utc, char *text, size_t size) { snprintf(text, size, "%.10s %.5s UTC", utc, utc + 11); }

void LimitText(const RecordQuantity *q, char *text, size_t size) { FormatLimit(q, "&#177;", "&#176;C", text, size); }

void Exclusions(ReportText *out, const Certificate *c) {
    const VerificationRecord *left = c->asLeft;
    ReportPrint(out, "<h2>Exclusions</h2>\n");
    if (left->exclusionCount == 0)
        ReportPrint(out, "<p>None: the method verified everything it names.</p>\n");
    else
        ReportPrint(out, "<p>The method does not verify:</p>\n<ul>\n");
    for (int32_t i = 0; i < left->exclusionCount; i++) {
        ReportPrint(out, "<li>");
        ReportHtml(out, left->exclusions[i]);
        ReportPrint(out, "</li>\n");
    }
    if (left->exclusionCount > 0)
        ReportPrint(out, "</ul>\n");
}

void DecisionRule(ReportText *out, const Certificate *c) {
    const VerificationRecord *left = c->asLeft;
    ReportPrint(out, "<h2>Decision rule</h2>\n<p>");
    ReportHtml(out, left->ruleStatement);
    ReportPrint(out, "</p>\n");
    if (c->asFound != nullptr && strcmp(c->asFound->ruleStatement, left->ruleStatement) != 0) {
        ReportPrint(out, "<p>As found: ");
        ReportHtml(out, c->asFound->ruleStatement);
        ReportPrint(out, "</p>\n");
    }
    ReportPrint(out, "<p>Verdicts: Pass, Conditional pass, Conditional fail, Fail (ILAC-G8:09/2019). A quantity's "
                     "verdict is that of its worst point.</p>\n");
}

void Summary(ReportText *out, const Certificate *c) {
    const VerificationRecord *left = c->asLeft;
    ReportPrint(out, "<h2>Summary of results</h2>\n<table>\n<tr><th>Option</th><th>Quantity</th><th>Limit of error</th>"
                     "<th>As found</th><th>As left</th></tr>\n");
    for (int32_t i = 0; i < left->quantityCount; i++) {
        const RecordQuantity *q = &left->quantities[i];
        const RecordQuantity *found = FindQuantity(c->asFound, q->option);
        char limit[160];
        LimitText(q, limit, sizeof limit);
        ReportPrint(out, "<tr><td class=\"n\">%d</td><td>", (int)q->option);
        ReportHtml(out, q->name);
        ReportPrint(out, "</td><td>%s</td><td>%s</td><td>%s</td></tr>\n", limit,
                    found != nullptr ? Word(found->verdict).text : "not verified", Word(q->verdict).text);
    }
    // A quantity verified as found only has no page of its own: its verdict is here.
    for (int32_t i = 0; c->asFound != nullptr && i < c->asFound->quantityCount; i++) {
        const RecordQuantity *q = &c->asFound->quantities[i];
        if (FindQuantity(left, q->option) != nullptr)
            continue;
        char limit[160];
        LimitText(q, limit, sizeof limit);
        ReportPrint(out, "<tr><td class=\"n\">%d</td><td>", (int)q->option);
        ReportHtml(out, q->name);
        ReportPrint(out, "</td><td>%s</td><td>%s</td><td>not verified</td></tr>\n", limit, Word(q->verdict).text);
    }
    ReportPrint(out, "</table>\n");
}


void FirstPage(ReportText *out, const Certificate *c) {
    const VerificationRecord *left = c->asLeft;
    ReportPrint(out, "<header>\n<h1>Calibration certificate</h1>\n<p>Certificate number <strong>");
    ReportHtml(out, c->number);
    ReportPrint(out, "</strong></p>\n</header>\n");
    ReportPrint(out, "<h2>Laboratory, customer, item and dates</h2>\n<table class=\"facts\">\n");
    if (c->lab != nullptr) {
        Fact(out, "Laboratory", c->lab->name);
        ReportPrint(out, "<tr><th>Address</th><td>");
        for (int32_t i = 0; i < c->lab->addressCount; i++) {
            ReportHtml(out, c->lab->address[i]);
            ReportPrint(out, "%s", i + 1 < c->lab->addressCount ? "<br>" : "");
        }
        ReportPrint(out, "</td></tr>\n");
        Fact(out, "Place of calibration", c->lab->location);
    } else {
        Fact(out, "Laboratory", "The laboratory is not named: no lab file was given.");
    }
    if (c->customer != nullptr)
        Fact(out, "Customer", c->customer);
    char text[FREE_TEXT_SIZE + 64];
    snprintf(text, sizeof text, "%s (edition flag %.17g)", EditionName(left->editionFlag), left->editionFlag);
    Fact(out, "Item", text);
    Fact(out, "Asset", left->asset);
    Connection(left, text, sizeof text);
    Fact(out, "Connection", text);
    if (c->asFound != nullptr) {
        When(c->asFound->date, text, sizeof text);
        Fact(out, "Verified as found", text);
    }
    When(left->date, text, sizeof text);
    Fact(out, "Date of calibration (verified as left)", text);
    Fact(out, "Date of issue", c->issued);
    ReportPrint(out, "</table>\n");

    ReportPrint(out, "<h2>Method</h2>\n<p>");
    if (c->asFound != nullptr)
        ReportPrint(out, "The errors were measured as found with <strong>vantrel-device %s verify</strong>, the device "
                         "was adjusted with <strong>vantrel-cal %s</strong> (the adjustment is listed at the end), and the "
                         "errors were measured again as left with <strong>vantrel-device %s verify</strong>, ",
                    c->asFound->toolVersion, left->toolVersion, left->toolVersion);
    else
        ReportPrint(out, "The errors were measured as left with <strong>vantrel-device %s verify</strong> after an "
                         "adjustment with <strong>vantrel-cal %s</strong>, ",
                    left->toolVersion, left->toolVersion);
    ReportPrint(out, "through the MorvaneIO driver %.4g. At each test point DAC0 (or DAC1) was set to the test value and "
                     "the reference meter read; each device reading is the mean of 32 samples. The test points of each "
                     "quantity are listed with its results. Expanded uncertainties U are stated with a coverage factor "
                     "k = 2 (about 95 %%). This certificate was made from the verification records by vantrel-device %s "
                     "certificate.</p>\n",
                left->driverVersion, VANTREL_VERSION);
    if (c->asFound == nullptr)
        ReportPrint(out, "<p><strong>No as-found results:</strong> this certificate was made from an as-left record "
                         "alone, so it states neither the errors before the adjustment nor the adjustment made.</p>\n");

    Summary(out, c);
}

void ConditionsPage(ReportText *out, const Certificate *c) {
    const VerificationRecord *left = c->asLeft;
    ReportPrint(out, "<section class=\"page conditions\">\n");
    ReportPrint(out, "<h2>Conditions</h2>\n<table>\n<tr><th>Verification</th><th>Device temperature at the start</th>"
                     "<th>at the end</th></tr>\n");
    const VerificationRecord *records[] = {c->asFound, left};
    const char *labels[] = {"As found", "As left"};
    for (int i = 0; i < 2; i++) {
        if (records[i] == nullptr)
            continue;
        char start[REPORT_NUMBER_SIZE], end[REPORT_NUMBER_SIZE];
        FormatFixed(records[i]->conditions.deviceTemperatureStart, 2, start);
        FormatFixed(records[i]->conditions.deviceTemperatureEnd, 2, end);
        ReportPrint(out, "<tr><td>%s</td><td class=\"n\">%s &#176;C</td><td class=\"n\">%s &#176;C</td></tr>\n", labels[i],
                    start, end);
    }
    ReportPrint(out, "</table>\n");

    ReportPrint(out, "<h2>Reference standards and traceability</h2>\n");
    // Standards named alike in both records get one row for both.
    bool shared = c->asFound != nullptr && c->asFound->traceable && left->traceable &&
                  SameStandard(&c->asFound->meter, &left->meter) &&
                  SameStandard(&c->asFound->thermometer, &left->thermometer);
    bool anyTable = false;
    for (int i = shared ? 1 : 0; i < 2; i++) {
        const VerificationRecord *r = records[i];
        if (r == nullptr)
            continue;
        if (!r->traceable) {
            ReportPrint(out, "<p><strong>%s: the results are not traceable.</strong> No reference standards were named "
                             "for this verification; its uncertainties rest only on what verify knows.</p>\n",
                        labels[i]);
            continue;
        }
        if (!anyTable)
            ReportPrint(out, "<table>\n<tr><th>Verification</th><th>Standard</th><th>Identification</th>"
                             "<th>Certificate</th><th>Calibration due</th></tr>\n");
        anyTable = true;
        const RecordStandard *standards[] = {&r->meter, &r->thermometer};
        const char *kinds[] = {"Reference meter", "Thermometer"};
        for (int s = 0; s < 2; s++) {
            ReportPrint(out, "<tr><td>%s</td><td>%s</td><td>", shared ? "As found and as left" : labels[i], kinds[s]);
            ReportHtml(out, standards[s]->identification);
            ReportPrint(out, "</td><td class=\"code\">");
            ReportHtml(out, standards[s]->certificate);
            ReportPrint(out, "</td><td class=\"code\">%s%s</td></tr>\n", standards[s]->due,
                        standards[s]->overdue ? " (overdue; use allowed)" : "");
        }
    }
    if (anyTable)
        ReportPrint(out, "</table>\n");

    Exclusions(out, c);
    DecisionRule(out, c);
    ReportPrint(out, "</section>\n");
}

void PointTable(ReportText *out, const char *caption, const RecordQuantity *q) {
    ErrorUnit unit = UnitOf(q);
    int valueDecimals = q->celsius ? 2 : 6;
    ReportPrint(out, "<h3>%s</h3>\n<table>\n<tr><th>Test value (%s)</th><th>Reference (%s)</th><th>Device (%s)</th>"
                     "<th>Error (%s)</th><th>U, k = 2 (%s)</th><th>Limit &#177; (%s)</th><th>TUR</th><th>Verdict</th></tr>\n",
                caption, unit.valueHtml, unit.valueHtml, unit.valueHtml, unit.html, unit.html, unit.html);
    for (int32_t i = 0; i < q->pointCount; i++) {
        const RecordPoint *p = &q->points[i];
        int decimals = UncertaintyDecimals(p->uncertainty * unit.scale);
        int limitDecimals = UncertaintyDecimals(p->limit * unit.scale);
        if (limitDecimals < decimals)
            limitDecimals = decimals;
        char nominal[REPORT_NUMBER_SIZE], reference[REPORT_NUMBER_SIZE], device[REPORT_NUMBER_SIZE];
        char error[REPORT_NUMBER_SIZE], u[REPORT_NUMBER_SIZE], limit[REPORT_NUMBER_SIZE], tur[REPORT_NUMBER_SIZE];
        FormatFixed(p->nominal, valueDecimals, nominal);
        FormatFixed(p->reference, valueDecimals, reference);
        FormatFixed(p->device, valueDecimals, device);
        FormatFixed(p->error * unit.scale, decimals, error);
        FormatFixed(p->uncertainty * unit.scale, decimals, u);
        FormatFixed(p->limit * unit.scale, limitDecimals, limit);
        FormatFixed(p->tur, 1, tur);
        ReportPrint(out, "<tr><td class=\"n\">%s</td><td class=\"n\">%s</td><td class=\"n\">%s</td><td class=\"n\">%s</td>"
                         "<td class=\"n\">%s</td><td class=\"n\">%s</td><td class=\"n\">%s</td><td>%s%s</td></tr>\n",
                    nominal, reference, device, error, u, limit, tur, Word(p->verdict).text,
                    p->decidable ? "" : " (TUR below 1: cannot decide)");
    }
    ReportPrint(out, "</table>\n");
}

void AddSeries(ErrorPlot *plot, const char *label, int32_t style, const RecordQuantity *q) {
    ErrorUnit unit = UnitOf(q);
    PlotSeries *series = &plot->series[plot->seriesCount++];
    series->label = label;
    series->style = style;
    series->count = q->pointCount < PLOT_POINT_LIMIT ? q->pointCount : PLOT_POINT_LIMIT;
    for (int32_t i = 0; i < series->count; i++)
        series->points[i] = PlotPoint{q->points[i].nominal, q->points[i].error * unit.scale,
                                      q->points[i].uncertainty * unit.scale};
}

void QuantityPage(ReportText *out, const Certificate *c, const RecordQuantity *left) {
    const RecordQuantity *found = FindQuantity(c->asFound, left->option);
    ErrorUnit unit = UnitOf(left);
    ReportPrint(out, "<section class=\"page quantity\">\n<h2>Option %d: ", (int)left->option);
    ReportHtml(out, left->name);
    char limit[160];
    LimitText(left, limit, sizeof limit);
    ReportPrint(out, "</h2>\n<p>Limit of error %s. Errors and U in %s. Traceability: ", limit, unit.html);
    ReportHtml(out, left->traceability);
    ReportPrint(out, ".</p>\n");

    static ErrorPlot plot;
    memset(&plot, 0, sizeof plot);
    char title[FREE_TEXT_SIZE + 64];
    snprintf(title, sizeof title, "Error of %s against the test value, as found and as left", left->name);
    char xTitle[64], yTitle[64];
    snprintf(xTitle, sizeof xTitle, "test value (%s)", left->celsius ? "degrees C" : "V");
    snprintf(yTitle, sizeof yTitle, "error (%s)", unit.text);
    plot.title = title;
    plot.xTitle = xTitle;
    plot.yTitle = yTitle;
    plot.xFromZero = !left->celsius;
    plot.bandFraction = left->limitFraction * unit.scale;
    plot.bandFixed = left->limitFixed * unit.scale;
    if (found != nullptr)
        AddSeries(&plot, "as found", PLOT_OPEN_CIRCLE_DASHED, found);
    AddSeries(&plot, "as left", PLOT_FILLED_SQUARE_SOLID, left);
    ReportPrint(out, "<figure>\n");
    DrawErrorPlot(out, &plot);
    ReportPrint(out, "</figure>\n");
    if (found != nullptr)
        PointTable(out, "As found", found);
    else
        ReportPrint(out, "<h3>As found</h3>\n<p>%s</p>\n",
                    c->asFound == nullptr ? "No as-found results: the certificate was made from an as-left record alone."
                                          : "Not verified as found.");
    PointTable(out, "As left", left);
    ReportPrint(out, "<p>Verdict as found: <strong>%s</strong>; as left: <strong>%s</strong>.</p>\n",
                found != nullptr ? Word(found->verdict).text : "none", Word(left->verdict).text);
    ReportPrint(out, "</section>\n");
}

void Adjustment(ReportText *out, const Certificate *c) {
    ReportPrint(out, "<h2>Adjustment</h2>\n");
    if (c->asFound == nullptr) {
        ReportPrint(out, "<p>Not stated: without an as-found record the constants before the adjustment are not known. "
                         "The as-left table has the checksum %s.</p>\n",
                    c->asLeft->tableCrc32);
        return;
    }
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
        FormatExactNumber(change->before, before);
        FormatExactNumber(change->after, after);
        if (FindSlotOwner(change->slot, &owner))
            ReportPrint(out, "<tr><td class=\"n\">%d</td><td class=\"n\">%d</td><td>%s %s</td>", (int)change->slot,
                        (int)owner.option, owner.name, owner.isSlope ? "slope" : "offset");
        else
            ReportPrint(out, "<tr><td class=\"n\">%d</td><td>none</td><td>no option calibrates this slot</td>",
                        (int)change->slot);
        ReportPrint(out, "<td class=\"n\">%s</td><td class=\"n\">%s</td></tr>\n", before, after);
    }
    ReportPrint(out, "</table>\n");
}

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
    if (c->intervalMonths > 0)
        ReportPrint(out, "<p>Next calibration due, at the customer's request of an interval of %d months: "
                         "<strong>%s</strong>.</p>\n",
                    (int)c->intervalMonths, c->nextDue);
    ReportPrint(out, "<h2>Performed and authorised</h2>\n<table class=\"facts\">\n");
    if (c->asFound != nullptr)
        Person(out, "Technician, as found", c->asFound);
    Person(out, "Technician, as left", left);
    ReportPrint(out, "<tr><th>Authorised by</th><td>");
    ReportHtml(out, c->lab != nullptr && c->lab->authorised[0] != '\0' ? c->lab->authorised
                                                                        : "not named: no lab file names who authorises");
    ReportPrint(out, "</td></tr>\n</table>\n<p class=\"end\">End of certificate ");
    ReportHtml(out, c->number);
    ReportPrint(out, "</p>\n</section>\n");
}

}  // namespace

int FormatCertificatePage(const Certificate *c, char *text, size_t size, size_t *length) {
    ReportText out;
    ReportStart(&out, text, size);
    ReportPrint(&out, "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Calibration certificate ");
    ReportHtml(&out, c->number);
    ReportPrint(&out, "</title>\n");
    Style(&out, c);
    ReportPrint(&out, "</head>\n<body>\n<section class=\"first\">\n");
    FirstPage(&out, c);
    ReportPrint(&out, "</section>\n");
    ConditionsPage(&out, c);
    for (int32_t i = 0; i < c->asLeft->quantityCount; i++)
        QuantityPage(&out, c, &c->asLeft->quantities[i]);
    ClosingPage(&out, c);
    ReportPrint(&out, "</body>\n</html>\n");
    *length = out.used;
    return out.full ? -1 : 0;
}
