/*
 * Works out the measurement uncertainty of one verified point and the figures drawn from it.
 * CombinedUncertainty adds the independent parts as a root sum of squares, ExpandedUncertainty
 * multiplies that by the coverage factor and rounds it up, and TestUncertaintyRatio sets the
 * result against the limit. TypedResolution reads the step of a typed number from its digits. The
 * functions keep no state.
 */
#include "vantrel-device/verify_budget.h"

#include <math.h>

namespace {

// A value equally likely anywhere within +/-a has a standard uncertainty of a / sqrt(3); a whole
// step w has a = w / 2, hence the 2 * SQRT3 divisors.
const double SQRT3 = 1.7320508075688772;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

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
    // Zero, negative, NaN and infinite values go back unchanged, as log10 gives no usable step for
    // them.
    if (!(value > 0.0) || !isfinite(value))
        return value;
    // For 0.1234 the step is 0.01 and steps is 12.34, which rounds up to 0.13.
    double step = pow(10.0, floor(log10(value)) - 1.0);
    double steps = value / step;
    // A value already on two digits stays, whatever its last bit says.
    double nearest = floor(steps + 0.5);
    if (fabs(steps - nearest) < 1e-9 * steps)
        return nearest * step;
    return ceil(steps) * step;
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
            // Growth stops at six digits to prevent overflow, but further digits are still
            // consumed.
            if (exponent < 100000)
                exponent = exponent * 10 + (text[i] - '0');
            i++;
        }
        exponent *= sign;
    }
    if (i != length)
        return 0.0;
    // "23.45" gives 0.01, and "1.25e-3" gives 10^(-3 - 2) = 0.00001.
    return pow(10.0, (double)(exponent - decimals));
}
