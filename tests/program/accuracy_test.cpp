// The accuracy table that verify holds every quantity to.
#include <gtest/gtest.h>

#include <stdint.h>

#include "calibration/accuracy.h"

namespace {

TEST(Accuracy, EveryOptionHasItsLimitAtTheResolutionItIsCalibratedAt) {
    const struct {
        int32_t option;
        double resolution;
        double fraction;
        double fixed;
    } cases[] = {
        {1, 17, 1e-4, 0.5e-3},  {2, 18, 5e-5, 0.1e-3},  {3, 17, 1e-4, 0.25e-3}, {4, 18, 5e-5, 0.05e-3},
        {5, 17, 1e-4, 0.15e-3}, {6, 17, 1e-4, 0.08e-3}, {7, 17, 1e-4, 0.05e-3}, {8, 0, 5e-4, 2e-3},
        {9, 0, 5e-4, 2e-3},     {10, 0, 0.0, 0.5},
        // An Apex range read at 17 (edition flag 2) holds what the range holds at 17.
        {2, 17, 1e-4, 0.5e-3},  {4, 17, 1e-4, 0.25e-3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        const AccuracyEntry *entry = AccuracyFor(c.option, c.resolution);
        ASSERT_NE(entry, nullptr);
        EXPECT_DOUBLE_EQ(entry->fraction, c.fraction);
        EXPECT_DOUBLE_EQ(entry->fixed, c.fixed);
    }
    EXPECT_EQ(AccuracyFor(3, 18), nullptr);
    EXPECT_EQ(AccuracyFor(11, 0), nullptr);
    EXPECT_DOUBLE_EQ(LimitOfError(AccuracyFor(3, 17), -4.0), 4.0 * 1e-4 + 0.25e-3);
}

}  // namespace
