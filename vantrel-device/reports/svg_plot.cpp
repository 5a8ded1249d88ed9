#include "vantrel-device/reports/svg_plot.h"

#include <math.h>
#include <initializer_list>
#include <stdio.h>

#include "vantrel-device/basics/calendar.h"

namespace {

// The drawing, in the SVG's own units: its size, the margins around the
// data (bottom: tick labels, the axis title and the legend's first row),
// where the legend starts and about how many x ticks it gets. The
// half-width canvas is narrower in units, so that its 12-unit text prints as
// large beside another plot as the full one's does alone; its note on the
// U bars takes a row of its own, so that two such plots side by side are
// equally tall whatever their series are called.
struct Canvas {
    double width, height, left, right, top, bottom, legendX;
    int32_t xTicks;
    bool barsOnTheirOwnRow;
};
const Canvas FULL_CANVAS = {640, 330, 78, 16, 14, 82, 78, 6, false};
const Canvas HALF_CANVAS = {380, 250, 72, 10, 12, 74, 6, 5, true};
// A legend row more makes the canvas this much taller; the legend keeps
// this far from the canvas's right edge.
const double LEGEND_ROW = 16;
const double LEGEND_MARGIN = 4;

struct Frame {
    const Canvas *canvas;
    double x0, x1, y0, y1;  // the data range shown
    double firstDay;        // dates: the first record's, where the axis's labels start
};

double ToX(const Frame *frame, double x) {
    const Canvas *c = frame->canvas;
    return c->left + (x - frame->x0) / (frame->x1 - frame->x0) * (c->width - c->left - c->right);
}

double ToY(const Frame *frame, double y) {
    const Canvas *c = frame->canvas;
    return c->top + (frame->y1 - y) / (frame->y1 - frame->y0) * (c->height - c->top - c->bottom);
}

double Band(const ErrorPlot *plot, double x) { return plot->bandFraction * fabs(x) + plot->bandFixed; }

// The room a marker and its bar's ends need beside the frame's edge, and
// the least room between two labels of the date axis.
const double MARKER_ROOM = 6;
const double LABEL_GAP = 8;
// More ticks than an axis ever gets from NiceStep: a bound on every tick loop.
const int32_t TICK_LIMIT = 40;
// The finest span an axis shows, as a share of its values' size: well above
// a double's resolution, so that ticks and points stay apart.
const double FINEST_SHARE = 1e-9;
// A day number the calendar can name (9999-12-31 is about 2.9 million).
const double DAY_NUMBER_LIMIT = 1e7;

// The decimals a tick label needs at this step.
int StepDecimals(double step) {
    int decimals = (int)ceil(-log10(step) - 1e-9);
    return decimals < 0 ? 0 : (decimals > 9 ? 9 : decimals);
}

void FindFrame(const ErrorPlot *plot, Frame *frame) {
    bool any = false;
    double xLow = 0, xHigh = 0, yHigh = 0;
    for (int32_t s = 0; s < plot->seriesCount; s++) {
        for (int32_t i = 0; i < plot->series[s].count; i++) {
            const PlotPoint *p = &plot->series[s].points[i];
            xLow = any ? fmin(xLow, p->x) : p->x;
            xHigh = any ? fmax(xHigh, p->x) : p->x;
            yHigh = fmax(yHigh, fabs(p->y) + p->u);
            any = true;
        }
    }
    if (plot->hasLine) {
        xLow = any ? fmin(xLow, fmin(plot->lineX0, plot->lineX1)) : fmin(plot->lineX0, plot->lineX1);
        xHigh = any ? fmax(xHigh, fmax(plot->lineX0, plot->lineX1)) : fmax(plot->lineX0, plot->lineX1);
        yHigh = fmax(yHigh, fmax(fabs(plot->lineY0), fabs(plot->lineY1)));
    }
    // Voltages from 0; a span of one value gets room on both sides.
    if (plot->xFromZero && xLow > 0)
        xLow = 0;
    double span = xHigh - xLow;
    double pad = span > 0 ? span * 0.04 : 1;
    if (plot->xDays && span <= 0)
        pad = 60;  // one day: two months after it
    frame->x0 = xLow - pad;
    frame->x1 = xHigh + pad;
    // Dates start at the first record: no days before it that hold
    // nothing, only the room its marker needs inside the frame.
    if (plot->xDays) {
        const Canvas *c = frame->canvas;
        double inside = (frame->x1 - xLow) * MARKER_ROOM / (c->width - c->left - c->right - MARKER_ROOM);
        frame->x0 = xLow - inside;
        frame->firstDay = xLow;
    }
    yHigh = fmax(yHigh, fmax(Band(plot, frame->x0), Band(plot, frame->x1)));
    if (!(yHigh > 0))
        yHigh = 1;
    frame->y1 = yHigh * 1.12;
    frame->y0 = -frame->y1;
}

// A text's width at the plot's 12 units a character, at least what the
// widest common sans-serif faces give it (DejaVu Sans: digits 0.636 em,
// "m" 0.974, "%" 0.95), so that a label placed by it shows whole.
double TextWidth(const char *text) {
    double width = 0;
    for (const char *c = text; *c != '\0'; c++) {
        char k = *c;
        if (k >= '0' && k <= '9')
            width += 7.7;
        else if (k == '.')
            width += 3.9;
        else if (k == '-')
            width += 4.8;
        else if (k == ' ' || k == ',' || k == ':' || k == ';' || k == '\'' || k == 'i' || k == 'j' || k == 'l' ||
                 k == '|' || k == '!')
            width += 4.1;
        else if (k == 'f' || k == 'r' || k == 't' || k == '(' || k == ')' || k == 'I' || k == 'J')
            width += 5.0;
        else if (k == 'm' || k == 'w' || k == 'M' || k == 'W' || k == '%' || k == '@')
            width += 12.0;
        else if (k >= 'A' && k <= 'Z')
            width += 9.6;
        else
            width += 7.7;  // the other letters, and a byte of a character beyond ASCII
    }
    return width;
}

// Where a tick's label is centred: at the tick, or at an end of the axis
// moved in as far as it needs to show whole.
double LabelCentre(const Frame *frame, double tick, const char *label) {
    double x = ToX(frame, tick);
    double half = TextWidth(label) / 2;
    double width = frame->canvas->width;
    return x + half > width - 2 ? width - 2 - half : (x - half < 2 ? 2 + half : x);
}

void XTick(ReportText *out, const Frame *frame, double tick, const char *label) {
    double x = ToX(frame, tick);
    double bottom = frame->canvas->height - frame->canvas->bottom;
    ReportPrint(out, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#000\" stroke-width=\"1\"/>\n", x,
                bottom, x, bottom + 4);
    ReportPrint(out, "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\">%s</text>\n", LabelCentre(frame, tick, label),
                bottom + 18, label);
}

// The axis's start, the first record's day, then dates on the first of a
// month, every 1, 2, 3, 6 or 12 months or more, about five of them; a month
// whose label would run into the start's is left out.
void DateTicks(ReportText *out, const Frame *frame) {
    char start[DAY_TEXT_SIZE];
    if (FormatDay((int64_t)floor(frame->firstDay), start) != 0)
        return;
    XTick(out, frame, frame->firstDay, start);
    double startEnd = LabelCentre(frame, frame->firstDay, start) + TextWidth(start) / 2;
    const int32_t steps[] = {1, 2, 3, 6, 12, 24, 60, 120, 600};
    double months = (frame->x1 - frame->x0) / 30.44;
    int32_t step = steps[0];
    for (int32_t candidate : steps) {
        step = candidate;
        if (months / candidate <= 6)
            break;
    }
    char day[DAY_TEXT_SIZE];
    if (FormatDay((int64_t)floor(frame->x0), day) != 0)
        return;
    int32_t index = (int32_t)MonthIndex(day);
    index = (index / step + 1) * step;
    for (int32_t ticks = 0; ticks < 12; ticks++, index += step) {
        int32_t year = index / 12;
        if (year > 9999)
            return;
        char first[32];
        snprintf(first, sizeof first, "%04d-%02d-01", (int)(year % 10000), (int)(index % 12 + 1));
        double tick = (double)FirstDayOfMonth(index);
        if (tick > frame->x1)
            return;
        first[7] = '\0';  // "YYYY-MM"
        if (tick <= frame->firstDay || LabelCentre(frame, tick, first) - TextWidth(first) / 2 < startEnd + LABEL_GAP)
            continue;  // before the first record, or in its label's way
        XTick(out, frame, tick, first);
    }
}

void DrawAxes(ReportText *out, const ErrorPlot *plot, const Frame *frame) {
    const Canvas *c = frame->canvas;
    const double LEFT = c->left, TOP = c->top, WIDTH = c->width, RIGHT = c->right;
    double bottom = c->height - c->bottom;
    ReportPrint(out, "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"none\" stroke=\"#000\" stroke-width=\"1\"/>\n",
                LEFT, TOP, WIDTH - LEFT - RIGHT, bottom - TOP);
    double yStep = NiceStep(frame->y1 - frame->y0, 6);
    int yDecimals = StepDecimals(yStep);
    int32_t ticks = 0;
    for (double tick = ceil(frame->y0 / yStep) * yStep; tick <= frame->y1 + yStep * 1e-9 && ticks < TICK_LIMIT;
         tick += yStep, ticks++) {
        double y = ToY(frame, tick);
        char label[REPORT_NUMBER_SIZE];
        FormatFixed(fabs(tick) < yStep * 1e-9 ? 0 : tick, yDecimals, label);
        ReportPrint(out, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#000\" stroke-width=\"%s\"/>\n",
                    LEFT - 4, y, fabs(tick) < yStep * 1e-9 ? WIDTH - RIGHT : LEFT, y,
                    fabs(tick) < yStep * 1e-9 ? "0.5" : "1");
        ReportPrint(out, "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"end\">%s</text>\n", LEFT - 7, y + 4, label);
    }
    if (plot->xDays) {
        DateTicks(out, frame);
    } else {
        double xStep = NiceStep(frame->x1 - frame->x0, c->xTicks);
        int xDecimals = StepDecimals(xStep);
        ticks = 0;
        for (double tick = ceil(frame->x0 / xStep) * xStep; tick <= frame->x1 + xStep * 1e-9 && ticks < TICK_LIMIT;
             tick += xStep, ticks++) {
            char label[REPORT_NUMBER_SIZE];
            FormatFixed(fabs(tick) < xStep * 1e-9 ? 0 : tick, xDecimals, label);
            XTick(out, frame, tick, label);
        }
    }
    ReportPrint(out, "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\">", LEFT + (WIDTH - LEFT - RIGHT) / 2,
                bottom + 36);
    ReportHtml(out, plot->xTitle);
    ReportPrint(out, "</text>\n<text x=\"14\" y=\"%.2f\" text-anchor=\"middle\" transform=\"rotate(-90 14 %.2f)\">",
                TOP + (bottom - TOP) / 2, TOP + (bottom - TOP) / 2);
    ReportHtml(out, plot->yTitle);
    ReportPrint(out, "</text>\n");
}

// The band between -limit and +limit, grey, edged by solid lines.
void DrawBand(ReportText *out, const ErrorPlot *plot, const Frame *frame) {
    double xs[3] = {frame->x0, 0, frame->x1};
    int32_t count = 0;
    double used[3];
    for (double x : xs) {
        if (x >= frame->x0 && x <= frame->x1 && (count == 0 || x > used[count - 1]))
            used[count++] = x;
    }
    ReportPrint(out, "<polygon fill=\"#e4e4e4\" stroke=\"none\" points=\"");
    for (int32_t i = 0; i < count; i++)
        ReportPrint(out, "%.2f,%.2f ", ToX(frame, used[i]), ToY(frame, Band(plot, used[i])));
    for (int32_t i = count - 1; i >= 0; i--)
        ReportPrint(out, "%.2f,%.2f%s", ToX(frame, used[i]), ToY(frame, -Band(plot, used[i])), i > 0 ? " " : "");
    ReportPrint(out, "\"/>\n");
    for (double sign : {1.0, -1.0}) {
        ReportPrint(out, "<polyline fill=\"none\" stroke=\"#000\" stroke-width=\"1.2\" points=\"");
        for (int32_t i = 0; i < count; i++)
            ReportPrint(out, "%.2f,%.2f%s", ToX(frame, used[i]), ToY(frame, sign * Band(plot, used[i])),
                        i + 1 < count ? " " : "");
        ReportPrint(out, "\"/>\n");
    }
}

void DrawMarker(ReportText *out, int32_t style, double x, double y) {
    if (style == PLOT_OPEN_CIRCLE_DASHED)
        ReportPrint(out, "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"4.5\" fill=\"#fff\" stroke=\"#000\" stroke-width=\"1.5\"/>\n", x,
                    y);
    else
        ReportPrint(out, "<rect x=\"%.2f\" y=\"%.2f\" width=\"8\" height=\"8\" fill=\"#000\"/>\n", x - 4, y - 4);
}

const char *Dashes(int32_t style) { return style == PLOT_OPEN_CIRCLE_DASHED ? " stroke-dasharray=\"7 4\"" : ""; }

void DrawSeries(ReportText *out, const PlotSeries *series, const Frame *frame, double shift) {
    // Points in order of x, joined by the series' line.
    int32_t order[PLOT_POINT_LIMIT];
    for (int32_t i = 0; i < series->count; i++) {
        int32_t j = i;
        while (j > 0 && series->points[order[j - 1]].x > series->points[i].x) {
            order[j] = order[j - 1];
            j--;
        }
        order[j] = i;
    }
    if (series->count > 1) {
        ReportPrint(out, "<polyline fill=\"none\" stroke=\"#000\" stroke-width=\"1.2\"%s points=\"", Dashes(series->style));
        for (int32_t i = 0; i < series->count; i++) {
            const PlotPoint *p = &series->points[order[i]];
            ReportPrint(out, "%.2f,%.2f%s", ToX(frame, p->x) + shift, ToY(frame, p->y), i + 1 < series->count ? " " : "");
        }
        ReportPrint(out, "\"/>\n");
    }
    for (int32_t i = 0; i < series->count; i++) {
        const PlotPoint *p = &series->points[i];
        double x = ToX(frame, p->x) + shift;
        double high = ToY(frame, p->y + p->u);
        double low = ToY(frame, p->y - p->u);
        ReportPrint(out,
                    "<path d=\"M%.2f %.2fV%.2fM%.2f %.2fH%.2fM%.2f %.2fH%.2f\" stroke=\"#000\" stroke-width=\"1.2\" fill=\"none\"/>\n",
                    x, high, low, x - 4, high, x + 4, x - 4, low, x + 4);
        DrawMarker(out, series->style, x, ToY(frame, p->y));
    }
}

// The legend's entries: each series' line and marker, the band, the line
// (a drift), the note on the bars; each a key drawn before its words.
enum LegendKind { LEGEND_SERIES, LEGEND_BAND, LEGEND_LINE, LEGEND_BARS };
struct LegendEntry {
    int32_t kind;
    int32_t series;
    const char *words;
    double keyWidth;  // what is drawn before the words, with its gap
    double x;
    int32_t row;
};
enum { LEGEND_ENTRY_LIMIT = PLOT_SERIES_LIMIT + 3 };
const char BARS_WORDS[] = "bars: U, about 95 %";
const double LEGEND_GAP = 12;

// The entries, laid out left to right in rows: one that would pass the
// canvas's right edge starts the next row. Returns the rows taken.
int32_t LayOutLegend(const ErrorPlot *plot, const Canvas *canvas, LegendEntry entries[LEGEND_ENTRY_LIMIT],
                     int32_t *count) {
    *count = 0;
    for (int32_t s = 0; s < plot->seriesCount; s++)
        entries[(*count)++] = LegendEntry{LEGEND_SERIES, s, plot->series[s].label, 42, 0, 0};
    entries[(*count)++] = LegendEntry{LEGEND_BAND, 0, "within the limit", 32, 0, 0};
    if (plot->hasLine)
        entries[(*count)++] = LegendEntry{LEGEND_LINE, 0, plot->lineLabel, 36, 0, 0};
    entries[(*count)++] = LegendEntry{LEGEND_BARS, 0, BARS_WORDS, 0, 0, 0};
    double x = canvas->legendX;
    int32_t row = 0;
    for (int32_t i = 0; i < *count; i++) {
        LegendEntry *e = &entries[i];
        double width = e->keyWidth + TextWidth(e->words);
        bool ownRow = e->kind == LEGEND_BARS && canvas->barsOnTheirOwnRow;
        if (x > canvas->legendX && (ownRow || x + width > canvas->width - LEGEND_MARGIN)) {
            row++;
            x = canvas->legendX;
        }
        e->x = x;
        e->row = row;
        x += width + LEGEND_GAP;
    }
    return row + 1;
}

void DrawLegend(ReportText *out, const ErrorPlot *plot, const Canvas *canvas, const LegendEntry *entries,
                int32_t count, int32_t rows) {
    // The first row where a one-row legend stands, the others below it.
    double first = canvas->height - 14 - (rows - 1) * LEGEND_ROW;
    for (int32_t i = 0; i < count; i++) {
        const LegendEntry *e = &entries[i];
        double x = e->x, y = first + e->row * LEGEND_ROW;
        if (e->kind == LEGEND_SERIES) {
            const PlotSeries *series = &plot->series[e->series];
            ReportPrint(out,
                        "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#000\" stroke-width=\"1.2\"%s/>\n", x,
                        y, x + 34, y, Dashes(series->style));
            DrawMarker(out, series->style, x + 17, y);
        } else if (e->kind == LEGEND_BAND) {
            ReportPrint(out,
                        "<rect x=\"%.2f\" y=\"%.2f\" width=\"26\" height=\"10\" fill=\"#e4e4e4\" stroke=\"#000\" "
                        "stroke-width=\"1\"/>\n",
                        x, y - 5);
        } else if (e->kind == LEGEND_LINE) {
            ReportPrint(out,
                        "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#000\" stroke-width=\"1.5\" "
                        "stroke-dasharray=\"2 3\"/>\n",
                        x, y, x + 30, y);
        }
        ReportPrint(out, "<text x=\"%.2f\" y=\"%.2f\">", x + e->keyWidth, y + 4);
        ReportHtml(out, e->words);
        ReportPrint(out, "</text>\n");
    }
}

}  // namespace

