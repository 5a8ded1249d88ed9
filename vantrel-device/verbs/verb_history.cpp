#include <math.h>
#include <stdio.h>
#include <string.h>

#include "vantrel-device/reports/certificate_model.h"
#include "vantrel-device/reports/history_drift.h"
#include "vantrel-device/basics/tool_files.h"
#include "vantrel-device/basics/report_file.h"
#include "vantrel-device/reports/report_text.h"
#include "vantrel-device/reports/svg_plot.h"
#include "vantrel-device/basics/tool_output.h"
#include "vantrel-device/verbs/verbs.h"

// A device's records over time: per quantity its worst point in each
// record, the drift since each calibration and when it would reach the
// limit.

namespace {

enum { PAGE_LIMIT = 2 * 1024 * 1024 };

const double SECONDS_PER_YEAR = 365.2425 * 86400;

struct Entry {
    const VerificationRecord *record;
    const char *path;
};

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
    return (double)(RecordUtcSeconds(to->date) - RecordUtcSeconds(from->date)) / SECONDS_PER_YEAR;
}

// What the history says of one quantity.
struct QuantityHistory {
    int32_t option;
    const RecordQuantity *first;  // for its name, unit and limit
    int32_t sampleCount;
    DriftSample samples[HISTORY_RECORD_LIMIT];
    bool fitted;
    DriftFit fit;
    const VerificationRecord *lastLeft;  // the last calibration, the drift's start
    const RecordPoint *lastLeftPoint;
    int32_t reach;
    char reachDay[RECORD_DAY_SIZE];
};

void Study(const Entry *entries, int32_t count, int32_t option, QuantityHistory *h) {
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
        double day = (double)RecordDayNumber(left->date) + years * 365.2425;
        if (day > 2932896.0 || RecordFormatDay((int64_t)floor(day), h->reachDay) != 0)  // 9999-12-31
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

void LimitWords(const RecordQuantity *q, char *text, size_t size) {
    if (q->celsius)
        snprintf(text, size, "+-%.4g degrees C", q->limitFixed);
    else
        snprintf(text, size, "+-(%.4g %% of reading + %.4g mV)", q->limitFraction * 100, q->limitFixed * 1000);
}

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

void PrintQuantity(const Entry *entries, int32_t count, const QuantityHistory *h) {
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
               RecordKindName(entries[i].record->kind), row.at, errorText, uText, RecordVerdictName(mine->verdict));
    }
    char drift[256], reach[160];
    DriftLines(h, drift, sizeof drift, reach, sizeof reach);
    printf("  %s\n", drift);
    if (reach[0] != '\0')
        printf("  %s\n", reach);
}

void PlotQuantity(ReportText *out, const Entry *entries, int32_t count, const QuantityHistory *h) {
    const RecordQuantity *q = h->first;
    ErrorUnit unit = UnitOf(q);
    static ErrorPlot plot;
    memset(&plot, 0, sizeof plot);
    char title[RECORD_TEXT_SIZE + 64];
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
        double day = (double)RecordUtcSeconds(r->date) / 86400.0;
        series->points[series->count++] = PlotPoint{day, p->error * unit.scale, p->uncertainty * unit.scale};
        limit = p->limit * unit.scale;
    }
    plot.bandFixed = limit;
    if (h->fitted && h->lastLeft != nullptr) {
        double start = (double)RecordUtcSeconds(h->lastLeft->date) / 86400.0;
        double years = h->reach == DRIFT_REACHES ? 0 : 1;
        if (h->reach == DRIFT_REACHES)
            DriftReachesLimit(h->lastLeftPoint->error, h->lastLeftPoint->limit, h->fit.perYear, &years);
        // A line far past the records would squeeze them into a corner.
        double span = (double)(RecordUtcSeconds(entries[count - 1].record->date) - RecordUtcSeconds(entries[0].record->date)) /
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
                    entries[i].record->date, RecordKindName(entries[i].record->kind), row.at, row.error, row.u,
                    RecordVerdictName(mine->verdict));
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

