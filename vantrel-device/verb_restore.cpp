/*
 * Replaces the constants in a device with those of a saved file, and judges the outcome by reading
 * the device again, not by the write's own result alone. RunRestore loads the file, connects,
 * refuses a file saved from the other kind of edition, reads the current table and lists what
 * differs. It then asks, saves the current table beside the file and only after that writes.
 * ReadBack turns the second read into the exit status.
 */
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "vantrel-device/constants_store.h"
#include "vantrel-device/device_access.h"
#include "vantrel-device/restore_question.h"
#include "vantrel-device/table_compare.h"
#include "vantrel-device/utc_time.h"
#include "vantrel-device/verbs.h"

namespace {

enum { BACKUP_PATH_SIZE = 4096, BACKUP_ATTEMPTS = 100 };

// Saves the table about to be replaced beside path, as
// PATH.replaced-YYYYMMDDTHHMMSSZ (with -2, -3, ... when that exists).
int SaveReplacedTable(const char *path, const ConstantsFile *replaced, char backup[BACKUP_PATH_SIZE]) {
    char stamp[UTC_TEXT_SIZE];
    if (FormatUtcStamp(time(nullptr), stamp) != 0) {
        fprintf(stderr, "vantrel-device: the clock gives no time to name the saved table with\n");
        return -1;
    }
    for (int attempt = 1; attempt <= BACKUP_ATTEMPTS; attempt++) {
        int length = attempt == 1 ? snprintf(backup, BACKUP_PATH_SIZE, "%s.replaced-%s", path, stamp)
                                  : snprintf(backup, BACKUP_PATH_SIZE, "%s.replaced-%s-%d", path, stamp, attempt);
        // snprintf returns the length the whole text needs, without its final null, so a length
        // equal to BACKUP_PATH_SIZE is already cut short: 4095 characters are the most that fit.
        if (length < 0 || length >= BACKUP_PATH_SIZE) {
            fprintf(stderr, "vantrel-device: %s: the path is too long to save the replaced table beside it\n", path);
            return -1;
        }
        int stored = StoreConstantsFile(backup, replaced, false);
        if (stored == FILE_IO_OK)
            return 0;
        // Only a taken name is worth another suffix; any other failure would meet the next name
        // too, or hide the cause.
        if (stored != FILE_IO_EXISTS)
            return -1;
    }
    fprintf(stderr, "vantrel-device: no free name to save the replaced table beside %s\n", path);
    return -1;
}

// After a write, what the device holds decides the outcome.
int ReadBack(DeviceHandle handle, const ConstantsTable *wanted, const ConstantsTable *old, bool writeFailed) {
    static ConstantsTable held;
    if (ReadDeviceTable(handle, &held) != 0) {
        fprintf(stderr, "vantrel-device: the constants could not be read back: what the device holds is not known\n");
        return DEVICE_EXIT_FAILED;
    }
    // Even a full match exits as failed when the write reported an error, so a script never takes
    // a failed write for a plain success.
    if (SameTable(&held, wanted)) {
        if (writeFailed) {
            printf("The read-back shows the new constants in the device, bit for bit, although the write failed\n");
            return DEVICE_EXIT_FAILED;
        }
        printf("The device holds the %d constants of the file, bit for bit\n", (int)CAL_CONSTANT_COUNT);
        return DEVICE_EXIT_DONE;
    }
    if (SameTable(&held, old)) {
        printf("The read-back shows the old constants in the device: nothing was changed\n");
        return DEVICE_EXIT_FAILED;
    }
    printf("The read-back differs from the file:\n");
    PrintDifferences(&held, wanted, "device", "file");
    return DEVICE_EXIT_FAILED;
}

}  // namespace

int RunRestore(const DeviceCommand *command) {
    static ConstantsFile file;
    static ConstantsFile replaced;
    DeviceLink link;
    if (LoadConstantsFile(command->file, &file) != 0)
        return DEVICE_EXIT_FAILED;
    if (ConnectDevice(command, &link) != 0)
        return DEVICE_EXIT_FAILED;
    // Only the kind has to agree: two edition values that differ but give the same answer here
    // pass.
    if (IsApexEdition(link.edition) != IsApexEdition(file.edition)) {
        fprintf(stderr, "vantrel-device: %s: refused: it was saved from a %s, the device is a %s\n", command->file,
                EditionName(file.edition), EditionName(link.edition));
        return DEVICE_EXIT_FAILED;
    }
    // This one read serves three ends: the differences shown, the backup, and the old table that
    // ReadBack compares with.
    if (ReadDeviceTable(link.handle, &replaced.table) != 0)
        return DEVICE_EXIT_FAILED;
    replaced.edition = link.edition;

    int32_t changing = PrintDifferences(&replaced.table, &file.table, "device", "file");
    if (changing == 0) {
        printf("The device already holds the %d constants of %s; nothing written\n", (int)CAL_CONSTANT_COUNT,
               command->file);
        return DEVICE_EXIT_DONE;
    }
    printf("%d of the %d constants would change\n", (int)changing, (int)CAL_CONSTANT_COUNT);
    if (!command->yes && !AskToWrite()) {
        printf("Nothing written\n");
        return DEVICE_EXIT_FAILED;
    }

    char backup[BACKUP_PATH_SIZE];
    // The write waits for the backup, so a failure here leaves the device as it was.
    if (StampConstantsFile(&replaced) != 0 || SaveReplacedTable(command->file, &replaced, backup) != 0) {
        fprintf(stderr, "vantrel-device: nothing written: the table to be replaced could not be saved\n");
        return DEVICE_EXIT_FAILED;
    }
    printf("Saved the constants being replaced in %s\n", backup);
    // The failure is kept and not returned at once, because a failed write may still have changed
    // constants; only a read can tell.
    bool writeFailed = WriteDeviceTable(link.handle, &file.table) != 0;
    return ReadBack(link.handle, &file.table, &replaced.table, writeFailed);
}