const char PLOT_NOT_DRAWN[] = "not drawn: its figures lie beyond what a plot can show";

double NiceStep(double span, int32_t count) {
    if (!(span > 0) || !isfinite(span) || count < 1)
        return 1;
    double raw = span / count;
    double power = pow(10.0, floor(log10(raw)));
    double fraction = raw / power;
    double nice = fraction < 1.5 ? 1 : (fraction < 3.5 ? 2 : (fraction < 7.5 ? 5 : 10));
    return nice * power;
}

namespace {

bool AllFinite(std::initializer_list<double> values) {
    for (double value : values) {
        if (!isfinite(value))
            return false;
    }
    return true;
}

// An axis from low to high that ticks of a step apart can mark: finite,
// wide enough against its values' size, its first tick moving the next.
bool AxisCanBeDrawn(double low, double high, int32_t count) {
    if (!AllFinite({low, high, high - low}) || !(high - low >= FINEST_SHARE * fmax(fabs(low), fabs(high))) ||
        !(high > low))
        return false;
    double step = NiceStep(high - low, count);
    double first = ceil(low / step) * step;
    return isfinite(first) && first + step > first;
}

// Whether the plot can be drawn at all: every figure finite, each axis one
// that ticks can mark, and days the calendar can name. A record's figures
// are bounded long before this; the plot holds whatever it is given.
bool PlotCanBeDrawn(const ErrorPlot *plot, const Frame *frame) {
    if (!AllFinite({plot->bandFraction, plot->bandFixed}) ||
        (plot->hasLine && !AllFinite({plot->lineX0, plot->lineY0, plot->lineX1, plot->lineY1})))
        return false;
    for (int32_t s = 0; s < plot->seriesCount; s++) {
        for (int32_t i = 0; i < plot->series[s].count; i++) {
            const PlotPoint *p = &plot->series[s].points[i];
            if (!AllFinite({p->x, p->y, p->u, p->y + p->u, p->y - p->u}))
                return false;
        }
    }
    if (plot->xDays && !(fabs(frame->x0) <= DAY_NUMBER_LIMIT && fabs(frame->x1) <= DAY_NUMBER_LIMIT))
        return false;
    return AxisCanBeDrawn(frame->x0, frame->x1, frame->canvas->xTicks) && AxisCanBeDrawn(frame->y0, frame->y1, 6) &&
           AllFinite({Band(plot, frame->x0), Band(plot, frame->x1)});
}

void DrawOnCanvas(ReportText *out, const ErrorPlot *plot, const Canvas *given) {
    // The legend first: each row it takes beyond one makes the canvas
    // taller below the frame, which keeps its size.
    Canvas grown = *given;
    const Canvas *canvas = &grown;
    LegendEntry legend[LEGEND_ENTRY_LIMIT];
    int32_t entries = 0;
    int32_t rows = LayOutLegend(plot, given, legend, &entries);
    grown.height += (rows - 1) * LEGEND_ROW;
    grown.bottom += (rows - 1) * LEGEND_ROW;
    Frame frame;
    frame.canvas = canvas;
    FindFrame(plot, &frame);
    ReportPrint(out,
                "<svg class=\"plot\" viewBox=\"0 0 %.0f %.0f\" role=\"img\" "
                "font-family=\"sans-serif\" font-size=\"12\" aria-label=\"",
                canvas->width, canvas->height);
    ReportHtml(out, plot->title);
    ReportPrint(out, "\">\n<title>");
    ReportHtml(out, plot->title);
    ReportPrint(out, "</title>\n");
    if (!PlotCanBeDrawn(plot, &frame)) {
        ReportPrint(out, "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\">%s</text>\n</svg>\n", canvas->width / 2,
                    canvas->height / 2, PLOT_NOT_DRAWN);
        return;
    }
    DrawBand(out, plot, &frame);
    DrawAxes(out, plot, &frame);
    if (plot->hasLine)
        ReportPrint(out,
                    "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#000\" stroke-width=\"1.5\" stroke-dasharray=\"2 3\"/>\n",
                    ToX(&frame, plot->lineX0), ToY(&frame, plot->lineY0), ToX(&frame, plot->lineX1),
                    ToY(&frame, plot->lineY1));
    // Two series side by side, so that their bars never hide each other.
    for (int32_t s = 0; s < plot->seriesCount; s++)
        DrawSeries(out, &plot->series[s], &frame, plot->seriesCount > 1 ? (s == 0 ? -3.5 : 3.5) : 0);
    DrawLegend(out, plot, canvas, legend, entries, rows);
    ReportPrint(out, "</svg>\n");
}

}  // namespace

void DrawErrorPlot(ReportText *out, const ErrorPlot *plot) { DrawOnCanvas(out, plot, &FULL_CANVAS); }

void DrawHalfWidthErrorPlot(ReportText *out, const ErrorPlot *plot) { DrawOnCanvas(out, plot, &HALF_CANVAS); }
