// The functions behind every printed and recorded U: against values
// worked out elsewhere (tables of e^x and of the normal distribution), and
// the decimals a stated figure is written to.
#include <math.h>
#include <stdint.h>

#include <gtest/gtest.h>

#include "vantrel-device/basics/exact_math.h"
#include "vantrel-device/basics/number_text.h"

namespace {

TEST(ExactMath, ScalesByPowersOfTen) {
    EXPECT_EQ(ScaleByPowerOfTen(1.5, 3), 1500.0);
    EXPECT_EQ(ScaleByPowerOfTen(7.0, 0), 7.0);
    EXPECT_DOUBLE_EQ(ScaleByPowerOfTen(5.2, -2), 0.052);
    EXPECT_DOUBLE_EQ(ScaleByPowerOfTen(1.0, -12), 1e-12);
    EXPECT_DOUBLE_EQ(ScaleByPowerOfTen(3.0, 20), 3e20);
}

struct ExpCase {
    double x;
    double expected;  // e^x to 16 digits, from a table
};

TEST(ExactMath, ExponentialWithinAFewUnitsInTheLastPlace) {
    const ExpCase cases[] = {
        {0.0, 1.0},
        {1.0, 2.718281828459045},
        {-1.0, 0.36787944117144233},
        {0.5, 1.6487212707001282},
        {10.0, 22026.465794806718},
        {-20.0, 2.061153622438558e-09},
        {-0.001, 0.9990004998333750},
        {100.0, 2.6881171418161356e+43},
    };
    for (const ExpCase &c : cases)
        EXPECT_NEAR(ExactExp(c.x), c.expected, 4 * c.expected * 2.2e-16) << "e^" << c.x;
    EXPECT_EQ(ExactExp(0.0), 1.0);
    EXPECT_EQ(ExactExp(-800.0), 0.0);
    EXPECT_TRUE(isinf(ExactExp(710.0)));
}

struct NormalCase {
    double x;
    double cumulative;  // Φ(x), from a table of the normal distribution
};

TEST(ExactMath, NormalDistribution) {
    const NormalCase cases[] = {
        {0.0, 0.5},
        {1.0, 0.8413447460685429},
        {-1.0, 0.15865525393145707},
        {1.959963984540054, 0.975},
        {-1.6448536269514722, 0.05},
        {3.0, 0.9986501019683699},
        {-6.0, 9.865876450376946e-10},
        {8.5, 1.0},
    };
    for (const NormalCase &c : cases)
        EXPECT_NEAR(NormalCumulative(c.x), c.cumulative, 1e-7) << "x = " << c.x;
    EXPECT_NEAR(NormalDensity(0.0), 0.3989422804014327, 1e-15);
    EXPECT_NEAR(NormalDensity(2.0), 0.05399096651318806, 1e-15);
    EXPECT_EQ(NormalDensity(-1.3), NormalDensity(1.3));
}

struct DecimalsCase {
    double value;
    int32_t digits;
    int32_t decimals;
};

TEST(NumberText, SignificantDecimalsOfAStatedFigure) {
    const DecimalsCase cases[] = {
        {0.052, 2, 3},      // 0.052
        {0.15, 2, 2},       // 0.15
        {0.1, 2, 2},        // 0.10: a leading 1 is still two digits
        {0.99, 2, 2},
        {1.2, 2, 1},
        {12.0, 2, 0},
        {120.0, 2, 0},      // never fewer than none
        {1.25e-5, 2, 6},    // 0.000013 as U is written, rounded up
        {0.0036, 2, 4},
        {0.0036, 3, 5},
        {0.0996, 2, 2},     // rounds to 0.10, not 0.100
        {0.0994, 2, 3},
        {0.0, 2, 0},
        {-1.0, 2, 0},
        {NAN, 2, 0},
    };
    for (const DecimalsCase &c : cases)
        EXPECT_EQ(SignificantDecimals(c.value, c.digits), c.decimals) << c.value << " to " << c.digits;
}

}  // namespace
