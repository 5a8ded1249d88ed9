#ifndef MEASURE_FIT_LINE_H
#define MEASURE_FIT_LINE_H

enum { CAL_POINT_COUNT = 5 };

// x is what the device reports or is given, y what the line must produce.
struct CalPoint {
    double x;
    double y;
};

// Ordinary least squares. The denominator is not checked: equal x values
// give infinite or not-a-number results, which the caller must refuse.
void FitLine(const CalPoint *points, int n, double *slope, double *offset);

#endif
