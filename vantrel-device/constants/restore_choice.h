#ifndef VANTREL_DEVICE_CONSTANTS_RESTORE_CHOICE_H
#define VANTREL_DEVICE_CONSTANTS_RESTORE_CHOICE_H

#include <stdint.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/constants/constants_file.h"

// Which constants a restore puts back: the whole file, or with --option
// only the slots of those options' quantities, the device's own everywhere
// else.
struct RestoreChoice {
    const Quantity *options;  // the quantities whose slots alone are restored, each once
    int32_t optionCount;     // 0: the whole table
};

bool RestoresWholeTable(const RestoreChoice *choice);

// Returns 0 when the device's edition has every option asked for; else -1
// after saying on standard error which it has not.
int CheckRestoreOptions(const RestoreChoice *choice, double edition);

// The table the device is to hold after the restore.
void ChooseRestoredTable(const RestoreChoice *choice, const ConstantsTable *device, const ConstantsTable *file,
                         ConstantsTable *wanted);

// Lists, by number and name, the options whose slots differ between the
// two tables, and how many other slots do; prints nothing when none does.
void ListOptionsTakenBack(const ConstantsTable *device, const ConstantsTable *wanted, double edition);

#endif
