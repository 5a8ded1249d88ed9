#ifndef VANTREL_DEVICE_CONSTANTS_SLOT_NAMES_H
#define VANTREL_DEVICE_CONSTANTS_SLOT_NAMES_H

#include <stdint.h>

// Which option's constant a slot holds, from the program's option table.
struct SlotOwner {
    int32_t option;    // 1 to 10
    const char *name;  // the option's name, as the menu prints it
    bool isSlope;      // slope, else offset
};

// Returns true with *owner filled when the program calibrates slot.
bool FindSlotOwner(int32_t slot, SlotOwner *owner);

// True when a device of this edition flag has the option (1 to 10): the
// Apex-only ranges only on a Vantrel Apex (IsApexEdition), as the
// calibration run offers them.
bool OptionOnEdition(int32_t option, double edition);

// "0V to +5V slope" for a named slot, "" for another.
void DescribeSlot(int32_t slot, char *text, int32_t size);

#endif
