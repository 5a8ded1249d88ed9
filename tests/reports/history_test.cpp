// The figures history states, each worked out by hand (or taken from the
// published tables) from a few numbers: a drift and its U over one or more
// intervals, Student's t, the date a point may reach its limit, the
// rounding of U, and the reliability of the intervals with its
// Clopper-Pearson limits.
#include <math.h>

#include <gtest/gtest.h>

#include "vantrel-device/basics/number_text.h"
#include "vantrel-device/record/budget.h"
#include "vantrel-device/reports/history_drift.h"
#include "vantrel-device/reports/history_reliability.h"

namespace {

TEST(StudentT, TheTablesTwoSided95PercentPointsAndTheExpansionBeyond) {
    // Published two-sided 95 % points of Student's t.
    struct Case {
        int degrees;
        double t;
    };
    const Case cases[] = {{1, 12.706}, {2, 4.303}, {3, 3.182}, {4, 2.776}, {5, 2.571}, {6, 2.447},
                          {10, 2.228}, {20, 2.086}, {30, 2.042}, {40, 2.021}, {60, 2.000}, {120, 1.980}};
    for (const Case &c : cases)
        EXPECT_NEAR(StudentT95(c.degrees), c.t, 5e-4) << c.degrees;
    // Where the table hands over to the expansion, t still falls, towards
    // the normal distribution's 1.959964: at a million degrees it is
    // 1.959964 + (z^3 + z) / (4 x 10^6) = 1.9599664.
    EXPECT_GT(StudentT95(30), StudentT95(31));
    EXPECT_GT(StudentT95(31), StudentT95(32));
    EXPECT_NEAR(StudentT95(31), 2.039513, 1e-6);
    EXPECT_NEAR(StudentT95(1000000), 1.9599664, 1e-7);
}

TEST(DriftFit, TheMeanRateAndItsUWithTheScatterBetweenIntervals) {
    struct Case {
        const char *what;
        int count;
        DriftSample samples[5];
        double perYear;
        double expanded;
        double k;
        int degrees;
        bool fromScatter;
    };
    const Case cases[] = {
        // 0.1 in half a year; u 0.01 / 0.5 = 0.02 per year, times 2.
        {"one interval: the records' U alone, no degrees", 1, {{0.5, 0.1, 0.01}}, 0.2, 0.04, 2, 0, false},
        // Both 0.2 per year: no scatter; u 0.02 and 0.01 per year, sqrt(0.0004 + 0.0001) / 2 = 0.01118, times 2.
        {"a constant rate: the records' U of the mean", 2, {{0.5, 0.1, 0.01}, {1.0, 0.2, 0.01}}, 0.2, 0.0223607, 2, 1,
         false},
        // 0.1 and 0.3: s = 0.141421, s / sqrt(2) = 0.1, times t(1) = 12.7062.
        {"two varying rates: t for 1 degree", 2, {{1, 0.1, 0.001}, {1, 0.3, 0.001}}, 0.2, 1.270620, 12.706205, 1, true},
        // 0.1, 0.2, 0.6: squares 0.04 + 0.01 + 0.09 = 0.14, s = sqrt(0.07) = 0.264575, / sqrt(3) = 0.152753,
        // times t(2) = 4.302653.
        {"three varying rates: t for 2 degrees", 3, {{1, 0.1, 0.001}, {1, 0.2, 0.001}, {1, 0.6, 0.001}}, 0.3, 0.657240,
         4.302653, 2, true},
        // Rates 0.1, 0.1, 0.12, 0.09, 0.12 over unequal years: mean 0.106, squares 7.2e-4, s^2 = 1.8e-4,
        // s / sqrt(5) = 0.006, times t(4) = 2.776445.
        {"five intervals of unequal lengths: t for 4 degrees", 5,
         {{0.5, 0.05, 0.001}, {1, 0.1, 0.001}, {1, 0.12, 0.001}, {2, 0.18, 0.001}, {0.5, 0.06, 0.001}}, 0.106,
         0.0166587, 2.776445, 4, true},
        // 0.2 and 0.21: t(1) x 0.005 = 0.0635 is less than the records' 2 x sqrt(2 x 0.05^2) / 2 = 0.0707.
        {"rates that agree by chance keep the records' U", 2, {{1, 0.2, 0.05}, {1, 0.21, 0.05}}, 0.205, 0.0707107, 2, 1,
         false},
        // No time between and no uncertainty: those samples are left out.
        {"unusable samples are left out", 3, {{0, 0.5, 0.01}, {1, 0.5, 0}, {0.5, 0.1, 0.01}}, 0.2, 0.04, 2, 0, false},
    };
    for (const Case &c : cases) {
        DriftFit fit;
        ASSERT_EQ(FitDrift(c.samples, c.count, &fit), 0) << c.what;
        EXPECT_NEAR(fit.perYear, c.perYear, 1e-9) << c.what;
        EXPECT_NEAR(fit.expanded, c.expanded, 2e-6) << c.what;
        EXPECT_NEAR(fit.k, c.k, 1e-6) << c.what;
        EXPECT_EQ(fit.degrees, c.degrees) << c.what;
        EXPECT_EQ(fit.fromScatter, c.fromScatter) << c.what;
    }
    const DriftSample none[] = {{0, 0.1, 0.01}, {1, 0.1, 0}};
    DriftFit fit;
    EXPECT_EQ(FitDrift(none, 2, &fit), -1);
    EXPECT_EQ(FitDrift(none, 0, &fit), -1);
}

TEST(DriftFit, WhenTheWidenedErrorMeetsTheLimit) {
    struct Case {
        const char *what;
        double start, startU, limit, perYear, perYearU;
        int32_t reach;
        double years;
    };
    const Case cases[] = {
        // 0.3 t + sqrt(0.01 + 0.16 t^2) = 1: 0.07 t^2 + 0.6 t - 0.99 = 0, t = (-0.6 + sqrt(0.6372)) / 0.14.
        {"upwards, both U", 0, 0.1, 1, 0.3, 0.4, DRIFT_REACHES, 1.416057},
        // |0.2 - 0.5 t| + 0.05 = 1 on the way down: t = 1.15 / 0.5.
        {"downwards, to -limit", 0.2, 0.05, 1, -0.5, 0, DRIFT_REACHES, 2.3},
        // No drift, but its U: sqrt(0.01 + 0.09 t^2) = 1, t = sqrt(0.99 / 0.09).
        {"no drift within its U still reaches", 0, 0.1, 1, 0, 0.3, DRIFT_REACHES, 3.316625},
        // 0.95 + 0.1 is past 1 at once.
        {"within U of the limit at the start", 0.95, 0.1, 1, 0.1, 0.1, DRIFT_ALREADY, 0},
        {"neither drift nor U", 0.1, 0.1, 1, 0, 0, DRIFT_NEVER, 0},
        // 0.9 / 1e-6 years is past the calendar: the search stops at 10000.
        {"slower than the calendar", 0, 0.1, 1, 1e-6, 0, DRIFT_REACHES, 10000},
    };
    for (const Case &c : cases) {
        double years = 0;
        EXPECT_EQ(DriftReachesLimit(c.start, c.startU, c.limit, c.perYear, c.perYearU, &years), c.reach) << c.what;
        if (c.reach == DRIFT_REACHES)
            EXPECT_NEAR(years, c.years, 1e-6) << c.what;
    }
}

// The drift's U is stated by the records' one rounding rule
// (record/budget.h), with the decimals that show its two digits.
TEST(DriftFit, UIsRoundedUpToTwoSignificantDigits) {
    struct Case {
        double value;
        double rounded;
        int decimals;
    };
    const Case cases[] = {
        {0.0501, 0.051, 3},  // to nearest it would be 0.050
        {0.050, 0.050, 3},   // already two digits
        {0.0223607, 0.023, 3},
        {1.27062, 1.3, 1},
        {0.0995, 0.10, 2},   // 0.0995 up is 0.100: two digits are 0.10
        {0.099, 0.099, 3},
        {12.01, 13, 0},
        {99.1, 100, 0},
        {123, 130, 0},
        {2.0000000000001, 2.0, 1},  // a hair over from the arithmetic stays
    };
    for (const Case &c : cases) {
        double rounded = RoundUpToTwoDigits(c.value);
        EXPECT_NEAR(rounded, c.rounded, c.rounded * 1e-12) << c.value;
        EXPECT_EQ(SignificantDecimals(rounded, 2), c.decimals) << c.value;
    }
}

TEST(Reliability, NaturalLogarithmWithoutTheLibrary) {
    struct Case {
        double x;
        double ln;
    };
    const Case cases[] = {{0.95, -0.051293294387550580}, {2, 0.69314718055994531}, {1e-3, -6.9077552789821370},
                          {10, 2.3025850929940457},      {1, 0},                   {1e300, 690.77552789821371},
                          {3e-300, -689.67691560954560}};
    for (const Case &c : cases)
        EXPECT_NEAR(NaturalLog(c.x), c.ln, 1e-15 * (fabs(c.ln) > 1 ? fabs(c.ln) : 1)) << c.x;
}

TEST(Reliability, ClopperPearsonLimitsOfTheIntervalsInTolerance) {
    // Published limits; where x = 0 or n they are (1 - level) / 2 to the power 1 / n.
    struct Case {
        int x, n;
        double level, low, high;
    };
    const Case cases[] = {
        {0, 1, 0.95, 0, 0.975},
        {1, 1, 0.95, 0.025, 1},
        {3, 3, 0.95, 0.292401773821, 1},  // 0.025^(1/3)
        {0, 3, 0.95, 0, 0.707598226179},
        {1, 3, 0.95, 0.008403758660, 0.905700675950},
        {2, 3, 0.95, 0.094299324050, 0.991596241340},  // 3p^2 - 2p^3 = 0.025; 0.975^(1/3)
        {5, 10, 0.95, 0.187086028447, 0.812913971553},
        {9, 10, 0.95, 0.554983882972, 0.997471421456},
        {10, 10, 0.95, 0.691502892181, 1},
        {0, 10, 0.90, 0, 0.258865550893},  // 1 - 0.05^(1/10)
        {29, 32, 0.95, 0.749773049316, 0.980232819827},
    };
    for (const Case &c : cases) {
        double low = -1, high = -1;
        ASSERT_EQ(ClopperPearson(c.x, c.n, c.level, &low, &high), 0) << c.x << " of " << c.n;
        EXPECT_NEAR(low, c.low, 1e-10) << c.x << " of " << c.n;
        EXPECT_NEAR(high, c.high, 1e-10) << c.x << " of " << c.n;
    }
    double low = 0, high = 0;
    EXPECT_EQ(ClopperPearson(4, 3, 0.95, &low, &high), -1);
    EXPECT_EQ(ClopperPearson(0, 0, 0.95, &low, &high), -1);
    EXPECT_NEAR(BinomialAtMost(1, 3, 0.5), 0.5, 1e-15);
    EXPECT_NEAR(BinomialAtMost(2, 4, 0.25), 0.94921875, 1e-15);  // (81 + 108 + 54) / 256
}

TEST(Reliability, MethodA3ShortensKeepsOrExtends) {
    struct Case {
        int x, n;
        int32_t action;
        double factor;
    };
    const Case cases[] = {
        // The target 95 % lies within [0.2924, 1] and within [0.0943, 0.9916]: keep.
        {3, 3, RELIABILITY_KEEP, 1},
        {2, 3, RELIABILITY_KEEP, 1},
        // Above the upper limit 0.707598: ln 0.95 / ln 0.707598.
        {0, 3, RELIABILITY_SHORTEN, 0.148298452812},
        // Above 0.905701: ln 0.95 / ln 0.905701.
        {1, 3, RELIABILITY_SHORTEN, 0.517871327187},
        // 32 of 32: the lower limit 0.891 is still below 95 %.
        {32, 32, RELIABILITY_KEEP, 1},
        // 80 of 80: the lower limit 0.025^(1/80) = 0.954936 is above: ln 0.95 / ln 0.954936.
        {80, 80, RELIABILITY_EXTEND, 1.112387542626},
        // 200 of 200: 0.025^(1/200) = 0.981725 gives ln 0.95 / ln 0.981725 = 2.78, and at most twice.
        {200, 200, RELIABILITY_EXTEND, 2},
    };
    for (const Case &c : cases) {
        ReliabilityTest test;
        ASSERT_EQ(TestReliability(c.x, c.n, 0.95, 0.95, &test), 0) << c.x << " of " << c.n;
        EXPECT_EQ(test.action, c.action) << c.x << " of " << c.n;
        EXPECT_NEAR(test.factor, c.factor, 1e-9) << c.x << " of " << c.n;
        EXPECT_NEAR(test.observed, (double)c.x / c.n, 1e-15);
    }
}

}  // namespace
