#include "vantrel-device/verification/verify_budget.h"

#include <math.h>

namespace {

const double SQRT3 = 1.7320508075688772;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The powers of ten a double holds exactly.
const double EXACT_POWERS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
const int64_t EXACT_POWER_LIMIT = 22;

// x × 10^n with only correctly rounded operations, so that every platform
// gets the same bits (libm's pow and log10 differ between them).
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

}  // namespace

double CombinedUncertainty(const PointBudget *b) {
    double sum = 0.0;
    if (b->samples > 0) {
        double typeA = b->sampleDeviation / sqrt((double)b->samples);
        sum += typeA * typeA;
        // Samples whose noise is small against one count do not average the
        // count's rounding away; noisier ones do, and s then carries it.
        if (b->sampleDeviation < b->deviceCount / 2.0) {
            double count = b->deviceCount / (2.0 * SQRT3);
            sum += count * count;
        }
    }
    double typed = b->typedResolution / (2.0 * SQRT3);
    double stated = b->referenceAccuracy / SQRT3;
    double chain = b->chainUncertainty / COVERAGE_FACTOR;
    sum += typed * typed + stated * stated + chain * chain;
    return sqrt(sum);
}

double RoundUpToTwoDigits(double value) {
    if (!(value > 0.0) || !isfinite(value))
        return value;
    // The power n that brings the value to two digits before the point.
    int64_t n = 0;
    while (n < 400 && ScaleByPowerOfTen(value, n) < 10.0)
        n++;
    while (n > -400 && ScaleByPowerOfTen(value, n) >= 100.0)
        n--;
    double steps = ScaleByPowerOfTen(value, n);
    // A value already on two digits stays, whatever its last bit says.
    double nearest = floor(steps + 0.5);
    double rounded = fabs(steps - nearest) < 1e-9 * steps ? nearest : ceil(steps);
    return ScaleByPowerOfTen(rounded, -n);
}

double ExpandedUncertainty(double combined) { return RoundUpToTwoDigits(COVERAGE_FACTOR * combined); }

double TestUncertaintyRatio(double limit, double expanded) { return limit / expanded; }

double TypedResolution(const char *text, int32_t length) {
    int32_t i = 0;
    if (i < length && (text[i] == '-' || text[i] == '+'))
        i++;
    int32_t digits = 0;
    while (i < length && IsDigit(text[i])) {
        i++;
        digits++;
    }
    int32_t decimals = 0;
    if (i < length && text[i] == '.') {
        i++;
        while (i < length && IsDigit(text[i])) {
            i++;
            decimals++;
        }
    }
    if (digits + decimals == 0)
        return 0.0;
    int64_t exponent = 0;
    if (i < length && (text[i] == 'e' || text[i] == 'E')) {
        i++;
        int64_t sign = 1;
        if (i < length && (text[i] == '-' || text[i] == '+'))
            sign = text[i++] == '-' ? -1 : 1;
        if (i == length)
            return 0.0;
        while (i < length && IsDigit(text[i])) {
            if (exponent < 100000)
                exponent = exponent * 10 + (text[i] - '0');
            i++;
        }
        exponent *= sign;
    }
    if (i != length)
        return 0.0;
    return ScaleByPowerOfTen(1.0, exponent - decimals);
}
