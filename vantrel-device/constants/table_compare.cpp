/*
 * Compares tables of constants bit by bit and prints them slot by slot. SlotLabel and PrintSlot
 * both take a slot's name from DescribeSlot, and an empty name selects the shorter form. Values
 * are printed with 17 significant digits, enough to tell two different finite doubles apart.
 */
#include "vantrel-device/constants/table_compare.h"

#include <stdio.h>
#include <string.h>

#include "device_facts/device_facts.h"

namespace {

// Keeps a label within SLOT_LABEL_SIZE: "slot 127 (" is 10 characters, the name at most 47 and ")"
// 1, so 58 and the terminating null fit in 64.
enum { SLOT_TEXT_SIZE = 48 };

void PrintSlot(int32_t slot, double value) {
    char name[SLOT_TEXT_SIZE];
    DescribeSlot(slot, name, SLOT_TEXT_SIZE);
    if (name[0] != '\0')
        printf("slot %3d  %-32s  %.17g\n", (int)slot, name, value);
    else
        printf("slot %3d  %.17g\n", (int)slot, value);
}

}  // namespace

void SlotLabel(int32_t slot, char label[SLOT_LABEL_SIZE]) {
    char name[SLOT_TEXT_SIZE];
    DescribeSlot(slot, name, SLOT_TEXT_SIZE);
    if (name[0] != '\0')
        snprintf(label, SLOT_LABEL_SIZE, "slot %d (%s)", (int)slot, name);
    else
        snprintf(label, SLOT_LABEL_SIZE, "slot %d", (int)slot);
}

bool SameBits(double a, double b) { return memcmp(&a, &b, sizeof a) == 0; }

bool SameTable(const ConstantsTable *a, const ConstantsTable *b) {
    // An array of doubles has no padding between its elements, so this is true exactly when
    // PrintDifferences would return 0.
    return memcmp(a->constants, b->constants, sizeof a->constants) == 0;
}

int32_t PrintDifferences(const ConstantsTable *before, const ConstantsTable *after, const char *beforeLabel,
                         const char *afterLabel) {
    int32_t count = 0;
    for (int32_t slot = 0; slot < CAL_CONSTANT_COUNT; slot++) {
        double old = before->constants[slot];
        double now = after->constants[slot];
        if (SameBits(old, now))
            continue;
        char label[SLOT_LABEL_SIZE];
        SlotLabel(slot, label);
        printf("%s: %s %.17g, %s %.17g\n", label, beforeLabel, old, afterLabel, now);
        count++;
    }
    return count;
}

void PrintTable(const ConstantsTable *table) {
    bool named[CAL_CONSTANT_COUNT] = {};
    // No edition is passed in, so the quantities of every edition are listed here.
    for (const QuantityFacts &facts : QUANTITIES) {
        const int32_t slots[] = {facts.slopeSlot, facts.offsetSlot};
        for (int32_t slot : slots) {
            // Guards both arrays below: a quantity without an offset has no slot to print.
            if (slot < 0 || slot >= CAL_CONSTANT_COUNT)
                continue;
            PrintSlot(slot, table->constants[slot]);
            named[slot] = true;
        }
    }
    printf("other slots:\n");
    for (int32_t slot = 0; slot < CAL_CONSTANT_COUNT; slot++) {
        if (!named[slot])
            PrintSlot(slot, table->constants[slot]);
    }
}
