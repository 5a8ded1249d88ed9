/*
 * Compares a saved constants file with the table of the connected device, prints the differences
 * and tells equal from differing by the exit status. The file is loaded first, so one that cannot
 * be read ends the verb before the device is opened.
 */
#include <stdio.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/constants/constants_store.h"
#include "vantrel-device/constants/table_compare.h"
#include "vantrel-device/device/device_link.h"
#include "vantrel-device/verbs/verbs.h"

int RunCompare(const DeviceCommand *command) {
    static ConstantsFile file;
    static ConstantsTable device;
    DeviceLink link;
    if (LoadConstantsFile(command->file, &file) != 0)
        return DEVICE_EXIT_NOTHING_DONE;
    if (ConnectDevice(command->connection, command->address, &link) != 0 || ReadDeviceTable(link.handle, &device) != 0)
        return DEVICE_EXIT_NOTHING_DONE;
    char shown[PROBLEM_PATH_LIMIT + 1];
    ShowPath(command->file, shown);
    // Different editions are only remarked on; the comparison goes on and its count alone decides
    // the status.
    if (IsApexEdition(link.edition) != IsApexEdition(file.edition))
        printf("The device is a %s, %s was saved from a %s\n", EditionName(link.edition), shown,
               EditionName(file.edition));
    int32_t differing = PrintDifferences(&device, &file.table, "device", "file");
    if (differing == 0) {
        printf("The device holds the %d constants of %s, bit for bit\n", (int)CAL_CONSTANT_COUNT, shown);
        return DEVICE_EXIT_DONE;
    }
    printf("%d of the %d constants differ\n", (int)differing, (int)CAL_CONSTANT_COUNT);
    return DEVICE_EXIT_NOT_ALL_GOOD;
}
