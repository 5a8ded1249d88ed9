#ifndef VANTREL_DEVICE_VERIFICATION_VERIFY_BUDGET_H
#define VANTREL_DEVICE_VERIFICATION_VERIFY_BUDGET_H

#include <stdint.h>

// The uncertainty budget of one verified point: the measured error is the
// device's value less the reference's, and these independent contributions
// make its standard uncertainty. A contribution that does not apply is 0.
struct PointBudget {
    int32_t samples;           // readings averaged (0: the device's value is not read)
    double sampleDeviation;    // their standard deviation s
    double deviceCount;        // one count of the device's reading at that range, in the unit
    double typedResolution;    // the last digit typed of the reference
    double referenceAccuracy;  // the reference's stated accuracy ±a at that value, no confidence given
    double chainUncertainty;   // expanded uncertainty (k = 2) of an input the reference comes through
};

const double COVERAGE_FACTOR = 2.0;

// u_c: the root sum of squares of
//   Type A s/√N;
//   the device's count δ/(2√3), only while the samples' noise is below half
//   a count: noisier samples dither the count, and s already holds it;
//   the typed resolution δ/(2√3);
//   the stated accuracy a/√3 (rectangular);
//   the chain's U_in/2.
double CombinedUncertainty(const PointBudget *budget);

// U = k·u_c, rounded up to two significant digits; u_c itself when it is
// 0 or not finite.
double ExpandedUncertainty(double combined);

// Rounded up to two significant digits.
double RoundUpToTwoDigits(double value);

// TL / U.
double TestUncertaintyRatio(double limit, double expanded);

// The last digit of a decimal number as typed: 0.980492 gives 1e-6, 4.5
// 0.1, 12 1 and 1.25e-3 1e-5. Returns 0 for text that is no such number.
double TypedResolution(const char *text, int32_t length);

#endif
