/*
 * Fits a line through n points from four running sums, so one pass over the points is enough.
 */
#include "measure/fit_line.h"

void FitLine(const CalPoint *points, int n, double *slope, double *offset) {
    double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (int i = 0; i < n; i++) {
        sx += points[i].x;
        sy += points[i].y;
        sxx += points[i].x * points[i].x;
        sxy += points[i].x * points[i].y;
    }
    // Points (0,1), (1,3), (2,5) give sums 3, 9, 5 and 13: slope (39 - 27) / (15 - 9) = 2, offset
    // (9 - 6) / 3 = 1.
    double fittedSlope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    *slope = fittedSlope;
    *offset = (sy - fittedSlope * sx) / n;
}
