/*
 * Saves the constants held by the connected device in a file. The table and the link's edition are
 * gathered into one ConstantsFile, which is stamped and then stored; a step that fails before the
 * store ends the verb with nothing done. From there the store's result chooses the exit code.
 */
#include <stdio.h>

#include "vantrel-device/basics/problem.h"

#include "device_facts/device_facts.h"
#include "vantrel-device/basics/tool_output.h"
#include "vantrel-device/constants/constants_store.h"
#include "vantrel-device/device/device_link.h"
#include "vantrel-device/verbs/verbs.h"

int RunSave(const DeviceCommand *command) {
    DeviceLink link;
    static ConstantsFile file;
    if (ConnectDevice(command->connection, command->address, &link) != 0 || ReadDeviceTable(link.handle, &file.table) != 0)
        return DEVICE_EXIT_NOTHING_DONE;
    // Must come before the store: ReadDeviceTable is handed just file.table, so the edition has to
    // be copied from the link.
    file.edition = link.edition;
    if (StampConstantsFile(&file) != 0)
        return DEVICE_EXIT_NOTHING_DONE;
    int stored = StoreConstantsFile(command->file, &file, command->force);
    char shown[PROBLEM_PATH_LIMIT + 1];
    ShowPath(command->file, shown);
    if (stored == FILE_IO_EXISTS) {
        fprintf(stderr, "vantrel-device: %s exists; nothing saved (save --force %s replaces it)\n", shown, shown);
        return DEVICE_EXIT_NOTHING_DONE;
    }
    // In place, but a crash may still undo it: saved, not surely.
    if (stored == FILE_IO_NOT_DURABLE)
        return DEVICE_EXIT_NOT_ALL_GOOD;
    if (stored != FILE_IO_OK)
        return DEVICE_EXIT_NOTHING_DONE;
    printf("Saved the %d constants of the %s in %s\n", (int)CAL_CONSTANT_COUNT, EditionName(link.edition), shown);
    if (OutputIsLost()) {
        ReportLostOutput("the constants are saved all the same");
        return DEVICE_EXIT_NOT_ALL_GOOD;
    }
    return DEVICE_EXIT_DONE;
}