int32_t CollectOptions(const Entry *entries, int32_t count, int32_t options[RECORD_QUANTITY_LIMIT]) {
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

int WritePage(const char *path, bool force, const Entry *entries, int32_t count, int32_t optionCount,
              const QuantityHistory *histories) {
    static char page[PAGE_LIMIT];
    ReportText out;
    ReportStart(&out, page, sizeof page);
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
                first->apex ? "Vantrel Apex" : "Vantrel", (int)count, first->date, entries[count - 1].record->date);
    for (int32_t i = 0; i < optionCount; i++)
        PlotQuantity(&out, entries, count, &histories[i]);
    ReportPrint(&out, "</body>\n</html>\n");
    if (out.full) {
        fprintf(stderr, "vantrel-device: the history page does not fit in %d bytes; nothing written\n", (int)PAGE_LIMIT);
        return -1;
    }
    return WriteReportFile(path, page, out.used, force, "history");
}

}  // namespace

int RunHistory(const DeviceCommand *command) {
    const ReportOptions *options = &command->report;
    static VerificationRecord records[HISTORY_RECORD_LIMIT];
    static Entry entries[HISTORY_RECORD_LIMIT];
    static QuantityHistory histories[RECORD_QUANTITY_LIMIT];
    // The table of verbs takes at most HISTORY_RECORD_LIMIT records.
    int32_t count = command->fileCount;
    for (int32_t i = 0; i < count; i++) {
        if (LoadRecord(command->files[i], &records[i]) != 0)
            return DEVICE_EXIT_FAILED;
        static char shown[PROBLEM_PATH_LIMIT + 1], firstShown[PROBLEM_PATH_LIMIT + 1];
        ShowPath(command->files[i], shown);
        ShowPath(command->files[0], firstShown);
        if (strcmp(records[i].asset, records[0].asset) != 0) {
            fprintf(stderr, "vantrel-device: refused: %s is of asset '%s', not '%s' as %s: history reads one asset's records\n",
                    shown, records[i].asset, records[0].asset, firstShown);
            return DEVICE_EXIT_FAILED;
        }
        if (records[i].apex != records[0].apex) {
            fprintf(stderr, "vantrel-device: refused: %s is of a %s, %s of a %s: one asset, two editions\n", shown,
                    records[i].apex ? "Vantrel Apex" : "Vantrel", firstShown, records[0].apex ? "Vantrel Apex" : "Vantrel");
            return DEVICE_EXIT_FAILED;
        }
        // In date order; a record's own kind orders two of the same time.
        int32_t j = i;
        while (j > 0 && (strcmp(entries[j - 1].record->date, records[i].date) > 0 ||
                         (strcmp(entries[j - 1].record->date, records[i].date) == 0 &&
                          entries[j - 1].record->kind > records[i].kind))) {
            entries[j] = entries[j - 1];
            j--;
        }
        entries[j] = Entry{&records[i], command->files[i]};
    }
    int32_t optionList[RECORD_QUANTITY_LIMIT];
    int32_t optionCount = CollectOptions(entries, count, optionList);
    for (int32_t i = 0; i < optionCount; i++)
        Study(entries, count, optionList[i], &histories[i]);
    if (options->html != nullptr &&
        WritePage(options->html, options->force, entries, count, optionCount, histories) != 0)
        return DEVICE_EXIT_FAILED;
    const VerificationRecord *first = entries[0].record;
    printf("History of asset %s, a %s: %d record%s, %.10s to %.10s\n", first->asset,
           first->apex ? "Vantrel Apex" : "Vantrel", (int)count, count == 1 ? "" : "s", first->date,
           entries[count - 1].record->date);
    for (int32_t i = 0; i < optionCount; i++)
        PrintQuantity(entries, count, &histories[i]);
    if (options->html != nullptr)
        printf("\nWritten: %s\n", options->html);
    if (OutputIsLost()) {
        ReportLostOutput(options->html != nullptr ? "the page is written all the same" : nullptr);
        return DEVICE_EXIT_FAILED;
    }
    return DEVICE_EXIT_DONE;
}
