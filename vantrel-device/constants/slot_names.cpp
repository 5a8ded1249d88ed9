/*
 * Links a table slot to the option that calibrates it, by searching the option table in option
 * order for an entry whose slope or offset slot matches; the first match wins. DescribeSlot builds
 * its text on that search, while OptionOnEdition looks at a single entry.
 */
#include "vantrel-device/constants/slot_names.h"

#include <stdio.h>

#include "calibration/cal_option.h"

bool FindSlotOwner(int32_t slot, SlotOwner *owner) {
    for (int32_t option = CAL_OPTION_PM_5V; option <= CAL_OPTION_TEMPERATURE; option++) {
        const CalOptionEntry *entry = CalOptionEntryFor(option);
        if (entry == nullptr || (entry->slopeSlot != slot && entry->offsetSlot != slot))
            continue;
        owner->option = option;
        owner->name = entry->name;
        // When this is false the offset slot must have matched, since the test above let the entry
        // through.
        owner->isSlope = entry->slopeSlot == slot;
        return true;
    }
    return false;
}

bool OptionOnEdition(int32_t option, double edition) {
    const CalOptionEntry *entry = CalOptionEntryFor(option);
    return entry != nullptr && (entry->apexOnly == 0 || IsApexEdition(edition));
}

void DescribeSlot(int32_t slot, char *text, int32_t size) {
    SlotOwner owner;
    if (FindSlotOwner(slot, &owner))
        snprintf(text, (size_t)size, "%s %s", owner.name, owner.isSlope ? "slope" : "offset");
    else
        snprintf(text, (size_t)size, "%s", "");
}
