#include "vantrel-device/reports/history.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "vantrel-device/basics/calendar.h"
#include "vantrel-device/basics/edition_name.h"
#include "vantrel-device/record/record_text.h"
#include "vantrel-device/reports/report_text.h"
#include "vantrel-device/reports/svg_plot.h"

namespace {


const double SECONDS_PER_YEAR = 365.2425 * 86400;

// The point nearest to failing: the largest |error| / limit.
const RecordPoint *WorstPoint(const RecordQuantity *q) {
    const RecordPoint *worst = &q->points[0];
    for (int32_t i = 1; i < q->pointCount; i++) {
        if (fabs(q->points[i].error) / q->points[i].limit > fabs(worst->error) / worst->limit)
            worst = &q->points[i];
    }
    return worst;
}

// The point of q whose test value is nearest to nominal.
const RecordPoint *PointNear(const RecordQuantity *q, double nominal) {
    const RecordPoint *best = &q->points[0];
    for (int32_t i = 1; i < q->pointCount; i++) {
        if (fabs(q->points[i].nominal - nominal) < fabs(best->nominal - nominal))
            best = &q->points[i];
    }
    return best;
}

double Years(const VerificationRecord *from, const VerificationRecord *to) {
    return (double)(UtcSeconds(to->date) - UtcSeconds(from->date)) / SECONDS_PER_YEAR;
}

void Study(const HistoryEntry *entries, int32_t count, int32_t option, QuantityHistory *h) {
    memset(h, 0, sizeof *h);
    h->option = option;
    const VerificationRecord *left = nullptr;
    for (int32_t i = 0; i < count; i++) {
        const VerificationRecord *r = entries[i].record;
        const RecordQuantity *q = FindQuantity(r, option);
        if (q == nullptr)
            continue;
        if (h->first == nullptr)
            h->first = q;
        if (r->kind == RECORD_AS_FOUND && left != nullptr && Years(left, r) > 0) {
            const RecordPoint *found = WorstPoint(q);
            const RecordPoint *before = PointNear(FindQuantity(left, option), found->nominal);
            DriftSample *s = &h->samples[h->sampleCount++];
            s->years = Years(left, r);
            s->change = found->error - before->error;
            s->u = sqrt(found->uncertainty * found->uncertainty + before->uncertainty * before->uncertainty) / 2;
        }
        if (r->kind == RECORD_AS_LEFT)
            left = r;
    }
    h->fitted = FitDrift(h->samples, h->sampleCount, &h->fit) == 0;
    h->lastLeft = left;
    h->reach = DRIFT_NEVER;
    if (!h->fitted || left == nullptr)
        return;
    h->lastLeftPoint = WorstPoint(FindQuantity(left, option));
    double years = 0;
    h->reach = DriftReachesLimit(h->lastLeftPoint->error, h->lastLeftPoint->limit, h->fit.perYear, &years);
    if (h->reach == DRIFT_REACHES) {
        double day = (double)DayNumber(left->date) + years * 365.2425;
        if (day > 2932896.0 || FormatDay((int64_t)floor(day), h->reachDay) != 0)  // 9999-12-31
            snprintf(h->reachDay, sizeof h->reachDay, "%s", "after 9999");
    }
}

// With its sign, "+" too, so that a drift's direction reads at a glance; 0 has none.
void Signed(double value, int decimals, char text[REPORT_NUMBER_SIZE]) {
    char plain[REPORT_NUMBER_SIZE];
    FormatFixed(value, decimals, plain);
    bool zero = true;
    for (const char *c = plain; *c != '\0'; c++)
        zero = zero && (*c == '0' || *c == '.');
    size_t length = strlen(plain);
    size_t start = 0;
    if (plain[0] != '-' && !zero && length + 1 < REPORT_NUMBER_SIZE)
        text[start++] = '+';
    memcpy(text + start, plain, length + 1);
}

// A record's line of a quantity: its worst point's test value, error and U.
struct HistoryRow {
    char at[REPORT_NUMBER_SIZE];
    char error[REPORT_NUMBER_SIZE];
    char u[REPORT_NUMBER_SIZE];
};

void FormatRow(const RecordQuantity *q, HistoryRow *row) {
    ErrorUnit unit = UnitOf(q);
    const RecordPoint *p = WorstPoint(q);
    int decimals = UncertaintyDecimals(p->uncertainty * unit.scale);
    FormatFixed(p->nominal, q->celsius ? 2 : 6, row->at);
    Signed(p->error * unit.scale, decimals, row->error);
    FormatFixed(p->uncertainty * unit.scale, decimals, row->u);
}

void LimitWords(const RecordQuantity *q, char *text, size_t size) { FormatLimit(q, "+-", "degrees C", text, size); }

// The drift's lines, shared by the text and the page (as plain text, which
// holds nothing that HTML would read as markup).
void DriftLines(const QuantityHistory *h, char *drift, size_t driftSize, char *reach, size_t reachSize) {
    ErrorUnit unit = UnitOf(h->first);
    if (!h->fitted) {
        snprintf(drift, driftSize, "drift: not known: it needs an as-found record after an as-left one");
        reach[0] = '\0';
        return;
    }
    double expanded = 2 * h->fit.uncertainty * unit.scale;
    int decimals = UncertaintyDecimals(expanded);
    char rate[REPORT_NUMBER_SIZE], u[REPORT_NUMBER_SIZE];
    Signed(h->fit.perYear * unit.scale, decimals, rate);
    FormatFixed(expanded, decimals, u);
    snprintf(drift, driftSize, "drift: %s %s per year, U %s %s per year (k = 2%s), from %d as-found record%s after an as left",
             rate, unit.text, u, unit.text, h->fit.scatter ? ", widened by the scatter" : "", (int)h->fit.count,
             h->fit.count == 1 ? "" : "s");
    if (h->reach == DRIFT_ALREADY)
        snprintf(reach, reachSize, "reaches the limit: already at it as left on %.10s", h->lastLeft->date);
    else if (h->reach == DRIFT_NEVER)
        snprintf(reach, reachSize, "reaches the limit: never, at no drift");
    else
        snprintf(reach, reachSize, "reaches the limit: %s, at this drift from the as left of %.10s", h->reachDay,
                 h->lastLeft->date);
}

void PrintQuantity(const HistoryEntry *entries, int32_t count, const QuantityHistory *h) {
    const RecordQuantity *q = h->first;
    char limit[128];
    LimitWords(q, limit, sizeof limit);
    printf("\nOption %d: %s (limit %s)\n", (int)q->option, q->name, limit);
    printf("  %-10s  %-12s  %-10s  %18s  %16s  %s\n", "date", "kind", q->celsius ? "at (deg C)" : "at (V)",
           "worst error", "U", "verdict");
    for (int32_t i = 0; i < count; i++) {
        const RecordQuantity *mine = FindQuantity(entries[i].record, h->option);
        if (mine == nullptr)
            continue;
        HistoryRow row;
        FormatRow(mine, &row);
        char errorText[64], uText[64];
        snprintf(errorText, sizeof errorText, "%s %s", row.error, q->celsius ? "degrees C" : "mV");
        snprintf(uText, sizeof uText, "%s %s", row.u, q->celsius ? "degrees C" : "mV");
        printf("  %.10s  %-12s  %-10s  %18s  %16s  %s\n", entries[i].record->date,
               KindName(entries[i].record->kind), row.at, errorText, uText, VerdictName(mine->verdict));
    }
    char drift[256], reach[160];
    DriftLines(h, drift, sizeof drift, reach, sizeof reach);
    printf("  %s\n", drift);
    if (reach[0] != '\0')
        printf("  %s\n", reach);
}

void PlotQuantity(ReportText *out, const HistoryEntry *entries, int32_t count, const QuantityHistory *h) {
    const RecordQuantity *q = h->first;
    ErrorUnit unit = UnitOf(q);
    static ErrorPlot plot;
    memset(&plot, 0, sizeof plot);
    char title[FREE_TEXT_SIZE + 64];
    snprintf(title, sizeof title, "Worst error of %s in each record against its date", q->name);
    char yTitle[64];
    snprintf(yTitle, sizeof yTitle, "worst error (%s)", unit.text);
    plot.title = title;
    plot.xTitle = "date";
    plot.yTitle = yTitle;
    plot.xDays = true;
    plot.seriesCount = 2;
    plot.series[0].label = "as found";
    plot.series[0].style = PLOT_OPEN_CIRCLE_DASHED;
    plot.series[1].label = "as left";
    plot.series[1].style = PLOT_FILLED_SQUARE_SOLID;
    double limit = 0;
    for (int32_t i = 0; i < count; i++) {
        const VerificationRecord *r = entries[i].record;
        const RecordQuantity *mine = FindQuantity(r, h->option);
        if (mine == nullptr || r->kind == RECORD_VERIFICATION)
            continue;
        const RecordPoint *p = WorstPoint(mine);
        PlotSeries *series = &plot.series[r->kind == RECORD_AS_FOUND ? 0 : 1];
        double day = (double)UtcSeconds(r->date) / 86400.0;
        series->points[series->count++] = PlotPoint{day, p->error * unit.scale, p->uncertainty * unit.scale};
        limit = p->limit * unit.scale;
    }
    plot.bandFixed = limit;
    if (h->fitted && h->lastLeft != nullptr) {
        double start = (double)UtcSeconds(h->lastLeft->date) / 86400.0;
        double years = h->reach == DRIFT_REACHES ? 0 : 1;
        if (h->reach == DRIFT_REACHES)
            DriftReachesLimit(h->lastLeftPoint->error, h->lastLeftPoint->limit, h->fit.perYear, &years);
        // A line far past the records would squeeze them into a corner.
        double span = (double)(UtcSeconds(entries[count - 1].record->date) - UtcSeconds(entries[0].record->date)) /
                      SECONDS_PER_YEAR;
        double cap = span > 0.5 ? 2 * span : 1;
        if (years > cap)
            years = cap;
        plot.hasLine = true;
        plot.lineLabel = "drift";
        plot.lineX0 = start;
        plot.lineY0 = h->lastLeftPoint->error * unit.scale;
        plot.lineX1 = start + years * 365.2425;
        plot.lineY1 = (h->lastLeftPoint->error + h->fit.perYear * years) * unit.scale;
    }
    ReportPrint(out, "<section class=\"quantity\">\n<h2>Option %d: ", (int)q->option);
    ReportHtml(out, q->name);
    ReportPrint(out, "</h2>\n<figure>\n");
    DrawErrorPlot(out, &plot);
    ReportPrint(out, "</figure>\n<table>\n<tr><th>Date</th><th>Kind</th><th>Test value (%s)</th><th>Worst error (%s)</th>"
                     "<th>U, k = 2 (%s)</th><th>Verdict</th></tr>\n",
                unit.valueHtml, unit.html, unit.html);
    for (int32_t i = 0; i < count; i++) {
        const RecordQuantity *mine = FindQuantity(entries[i].record, h->option);
        if (mine == nullptr)
            continue;
        HistoryRow row;
        FormatRow(mine, &row);
        ReportPrint(out, "<tr><td>%.10s</td><td>%s</td><td class=\"n\">%s</td><td class=\"n\">%s</td><td class=\"n\">%s</td>"
                         "<td>%s</td></tr>\n",
                    entries[i].record->date, KindName(entries[i].record->kind), row.at, row.error, row.u,
                    VerdictName(mine->verdict));
    }
    char drift[256], reach[160];
    DriftLines(h, drift, sizeof drift, reach, sizeof reach);
    ReportPrint(out, "</table>\n<p>");
    ReportHtml(out, drift);
    ReportPrint(out, "</p>\n");
    if (reach[0] != '\0') {
        ReportPrint(out, "<p>");
        ReportHtml(out, reach);
        ReportPrint(out, "</p>\n");
    }
    ReportPrint(out, "</section>\n");
}

int32_t CollectOptions(const HistoryEntry *entries, int32_t count, int32_t options[RECORD_QUANTITY_LIMIT]) {
    int32_t found = 0;
    for (int32_t option = 1; option <= RECORD_QUANTITY_LIMIT; option++) {
        for (int32_t i = 0; i < count; i++) {
            if (FindQuantity(entries[i].record, option) != nullptr) {
                options[found++] = option;
                break;
            }
        }
    }
    return found;
}

}  // namespace

