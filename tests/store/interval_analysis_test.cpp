// Method S2's fit, its chi-square test and the grouping of a model's
// intervals, against figures worked out by hand (and, for the published
// example, in tests/store/s2_example_test.py by a fit of its own).
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "vantrel-device/store/interval_analysis.h"

namespace {

// Two groups at 100 days, 8 of 10 in tolerance in each: R(100) = 0.8, so
// lambda = ln(10/8) / 100 and the interval at a target of 0.8 is 100 days.
// The limits: the binomial of 20 trials and 16 successes in p = R(100),
// whose likelihood-ratio limits (a drop of 1.96^2 / 2) are p = 0.594636 and
// 0.933162; lambda = -ln(p) / 100 and the interval -ln(0.8) / lambda.
TEST(S2Fit, TwoGroupsOfOneLengthGiveTheirOwnRate) {
    IntervalGroup groups[] = {{100, 10, 8}, {100, 10, 8}};
    S2Fit fit;
    FitS2(groups, 2, 0.8, 0.95, &fit);
    ASSERT_TRUE(fit.stated) << fit.why;
    EXPECT_NEAR(fit.lambda, log(10.0 / 8) / 100, 1e-12);
    EXPECT_NEAR(fit.interval, 100, 1e-8);
    EXPECT_NEAR(fit.lambdaLow, -log(0.9331624808670915) / 100, 1e-9);
    EXPECT_NEAR(fit.lambdaHigh, -log(0.5946356904145851) / 100, 1e-9);
    EXPECT_NEAR(fit.intervalLow, 42.928208, 1e-5);
    EXPECT_NEAR(fit.intervalHigh, 322.573914, 1e-5);
    EXPECT_NEAR(fit.deviance, 0, 1e-9);
    EXPECT_EQ(fit.degrees, 1);
    EXPECT_EQ(fit.results, 20);
}

// Rates that fall the wrong way (all out early, all in late) fit no
// exponential: the deviance is large and the fit is refused.
TEST(S2Fit, APoorFitIsInsufficientData) {
    IntervalGroup groups[] = {{30, 20, 2}, {365, 20, 19}, {700, 20, 2}};
    S2Fit fit;
    FitS2(groups, 3, 0.95, 0.95, &fit);
    EXPECT_FALSE(fit.stated);
    EXPECT_NE(strstr(fit.why, "fits poorly"), nullptr) << fit.why;
    EXPECT_LT(fit.fitChance, S2_POOR_FIT);
}

TEST(S2Fit, TooFewResultsOrNoneOutOfToleranceIsInsufficientData) {
    struct Case {
        IntervalGroup groups[2];
        int32_t count;
        const char *why;
    } cases[] = {
        {{{180, 5, 4}, {360, 4, 2}}, 2, "9 results in 2 groups"},
        {{{180, 30, 20}, {0, 0, 0}}, 1, "30 results in 1 group"},
        {{{180, 10, 10}, {360, 10, 10}}, 2, "no result out of tolerance"},
        {{{180, 10, 0}, {360, 10, 0}}, 2, "no result in tolerance"},
    };
    for (const Case &c : cases) {
        S2Fit fit;
        FitS2(c.groups, c.count, 0.95, 0.95, &fit);
        EXPECT_FALSE(fit.stated) << c.why;
        EXPECT_NE(strstr(fit.why, c.why), nullptr) << fit.why;
    }
}

// The upper 5 % points of chi-square (any table), to the cube root's
// accuracy; and 10 % on one degree.
TEST(S2Fit, ChiSquareBeyondItsTabledPoints) {
    struct Case {
        double x;
        int32_t degrees;
        double chance;
    } cases[] = {{3.841459, 1, 0.05}, {2.705543, 1, 0.10}, {7.814728, 3, 0.05},
                 {14.067140, 7, 0.05}, {18.307038, 10, 0.05}, {31.410433, 20, 0.05}};
    for (const Case &c : cases)
        EXPECT_NEAR(ChiSquareBeyond(c.x, c.degrees), c.chance, 0.005) << c.degrees << " degrees";
    EXPECT_EQ(ChiSquareBeyond(0, 3), 1);
}

// Months: 182 days is month 6, 365 month 12, 400 month 13, 700 month 23.
// Month 12's 2 results take month 13's 4; the last group, 1 result, goes
// into the one before: (2 x 365 + 4 x 400 + 700) / 7 days.
TEST(S2Fit, SmallGroupsOfIntervalLengthAreMerged) {
    ModelInterval intervals[] = {{700, false}, {182, true},  {365, true},  {400, true},  {182, true},
                                 {182, true},  {400, false}, {182, true},  {365, false}, {182, false},
                                 {400, true},  {182, true},  {400, false}};
    IntervalGroup groups[S2_GROUP_LIMIT];
    int32_t count = GroupIntervals(intervals, 13, groups);
    ASSERT_EQ(count, 2);
    EXPECT_DOUBLE_EQ(groups[0].days, 182);
    EXPECT_EQ(groups[0].results, 6);
    EXPECT_EQ(groups[0].inTolerance, 5);
    EXPECT_NEAR(groups[1].days, (2 * 365 + 4 * 400 + 700) / 7.0, 1e-9);
    EXPECT_EQ(groups[1].results, 7);
    EXPECT_EQ(groups[1].inTolerance, 3);
}

}  // namespace
