/*
 * Works out which constants a restore writes and tells the user what that changes.
 * CheckRestoreOptions comes first, since ChooseRestoredTable does not look at the edition; the
 * table it builds is what ListOptionsTakenBack is to compare with the device's own. Constants are
 * compared bit for bit, so a change from 0 to -0 counts as a difference.
 */
#include "vantrel-device/constants/restore_choice.h"

#include <stdio.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/basics/problem.h"
#include "vantrel-device/constants/table_compare.h"

namespace {

// The quantity a slot belongs to on this edition, or null.
const QuantityFacts *OwnerOnEdition(int32_t slot, double edition) {
    // A slot whose quantity this edition lacks gets no owner, so ListOptionsTakenBack counts it
    // among the other slots.
    for (const QuantityFacts &facts : QUANTITIES) {
        if ((facts.slopeSlot == slot || facts.offsetSlot == slot) && QuantityOnEdition(facts.quantity, edition))
            return &facts;
    }
    return nullptr;
}

bool QuantityDiffers(const QuantityFacts *facts, const ConstantsTable *a, const ConstantsTable *b) {
    const int32_t slots[] = {facts->slopeSlot, facts->offsetSlot};
    for (int32_t slot : slots) {
        // NO_SLOT is tested first because it must not be used as an index.
        if (slot != NO_SLOT && !SameBits(a->constants[slot], b->constants[slot]))
            return true;
    }
    return false;
}

}  // namespace

bool RestoresWholeTable(const RestoreChoice *choice) { return choice->optionCount == 0; }

int CheckRestoreOptions(const RestoreChoice *choice, double edition) {
    for (int32_t i = 0; i < choice->optionCount; i++) {
        // The first option the edition lacks ends the check, so at most one is reported.
        if (QuantityOnEdition(choice->options[i], edition))
            continue;
        return SayProblem("option %d (%s) is not on this device: a device of edition flag %.17g has no such option; "
                          "nothing written",
                          (int)choice->options[i], QuantityName(choice->options[i]), edition);
    }
    return 0;
}

void ChooseRestoredTable(const RestoreChoice *choice, const ConstantsTable *device, const ConstantsTable *file,
                         ConstantsTable *wanted) {
    if (RestoresWholeTable(choice)) {
        *wanted = *file;
        return;
    }
    *wanted = *device;
    // Lays the chosen slots over the device's table. One option with a slope and an offset takes 2
    // constants from the file and leaves the other 126 as the device has them. The slope slot is
    // copied without a test, so a chosen quantity must have one.
    for (int32_t i = 0; i < choice->optionCount; i++) {
        const QuantityFacts *facts = QuantityFactsOf(choice->options[i]);
        wanted->constants[facts->slopeSlot] = file->constants[facts->slopeSlot];
        if (facts->offsetSlot != NO_SLOT)
            wanted->constants[facts->offsetSlot] = file->constants[facts->offsetSlot];
    }
}

void ListOptionsTakenBack(const ConstantsTable *device, const ConstantsTable *wanted, double edition) {
    int32_t options = 0;
    for (const QuantityFacts &facts : QUANTITIES) {
        if (!QuantityOnEdition(facts.quantity, edition) || !QuantityDiffers(&facts, device, wanted))
            continue;
        if (options++ == 0)
            printf("It would take back these options:\n");
        printf("  %d - %s\n", (int)facts.quantity, facts.name);
    }
    int32_t others = 0;
    for (int32_t slot = 0; slot < CAL_CONSTANT_COUNT; slot++) {
        if (OwnerOnEdition(slot, edition) == nullptr && !SameBits(device->constants[slot], wanted->constants[slot]))
            others++;
    }
    // A quantity counts once, however many of its slots differ. If one quantity's slope and offset
    // and one unowned slot differ, options is 1 and others is 1, and the last line reads "and 1
    // other slot".
    const char *slots = others == 1 ? "slot" : "slots";
    if (options > 0 && others > 0)
        printf("  and %d other %s\n", (int)others, slots);
    else if (others > 0)
        printf("It would take back no option, only %d other %s\n", (int)others, slots);
}
