/*
 * Checks FitLine's least-squares slope and offset on five-point sets: exact lines, scatter about a
 * known line, and points that share one x.
 */
#include <gtest/gtest.h>

#include <math.h>

#include "measure/fit_line.h"

namespace {

TEST(FitLine, ExactLines) {
    const CalPoint doubling[CAL_POINT_COUNT] = {{0, 0}, {1, 2}, {2, 4}, {3, 6}, {4, 8}};
    double slope = 0.0, offset = 0.0;
    FitLine(doubling, CAL_POINT_COUNT, &slope, &offset);
    EXPECT_EQ(slope, 2.0);
    EXPECT_EQ(offset, 0.0);

    const CalPoint shifted[CAL_POINT_COUNT] = {{1, 1.5}, {2, 2.5}, {3, 3.5}, {4, 4.5}, {5, 5.5}};
    // Reuses slope and offset, so results left over from the first fit would fail.
    FitLine(shifted, CAL_POINT_COUNT, &slope, &offset);
    EXPECT_EQ(slope, 1.0);
    EXPECT_EQ(offset, 0.5);
}

TEST(FitLine, LeastSquaresThroughScatter) {
    // Residuals +1, -2, +2, -2, +1 about y = 3x + 1 sum to zero and are
    // orthogonal to x, so least squares recovers the line exactly.
    const CalPoint points[CAL_POINT_COUNT] = {{0, 2}, {1, 2}, {2, 9}, {3, 8}, {4, 14}};
    double slope = 0.0, offset = 0.0;
    FitLine(points, CAL_POINT_COUNT, &slope, &offset);
    EXPECT_DOUBLE_EQ(slope, 3.0);
    EXPECT_DOUBLE_EQ(offset, 1.0);
}

TEST(FitLine, EqualXGivesNoFiniteSlope) {
    // With every x at 2 the spread is 5 · 20 - 10² = 0 and no slope exists; the outputs start
    // finite, so leaving them untouched fails too.
    const CalPoint stuck[CAL_POINT_COUNT] = {{2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}};
    double slope = 0.0, offset = 0.0;
    FitLine(stuck, CAL_POINT_COUNT, &slope, &offset);
    EXPECT_FALSE(isfinite(slope));
    EXPECT_FALSE(isfinite(offset));
}

}  // namespace
