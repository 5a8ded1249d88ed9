// The half-width of the interval that holds the sum of a budget's
// rectangular components and its normal part with a given probability,
// from their whole convolution.
#ifndef VANTREL_DEVICE_RECORD_COVERAGE_INTERVAL_H
#define VANTREL_DEVICE_RECORD_COVERAGE_INTERVAL_H

#include <stdint.h>

// As many rectangles as a budget can hold components.
enum { COVERAGE_RECTANGLE_LIMIT = 8 };

// The half-width w with P(|R1 + ... + Rn + N| <= w) = probability, for
// independent rectangles of the given half-widths (those not above 0 are
// none; past COVERAGE_RECTANGLE_LIMIT, the narrowest count by their
// variance in the normal) and a normal of standard deviation normal.
//
// Up to two rectangles, the closed form (TwoRectanglesHalfWidth). From
// three on, the rectangles' sum is convolved exactly, one rectangle at a
// time, into its piecewise polynomial density (exact but for rounding); the
// normal is integrated over that density by 5-point Gauss-Legendre on steps
// of at most half its deviation, within 9 deviations of w (beyond, its tail
// is below 1e-18 and taken as 0 or 1); w is halved down to its last bits.
// Tolerance: w within 1e-6 of itself, set by NormalCumulative's error (1.2e-7
// of its tail), which the closed form's differences widen to 5e-7 at most
// and the convolution leaves at 2e-8 (as measured against an independent
// integration, tests/record/coverage_interval_test.cpp): within 1e-7 from
// three rectangles on.
double CoverageHalfWidth(const double *halfWidths, int32_t count, double normal, double probability);

// The same for a >= b >= 0 and a normal of the given variance, in closed
// form: the normal integrated twice over the trapezoid of the two
// rectangles. A rectangle below 1e-4 of the normal's deviation counts by
// its variance, and a normal below 1e-4 of the narrower rectangle is
// dropped.
double TwoRectanglesHalfWidth(double a, double b, double variance, double probability);

#endif