void StudyHistory(const HistoryEntry *entries, int32_t count, History *history) {
    int32_t options[RECORD_QUANTITY_LIMIT];
    history->optionCount = CollectOptions(entries, count, options);
    for (int32_t i = 0; i < history->optionCount; i++)
        Study(entries, count, options[i], &history->quantities[i]);
}

void PrintHistory(const HistoryEntry *entries, int32_t count, const History *history) {
    const VerificationRecord *first = entries[0].record;
    printf("History of asset %s, a %s: %d record%s, %.10s to %.10s\n", first->asset, EditionName(first->editionFlag),
           (int)count, count == 1 ? "" : "s", first->date, entries[count - 1].record->date);
    for (int32_t i = 0; i < history->optionCount; i++)
        PrintQuantity(entries, count, &history->quantities[i]);
}

int FormatHistoryPage(const HistoryEntry *entries, int32_t count, const History *history, char *text, size_t size,
                      size_t *length) {
    ReportText out;
    ReportStart(&out, text, size);
    const VerificationRecord *first = entries[0].record;
    ReportPrint(&out, "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>History of asset ");
    ReportHtml(&out, first->asset);
    ReportPrint(&out, "</title>\n<style>\n@page { size: A4; margin: 18mm 16mm 20mm 16mm;\n"
                      "  @bottom-right { content: \"Page \" counter(page) \" of \" counter(pages); font: 9pt sans-serif; } }\n");
    ReportBodyStyle(&out);
    ReportPrint(&out, "</style>\n</head>\n<body>\n<h1>History of asset ");
    ReportHtml(&out, first->asset);
    ReportPrint(&out, "</h1>\n<p>A %s, %d records from %.10s to %.10s. The drift is the weighted least-squares line of "
                      "each as-found error against the as-left error before it, through the records' uncertainties.</p>\n",
                EditionName(first->editionFlag), (int)count, first->date, entries[count - 1].record->date);
    for (int32_t i = 0; i < history->optionCount; i++)
        PlotQuantity(&out, entries, count, &history->quantities[i]);
    ReportPrint(&out, "</body>\n</html>\n");
    *length = out.used;
    return out.full ? -1 : 0;
}

