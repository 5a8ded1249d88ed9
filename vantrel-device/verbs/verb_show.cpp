/*
 * Prints a constants table from one of two sources: a saved file when the command names one,
 * otherwise the connected device. Both branches fill the table of the same ConstantsFile, so one
 * PrintTable call serves either, and a failed load, connection or read returns before it.
 */
#include <stdio.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/constants/constants_store.h"
#include "vantrel-device/constants/table_compare.h"
#include "vantrel-device/device/device_link.h"
#include "vantrel-device/verbs/verbs.h"

int RunShow(const DeviceCommand *command) {
    static ConstantsFile file;
    if (command->file != nullptr) {
        if (LoadConstantsFile(command->file, &file) != 0)
            return DEVICE_EXIT_NOTHING_DONE;
        char shown[PROBLEM_PATH_LIMIT + 1];
        ShowPath(command->file, shown);
        printf("%s: the constants of a %s (edition flag %.17g), saved %s\n", shown, EditionName(file.edition),
               file.edition, file.saved);
    } else {
        DeviceLink link;
        if (ConnectDevice(command->connection, command->address, &link) != 0 || ReadDeviceTable(link.handle, &file.table) != 0)
            return DEVICE_EXIT_NOTHING_DONE;
        // The edition is the link's: this branch fills file.table and leaves file.edition and
        // file.saved unset.
        printf("The constants of the %s (edition flag %.17g) over %s\n", EditionName(link.edition), link.edition,
               ConnectionName(link.connection));
    }
    PrintTable(&file.table);
    return DEVICE_EXIT_DONE;
}
