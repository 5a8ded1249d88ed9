/*
 * Judges from a count of in-tolerance intervals whether the calibration interval should be kept,
 * shortened or extended. TestReliability gets confidence bounds from ClopperPearson, which finds
 * each one through Solve by halving on BinomialAtMost, and compares them with the target. Only
 * when the target lies outside the bounds does NaturalLog serve to scale the interval.
 */
#include "vantrel-device/reports/history_reliability.h"

namespace {

const double LN2 = 0.69314718055994530942;
const double ROOT_HALF = 0.70710678118654752440;

// The p at which P(X >= x), rising with p, or P(X <= x), falling with it,
// meets tail: by halving [0, 1], a hundred times, which leaves nothing of a
// double's precision to find.
double Solve(double tail, int32_t x, int32_t n, bool atLeast) {
    double low = 0, high = 1;
    for (int32_t i = 0; i < 100; i++) {
        double middle = (low + high) / 2;
        // P(X >= x) is taken as 1 - P(X <= x - 1). The two tails run in opposite directions, so
        // the comparison flips to keep "above" meaning that p is too high.
        double value = atLeast ? 1 - BinomialAtMost(x - 1, n, middle) : BinomialAtMost(x, n, middle);
        bool above = atLeast ? value >= tail : value <= tail;
        if (above)
            high = middle;
        else
            low = middle;
    }
    return (low + high) / 2;
}

}  // namespace

double BinomialAtMost(int32_t x, int32_t n, double p) {
    if (x < 0)
        return 0;
    if (x >= n)
        return 1;
    if (p <= 0)
        return 1;
    // Leaving here also keeps q above zero for the division in the loop.
    if (p >= 1)
        return 0;
    double q = 1 - p;
    double term = 1;  // C(n, 0) q^n
    for (int32_t i = 0; i < n; i++)
        term *= q;
    double sum = term;
    for (int32_t k = 0; k < x; k++) {
        // Each term comes from the one before, without factorials: for n = 2 and p = 0.5, 0.25 * 2
        // / 1 * 1 = 0.5.
        term = term * (n - k) / (k + 1) * p / q;
        sum += term;
    }
    return sum > 1 ? 1 : sum;
}

int ClopperPearson(int32_t x, int32_t n, double level, double *low, double *high) {
    if (n < 1 || x < 0 || x > n || !(level > 0 && level < 1))
        return -1;
    // The level's remainder is split evenly: 0.95 leaves 0.025 on each side.
    double tail = (1 - level) / 2;
    *low = x == 0 ? 0 : Solve(tail, x, n, true);
    *high = x == n ? 1 : Solve(tail, x, n, false);
    return 0;
}

double NaturalLog(double x) {
    if (!(x > 0))
        return -1e308;
    int32_t twos = 0;
    // Brings x to between sqrt(1/2) and sqrt(2), where the series converges fast. 8 is halved to 1
    // with twos = 3, so its logarithm is 3 * LN2.
    while (x >= 2 * ROOT_HALF) {
        x /= 2;
        twos++;
    }
    while (x < ROOT_HALF) {
        x *= 2;
        twos--;
    }
    // ln x = 2 atanh(y), |y| <= 0.172: 30 terms leave nothing a double holds.
    double y = (x - 1) / (x + 1);
    double y2 = y * y;
    double power = y;
    double sum = 0;
    for (int32_t i = 0; i < 30; i++) {
        sum += power / (2 * i + 1);
        power *= y2;
    }
    return 2 * sum + twos * LN2;
}

int TestReliability(int32_t inTolerance, int32_t intervals, double target, double level, ReliabilityTest *test) {
    if (ClopperPearson(inTolerance, intervals, level, &test->low, &test->high) != 0)
        return -1;
    test->inTolerance = inTolerance;
    test->intervals = intervals;
    test->observed = (double)inTolerance / intervals;
    test->action = RELIABILITY_KEEP;
    test->factor = 1;
    // The ratio of logarithms takes reliability to decay exponentially with the interval. A target
    // of 0.9 with high at 0.8 gives -0.105 / -0.223, a factor of 0.47.
    if (test->high < target) {
        test->action = RELIABILITY_SHORTEN;
        test->factor = NaturalLog(target) / NaturalLog(test->high);
    } else if (test->low > target) {
        test->action = RELIABILITY_EXTEND;
        double factor = NaturalLog(target) / NaturalLog(test->low);
        test->factor = factor < RELIABILITY_MOST_EXTENSION ? factor : RELIABILITY_MOST_EXTENSION;
    }
    return 0;
}
