/*
 * Answers questions about the quantity table: the row or name behind a number, whether an edition
 * has it, which quantity owns a slot, and whether a range reaches a voltage. Lookups by number go
 * through QuantityFactsOf, which indexes the table directly, so the compile-time checks hold the
 * rows to that order. They also keep the slots unique, so FindSlotOwner can stop at its first
 * match.
 */
#include <stdio.h>

#include "device_facts/device_facts.h"

namespace {

constexpr bool RowsAreInQuantityOrder() {
    for (int32_t i = 0; i < QUANTITY_COUNT; i++) {
        if (QUANTITIES[i].quantity != QUANTITY_PM_5V + i)
            return false;
    }
    return true;
}
static_assert(RowsAreInQuantityOrder(), "row quantity - 1 describes quantity");

constexpr bool SlotIsInTable(int32_t slot) { return slot >= 0 && slot < CAL_CONSTANT_COUNT; }

// Each slot lies in the device's table and belongs to one quantity only, and
// only the sensor has no offset: an accepted value never lands in another
// quantity's place.
constexpr bool SlotsAreOwnedOnce() {
    for (int32_t i = 0; i < QUANTITY_COUNT; i++) {
        const QuantityFacts &row = QUANTITIES[i];
        if (!SlotIsInTable(row.slopeSlot))
            return false;
        if ((row.offsetSlot == NO_SLOT) != (row.kind == QUANTITY_SENSOR))
            return false;
        if (row.offsetSlot != NO_SLOT && (!SlotIsInTable(row.offsetSlot) || row.offsetSlot == row.slopeSlot))
            return false;
        // Comparing with the earlier rows alone still meets each pair of rows once.
        for (int32_t j = 0; j < i; j++) {
            const QuantityFacts &other = QUANTITIES[j];
            if (row.slopeSlot == other.slopeSlot || row.slopeSlot == other.offsetSlot)
                return false;
            bool offsetTaken = row.offsetSlot == other.slopeSlot || row.offsetSlot == other.offsetSlot;
            if (row.offsetSlot != NO_SLOT && offsetTaken)
                return false;
        }
    }
    return true;
}
static_assert(SlotsAreOwnedOnce(), "every slot in the table, and no slot shared by two quantities");

}  // namespace

const QuantityFacts *QuantityFactsOf(int32_t number) {
    if (number < QUANTITY_PM_5V || number > QUANTITY_TEMPERATURE)
        return nullptr;
    return &QUANTITIES[number - QUANTITY_PM_5V];
}

const char *QuantityName(int32_t number) {
    const QuantityFacts *facts = QuantityFactsOf(number);
    return facts != nullptr ? facts->name : "";
}

bool QuantityOnEdition(int32_t number, double edition) {
    const QuantityFacts *facts = QuantityFactsOf(number);
    return facts != nullptr && (!facts->apexOnly || IsApexEdition(edition));
}

bool FindSlotOwner(int32_t slot, SlotOwner *owner) {
    for (const QuantityFacts &facts : QUANTITIES) {
        if (facts.slopeSlot != slot && facts.offsetSlot != slot)
            continue;
        owner->quantity = facts.quantity;
        owner->name = facts.name;
        // Slot 17 matches the first row by its offset, so isSlope is false and DescribeSlot writes
        // "-5V to +5V offset".
        owner->isSlope = facts.slopeSlot == slot;
        return true;
    }
    return false;
}

void DescribeSlot(int32_t slot, char *text, int32_t size) {
    SlotOwner owner;
    if (FindSlotOwner(slot, &owner))
        snprintf(text, (size_t)size, "%s %s", owner.name, owner.isSlope ? "slope" : "offset");
    else
        snprintf(text, (size_t)size, "%s", "");
}

// The top itself is not covered: 0 V to +0.625 V takes 0.6 V but not 0.625 V. range must be a
// valid quantity, as its row is used without a null check.
bool RangeCovers(Quantity range, double volts) { return volts < RangeHighVolts(QuantityFactsOf(range)); }
