#ifndef VANTREL_DEVICE_REPORTS_HISTORY_RELIABILITY_H
#define VANTREL_DEVICE_REPORTS_HISTORY_RELIABILITY_H

#include <stdint.h>

// A device's interval reliability in the manner of NCSL RP-1, method A3:
// the share of its intervals that ended in tolerance, with binomial
// confidence limits, against a reliability target. As in history_drift,
// only +, -, *, / and sqrt reach a figure.

// P(X <= x) for X binomial of n trials with probability p.
double BinomialAtMost(int32_t x, int32_t n, double p);

// The Clopper-Pearson limits of x successes of n (n >= 1) at the two-sided
// confidence level (0.95: 2.5 % beyond each limit); 0 below 0 successes'
// and 1 above n's. -1 for counts that are not 0 <= x <= n, n >= 1.
int ClopperPearson(int32_t x, int32_t n, double level, double *low, double *high);

// The natural logarithm of x > 0, by halving to [sqrt(1/2), sqrt(2)) and
// the series of atanh.
double NaturalLog(double x);

enum ReliabilityAction { RELIABILITY_SHORTEN, RELIABILITY_KEEP, RELIABILITY_EXTEND };

struct ReliabilityTest {
    int32_t inTolerance;
    int32_t intervals;
    double observed;  // inTolerance / intervals
    double low, high; // its Clopper-Pearson limits
    int32_t action;   // ReliabilityAction
    double factor;    // the new interval over the old
};

// The target above the upper limit: shorten to the interval at which the
// upper limit's reliability, taken as exp(-rate x interval), meets the
// target (factor ln(target) / ln(high)). Below the lower limit: extend the
// same way from the lower limit, at most twice. Else keep (factor 1).
// -1 for counts ClopperPearson refuses.
int TestReliability(int32_t inTolerance, int32_t intervals, double target, double level, ReliabilityTest *test);

enum { RELIABILITY_FEWEST_INTERVALS = 3 };
const double RELIABILITY_TARGET = 0.95;
const double RELIABILITY_LEVEL = 0.95;
const double RELIABILITY_MOST_EXTENSION = 2.0;

#endif
