// The Vantrel's facts that both programs stand on: the edition rule, the
// slots of each quantity's constants and the accuracy table that verify
// holds every quantity to, each against the figures as published.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>

#include <string>

#include "device_facts/device_facts.h"

namespace {

// Any flag but 0 offers the Apex-only options, in the run and in the tool.
TEST(EditionRule, AnyFlagButZeroIsAnApex) {
    const struct {
        double edition;
        bool apex;
    } cases[] = {{0.0, false}, {-0.0, false}, {1.0, true}, {2.0, true}, {0.5, true}, {-1.0, true}, {NAN, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.edition);
        EXPECT_EQ(IsApexEdition(c.edition), c.apex);
        EXPECT_STREQ(EditionName(c.edition), c.apex ? "Vantrel Apex" : "Vantrel");
        EXPECT_EQ(QuantityOnEdition(QUANTITY_PM_5V_APEX, c.edition), c.apex);
        EXPECT_TRUE(QuantityOnEdition(QUANTITY_PM_5V, c.edition));
    }
}

// Which constant each slot holds, as a calibration writes it and a saved
// table names it: the nineteen slots of the ten quantities, and no other.
TEST(Slots, EachQuantityOwnsItsPublishedSlots) {
    const struct {
        int32_t slot;
        const char *described;
    } owned[] = {
        {0, "0V to +5V slope"},
        {1, "0V to +5V offset"},
        {2, "0V to +2.5V slope"},
        {3, "0V to +2.5V offset"},
        {4, "0V to +1.25V slope"},
        {5, "0V to +1.25V offset"},
        {6, "0V to +0.625V slope"},
        {7, "0V to +0.625V offset"},
        {16, "-5V to +5V slope"},
        {17, "-5V to +5V offset"},
        {32, "DAC0 slope"},
        {33, "DAC0 offset"},
        {34, "DAC1 slope"},
        {35, "DAC1 offset"},
        {36, "Temperature slope"},
        {48, "0V to +5V (Vantrel Apex) slope"},
        {49, "0V to +5V (Vantrel Apex) offset"},
        {64, "-5V to +5V (Vantrel Apex) slope"},
        {65, "-5V to +5V (Vantrel Apex) offset"},
    };
    int32_t named = 0;
    for (int32_t slot = 0; slot < CAL_CONSTANT_COUNT; slot++) {
        SCOPED_TRACE(slot);
        char text[64];
        DescribeSlot(slot, text, sizeof text);
        SlotOwner owner;
        bool found = FindSlotOwner(slot, &owner);
        EXPECT_EQ(found, text[0] != '\0');
        for (const auto &o : owned) {
            if (o.slot == slot) {
                EXPECT_STREQ(text, o.described);
                named++;
            }
        }
        if (found)
            EXPECT_EQ(std::string(text), std::string(QuantityName(owner.quantity)) + (owner.isSlope ? " slope" : " offset"));
    }
    EXPECT_EQ(named, (int32_t)(sizeof owned / sizeof owned[0]));
    char text[64];
    DescribeSlot(37, text, sizeof text);
    EXPECT_STREQ(text, "") << "the sensor has no offset: slot 37 is kept as read";
}

TEST(Accuracy, EveryQuantityHasItsLimitAtTheResolutionItIsCalibratedAt) {
    const struct {
        int32_t quantity;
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
        SCOPED_TRACE(c.quantity);
        const AccuracyEntry *entry = AccuracyFor(c.quantity, c.resolution);
        ASSERT_NE(entry, nullptr);
        EXPECT_DOUBLE_EQ(entry->fraction, c.fraction);
        EXPECT_DOUBLE_EQ(entry->fixed, c.fixed);
    }
    EXPECT_EQ(AccuracyFor(3, 18), nullptr);
    EXPECT_EQ(AccuracyFor(11, 0), nullptr);
    EXPECT_DOUBLE_EQ(LimitOfError(AccuracyFor(3, 17), -4.0), 4.0 * 1e-4 + 0.25e-3);
}

}  // namespace
