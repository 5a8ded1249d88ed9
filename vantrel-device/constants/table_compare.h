#ifndef VANTREL_DEVICE_CONSTANTS_TABLE_COMPARE_H
#define VANTREL_DEVICE_CONSTANTS_TABLE_COMPARE_H

#include <stdint.h>

#include "vantrel-device/constants/constants_file.h"

// Constants are equal only bit for bit: 0 and -0 differ, and so would two
// NaNs of different payloads.
bool SameBits(double a, double b);
bool SameTable(const ConstantsTable *a, const ConstantsTable *b);

// "slot 16 (-5V to +5V slope)" for a slot a quantity's constant is in,
// "slot 37" for another: how a line names a slot.
enum { SLOT_LABEL_SIZE = 64 };
void SlotLabel(int32_t slot, char label[SLOT_LABEL_SIZE]);

// Prints "slot N (NAME): BEFORE-LABEL OLD, AFTER-LABEL NEW" (the name only
// for a slot an option calibrates) for each slot in which the tables
// differ; returns how many differ.
int32_t PrintDifferences(const ConstantsTable *before, const ConstantsTable *after, const char *beforeLabel,
                         const char *afterLabel);

// The named slots first, option by option, then all the others.
void PrintTable(const ConstantsTable *table);

#endif
