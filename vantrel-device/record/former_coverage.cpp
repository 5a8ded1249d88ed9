/*
 * Finds the two widest rectangles in one pass, without sorting, and leaves the half-width itself
 * to TwoRectanglesHalfWidth.
 */
#include "vantrel-device/record/former_coverage.h"

#include "vantrel-device/record/coverage_interval.h"

double FormerCoverageHalfWidth(const double *halfWidths, int32_t count, double normal, double probability) {
    double a = 0.0;
    double b = 0.0;
    double variance = normal * normal;
    for (int32_t i = 0; i < count; i++) {
        // A negative or NaN width counts as zero.
        double width = halfWidths[i] > 0.0 ? halfWidths[i] : 0.0;
        // Keep the two widest; fold the narrowest of the three into the normal.
        double folded = width;
        // Widths 1, 3, 2 end as a = 3, b = 2, with 1/3 added to the variance.
        if (width > a) {
            folded = b;
            b = a;
            a = width;
        } else if (width > b) {
            folded = b;
            b = width;
        }
        variance += folded * folded / 3.0;
    }
    return TwoRectanglesHalfWidth(a, b, variance, probability);
}
