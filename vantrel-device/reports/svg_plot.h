#ifndef VANTREL_DEVICE_REPORTS_SVG_PLOT_H
#define VANTREL_DEVICE_REPORTS_SVG_PLOT_H

#include <stdint.h>

#include "vantrel-device/reports/report_text.h"

// An inline SVG plot of errors with their U bars inside the +-limit band,
// drawn to be read printed in black and white: the series differ by
// marker shape and line style, never by colour alone.

enum { PLOT_POINT_LIMIT = 64, PLOT_SERIES_LIMIT = 2 };

enum PlotStyle {
    PLOT_OPEN_CIRCLE_DASHED,  // as found
    PLOT_FILLED_SQUARE_SOLID  // as left
};

struct PlotPoint {
    double x;
    double y;  // the error, in the plot's unit
    double u;  // its expanded uncertainty, the half length of its bar
};

struct PlotSeries {
    const char *label;
    int32_t style;  // PlotStyle
    int32_t count;
    PlotPoint points[PLOT_POINT_LIMIT];
};

struct ErrorPlot {
    const char *title;   // for readers of the page's text
    const char *xTitle;
    const char *yTitle;
    bool xDays;          // x is a day number, labelled as a date
    bool xFromZero;      // the x axis starts at 0 (volts), else at the values
    double bandFraction; // the limit at x: bandFraction * |x| + bandFixed
    double bandFixed;
    bool hasLine;        // a dotted line, such as a drift, from (x0, y0) to (x1, y1)
    const char *lineLabel;
    double lineX0, lineY0, lineX1, lineY1;
    int32_t seriesCount;
    PlotSeries series[PLOT_SERIES_LIMIT];
};

// A step of 1, 2 or 5 times a power of ten that divides span into about
// count parts.
double NiceStep(double span, int32_t count);

// What a plot says in place of its drawing when its figures are not all
// finite or its axes span more than their values can mark.
extern const char PLOT_NOT_DRAWN[];

// Appends the plot as one <svg> element: drawn, or with PLOT_NOT_DRAWN
// alone in it.
void DrawErrorPlot(ReportText *out, const ErrorPlot *plot);

// The same plot of one series, drawn for half a page's width, so that two
// stand side by side with text as large as a whole-width plot's.
void DrawHalfWidthErrorPlot(ReportText *out, const ErrorPlot *plot);

#endif
