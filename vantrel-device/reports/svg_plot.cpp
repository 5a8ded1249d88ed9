#include "vantrel-device/reports/svg_plot.h"

#include <math.h>
#include <initializer_list>
#include <stdio.h>

#include "vantrel-device/basics/calendar.h"

namespace {

// The drawing, in the SVG's own units: its size, the margins around the
// data (bottom: tick labels, the axis title and the legend), where the
// legend starts and about how many x ticks it gets. The half-width canvas
// is narrower in units, so that its 12-unit text prints as large beside
// another plot as the full one's does alone.
struct Canvas {
    double width, height, left, right, top, bottom, legendX;
    double bandLegendWidth;  // the legend's band and its words
    int32_t xTicks;
};
const Canvas FULL_CANVAS = {640, 330, 78, 16, 14, 82, 78, 128, 6};
const Canvas HALF_CANVAS = {380, 250, 72, 10, 12, 74, 6, 146, 5};

struct Frame {
    const Canvas *canvas;
    double x0, x1, y0, y1;  // the data range shown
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
        pad = 30;
    frame->x0 = xLow - pad;
    frame->x1 = xHigh + pad;
    yHigh = fmax(yHigh, fmax(Band(plot, frame->x0), Band(plot, frame->x1)));
    if (!(yHigh > 0))
        yHigh = 1;
    frame->y1 = yHigh * 1.12;
    frame->y0 = -frame->y1;
}

// A label's width at the plot's 12 units a character, wide enough for
// the widest common sans-serif faces' digits.
double LabelWidth(const char *label) {
    double width = 0;
    for (const char *c = label; *c != '\0'; c++)
        width += (*c >= '0' && *c <= '9') ? 7.7 : (*c == '.' ? 3.9 : (*c == '-' ? 4.8 : 8.4));
    return width;
}

void XTick(ReportText *out, const Frame *frame, double tick, const char *label) {
    double x = ToX(frame, tick);
    double bottom = frame->canvas->height - frame->canvas->bottom;
    ReportPrint(out, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#000\" stroke-width=\"1\"/>\n", x,
                bottom, x, bottom + 4);
    // A label at an end of the axis moves in as far as it needs to show whole.
    double half = LabelWidth(label) / 2;
    double width = frame->canvas->width;
    double at = x + half > width - 2 ? width - 2 - half : (x - half < 2 ? 2 + half : x);
    ReportPrint(out, "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\">%s</text>\n", at, bottom + 18, label);
}

// Dates on the first of a month, every 1, 2, 3, 6 or 12 months or more, about five of them.
void DateTicks(ReportText *out, const Frame *frame) {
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

void DrawLegend(ReportText *out, const ErrorPlot *plot, const Canvas *canvas) {
    double y = canvas->height - 14;
    double x = canvas->legendX;
    for (int32_t s = 0; s < plot->seriesCount; s++) {
        const PlotSeries *series = &plot->series[s];
        ReportPrint(out, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#000\" stroke-width=\"1.2\"%s/>\n", x,
                    y, x + 34, y, Dashes(series->style));
        DrawMarker(out, series->style, x + 17, y);
        ReportPrint(out, "<text x=\"%.2f\" y=\"%.2f\">", x + 42, y + 4);
        ReportHtml(out, series->label);
        ReportPrint(out, "</text>\n");
        x += 112;
    }
    ReportPrint(out, "<rect x=\"%.2f\" y=\"%.2f\" width=\"26\" height=\"10\" fill=\"#e4e4e4\" stroke=\"#000\" stroke-width=\"1\"/>\n",
                x, y - 5);
    ReportPrint(out, "<text x=\"%.2f\" y=\"%.2f\">within the limit</text>\n", x + 32, y + 4);
    x += canvas->bandLegendWidth;
    if (plot->hasLine) {
        ReportPrint(out,
                    "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#000\" stroke-width=\"1.5\" stroke-dasharray=\"2 3\"/>\n",
                    x, y, x + 30, y);
        ReportPrint(out, "<text x=\"%.2f\" y=\"%.2f\">", x + 36, y + 4);
        ReportHtml(out, plot->lineLabel);
        ReportPrint(out, "</text>\n");
        x += 80;
    }
    ReportPrint(out, "<text x=\"%.2f\" y=\"%.2f\">bars: U, about 95 %%</text>\n", x, y + 4);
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

void DrawOnCanvas(ReportText *out, const ErrorPlot *plot, const Canvas *canvas) {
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
    DrawLegend(out, plot, canvas);
    ReportPrint(out, "</svg>\n");
}

}  // namespace

void DrawErrorPlot(ReportText *out, const ErrorPlot *plot) { DrawOnCanvas(out, plot, &FULL_CANVAS); }

void DrawHalfWidthErrorPlot(ReportText *out, const ErrorPlot *plot) { DrawOnCanvas(out, plot, &HALF_CANVAS); }
