// Intervals across a model's devices (NCSL RP-1): method A3 over every
// interval of the model's devices pooled, and method S2, a binomial
// maximum-likelihood fit of the in-tolerance rate at the end of interval
// against its length with the exponential model R(t) = exp(-lambda t).
// Only +, -, *, / and the tool's own e^x and logarithm reach a figure, as
// in history_reliability, so that every build prints the same digits.
#ifndef VANTREL_DEVICE_STORE_INTERVAL_ANALYSIS_H
#define VANTREL_DEVICE_STORE_INTERVAL_ANALYSIS_H

#include <stdint.h>

// The results of one interval length: n calibrations that ended an
// interval of days, inTolerance of them in tolerance as found.
struct IntervalGroup {
    double days;
    int32_t results;
    int32_t inTolerance;
};

enum { S2_FEWEST_RESULTS = 10, S2_FEWEST_GROUPS = 2, S2_GROUP_LIMIT = 512 };
// A fit whose deviance is beyond this chance on its degrees of freedom is
// a poor one: the exponential model does not describe the results.
const double S2_POOR_FIT = 0.05;

struct S2Fit {
    bool stated;      // false: insufficient data, why says so
    char why[160];
    int32_t results;  // every result, in tolerance or not
    int32_t groups;
    double lambda;    // per day, and its confidence limits
    double lambdaLow, lambdaHigh;
    double interval;  // days at which R meets the target, and its limits
    double intervalLow, intervalHigh;
    double deviance;  // G^2 of the fit against the groups' own rates
    int32_t degrees;  // groups - 1
    double fitChance; // P(chi-square of degrees > deviance)
};

// Fits R(t) = exp(-lambda t) to the groups (in any order) by maximum
// likelihood; the limits are where the log-likelihood falls by half the
// chi-square quantile of one degree at level (two-sided, likelihood
// ratio). target: the reliability the interval must keep (0.95).
void FitS2(const IntervalGroup *groups, int32_t count, double target, double level, S2Fit *fit);

// The binomial log-likelihood of lambda (per day) over the groups.
double S2LogLikelihood(const IntervalGroup *groups, int32_t count, double lambda);

// P(X > x) for X chi-square of degrees >= 1 (Wilson and Hilferty's cube root).
double ChiSquareBeyond(double x, int32_t degrees);

// One interval of one device: its length and whether the as found that
// ended it was in tolerance.
struct ModelInterval {
    double days;
    bool inTolerance;
};

// The intervals grouped for S2 by their length in months (30.4375 days),
// a group of fewer than 5 results merged into the next longer (the last
// into the one before); each group's days the mean of its own. Returns the
// number of groups (at most S2_GROUP_LIMIT; the intervals are sorted).
int32_t GroupIntervals(ModelInterval *intervals, int32_t count, IntervalGroup *groups);

#endif
