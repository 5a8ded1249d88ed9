#include "vantrel-device/basics/exact_math.h"

#include <math.h>

namespace {

// The powers of ten a double holds exactly.
const double EXACT_POWERS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
const int64_t EXACT_POWER_LIMIT = 22;

const double LOG2_E = 1.4426950408889634;
// ln 2 in two parts, the first with its low bits zero, so that k·LN2_HIGH is exact.
const double LN2_HIGH = 6.93147180369123816490e-01;
const double LN2_LOW = 1.90821492927058770002e-10;
const double INVERSE_SQRT_2PI = 0.3989422804014327;
const double SQRT_HALF = 0.7071067811865476;

// 1 - erf(z) for z >= 0, by the Chebyshev fit of Numerical Recipes
// (fractional error below 1.2e-7 everywhere).
double Erfc(double z) {
    double t = 1.0 / (1.0 + 0.5 * z);
    double poly = -z * z - 1.26551223 +
                  t * (1.00002368 +
                       t * (0.37409196 +
                            t * (0.09678418 +
                                 t * (-0.18628806 +
                                      t * (0.27886807 +
                                           t * (-1.13520398 + t * (1.48851587 + t * (-0.82215223 + t * 0.17087277))))))));
    return t * ExactExp(poly);
}

}  // namespace

double ScaleByPowerOfTen(double x, int64_t n) {
    while (n > EXACT_POWER_LIMIT) {
        x *= EXACT_POWERS[EXACT_POWER_LIMIT];
        n -= EXACT_POWER_LIMIT;
    }
    while (n < -EXACT_POWER_LIMIT) {
        x /= EXACT_POWERS[EXACT_POWER_LIMIT];
        n += EXACT_POWER_LIMIT;
    }
    return n >= 0 ? x * EXACT_POWERS[n] : x / EXACT_POWERS[-n];
}

double ExactExp(double x) {
    if (x != x)
        return x;
    if (x < -745.0)
        return 0.0;
    if (x > 709.0)
        return HUGE_VAL;
    // x = k ln 2 + r with |r| <= ln 2 / 2; e^r by its series, then × 2^k.
    double k = floor(x * LOG2_E + 0.5);
    double r = (x - k * LN2_HIGH) - k * LN2_LOW;
    double term = 1.0;
    double sum = 1.0;
    for (int n = 1; n <= 24; n++) {
        term *= r / n;
        sum += term;
    }
    return ldexp(sum, (int)k);
}

double NormalDensity(double x) { return INVERSE_SQRT_2PI * ExactExp(-0.5 * x * x); }

double NormalCumulative(double x) {
    double tail = 0.5 * Erfc(fabs(x) * SQRT_HALF);
    return x >= 0 ? 1.0 - tail : tail;
}
