#include <math.h>
#include <stdio.h>
#include <string.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/basics/interruption.h"
#include "vantrel-device/basics/replaced_copy.h"
#include "vantrel-device/basics/tool_output.h"
#include "vantrel-device/constants/constant_bounds.h"
#include "vantrel-device/constants/constants_store.h"
#include "vantrel-device/constants/restore_choice.h"
#include "vantrel-device/constants/restore_question.h"
#include "vantrel-device/constants/table_compare.h"
#include "vantrel-device/device/device_link.h"
#include "vantrel-device/verbs/verbs.h"

namespace {

int StoreReplacedTable(const char *copy, void *replaced) {
    return StoreConstantsFile(copy, static_cast<const ConstantsFile *>(replaced), false);
}

// A table with a constant that is not finite cannot be saved in any file:
// lists those slots and returns how many there are.
int32_t ListNonFinite(const ConstantsTable *table, bool print) {
    int32_t count = 0;
    for (int32_t slot = 0; slot < CAL_CONSTANT_COUNT; slot++) {
        double value = table->constants[slot];
        if (isfinite(value))
            continue;
        count++;
        if (!print)
            continue;
        char label[SLOT_LABEL_SIZE];
        SlotLabel(slot, label);
        printf("%s: device %.17g\n", label, value);
    }
    return count;
}

// What a restore wants the device to hold, for the read-back to judge.
struct RestoreAim {
    const ConstantsTable *wanted;  // the file's table, or with --option the device's with those options' slots
    const ConstantsTable *old;     // what the device held before the write
    bool whole;                    // the whole file, not some options
};

// After a write, what the device holds decides the outcome, whatever the
// write answered: another program may have written it meanwhile. *held
// says it in words, for when the output is lost. Nothing done is only the
// device known to hold its old table; a table read back that is neither,
// or none, is work done whose result is not good.
int ReadBack(DeviceHandle handle, const RestoreAim *aim, bool writeFailed, const char **held) {
    static ConstantsTable read;
    if (ReadDeviceTable(handle, &read) != 0) {
        SayProblem("the constants could not be read back: what the device holds is not known");
        *held = "what the device holds is not known";
        return DEVICE_EXIT_NOT_ALL_GOOD;
    }
    if (SameTable(&read, aim->wanted)) {
        *held = aim->whole ? "the device holds the constants of the file"
                           : "the device holds the chosen options' constants of the file and its others as they were";
        if (writeFailed) {
            printf("The read-back shows the new constants in the device, bit for bit, although the write failed\n");
            return DEVICE_EXIT_NOT_ALL_GOOD;
        }
        if (aim->whole)
            printf("The device holds the %d constants of the file, bit for bit\n", (int)CAL_CONSTANT_COUNT);
        else
            printf("The device holds the chosen options' constants of the file, bit for bit, and its other "
                   "constants as they were\n");
        return DEVICE_EXIT_DONE;
    }
    if (SameTable(&read, aim->old)) {
        *held = "the device still holds its old constants";
        if (writeFailed)
            printf("The read-back shows the old constants in the device: nothing was changed\n");
        else
            printf("The write was answered as done, but the read-back shows the old constants in the device: "
                   "nothing was changed\n");
        return DEVICE_EXIT_NOTHING_DONE;
    }
    const char *cause = writeFailed ? "another program changed the device meanwhile"
                                    : "another program changed the device meanwhile, or the device did not keep "
                                      "what was written";
    const char *wanted = aim->whole ? "those of the file" : "those wanted";
    static char said[200];
    snprintf(said, sizeof said, "%s: it holds neither its old constants nor %s", cause, wanted);
    *held = said;
    printf("The read-back shows neither the old constants nor %s: %s\n", wanted, cause);
    PrintDifferences(&read, aim->wanted, "device", aim->whole ? "file" : "wanted");
    return DEVICE_EXIT_NOT_ALL_GOOD;
}

// The restore up to its end; *wrote once the table's write has begun.
int RestoreTable(const DeviceCommand *command, bool *wrote) {
    static ConstantsFile file;
    static ConstantsFile replaced;
    DeviceLink link;
    if (LoadConstantsFile(command->file, &file) != 0)
        return DEVICE_EXIT_NOTHING_DONE;
    if (ConnectDevice(command->connection, command->address, &link) != 0)
        return DEVICE_EXIT_NOTHING_DONE;
    static char shown[PROBLEM_PATH_LIMIT + 1];
    ShowPath(command->file, shown);
    if (IsApexEdition(link.edition) != IsApexEdition(file.edition)) {
        SayProblem("%s: refused: it was saved from a %s, the device is a %s", shown, EditionName(file.edition),
                   EditionName(link.edition));
        return DEVICE_EXIT_NOTHING_DONE;
    }
    const RestoreChoice choice = {command->restoreOptions, command->restoreOptionCount};
    if (CheckRestoreOptions(&choice, link.edition) != 0)
        return DEVICE_EXIT_NOTHING_DONE;
    if (ReadDeviceTable(link.handle, &replaced.table) != 0)
        return DEVICE_EXIT_NOTHING_DONE;
    replaced.edition = link.edition;
    static ConstantsTable wanted;
    ChooseRestoredTable(&choice, &replaced.table, &file.table, &wanted);
    bool whole = RestoresWholeTable(&choice);
    // The slots a partial restore leaves go back to the device as they are:
    // never a constant that is not a finite number.
    if (!whole && ListNonFinite(&wanted, false) > 0) {
        ListNonFinite(&wanted, true);
        SayProblem("nothing written: the device holds constants that are not finite numbers outside the chosen "
                   "options, which no write may carry: restore their options too, or the whole table");
        return DEVICE_EXIT_NOTHING_DONE;
    }

    int32_t changing = PrintDifferences(&replaced.table, &wanted, "device", "file");
    if (changing == 0) {
        if (whole)
            printf("The device already holds the %d constants of %s; nothing written\n", (int)CAL_CONSTANT_COUNT, shown);
        else
            printf("The device already holds the chosen options' constants of %s; nothing written\n", shown);
        return DEVICE_EXIT_DONE;
    }
    printf("%d of the %d constants would change\n", (int)changing, (int)CAL_CONSTANT_COUNT);
    ListOptionsTakenBack(&replaced.table, &wanted, link.edition);
    // Such a device is the one that most needs its table put back, so the
    // missing backup must not stop the restore; the user is told first.
    bool unsaveable = ListNonFinite(&replaced.table, false) > 0;
    if (unsaveable) {
        printf("The device holds constants that are not finite numbers, which no file can keep: the table being "
               "replaced is not saved\n");
        ListNonFinite(&replaced.table, true);
    }
    // A constant no calibration gives comes from a damaged or hand-made
    // table or a slip: only a person's y writes it, never --yes.
    int32_t beyond = ListBeyondCalibration(&replaced.table, &wanted, link.edition, false);
    if (beyond > 0) {
        printf("%s beyond what any calibration gives:\n", beyond == 1 ? "This constant is" : "These constants are");
        ListBeyondCalibration(&replaced.table, &wanted, link.edition, true);
        if (command->yes) {
            SayProblem("nothing written: --yes writes no constant beyond what any calibration gives; restore "
                       "without --yes to be asked, or restore the other options alone with --option");
            return DEVICE_EXIT_NOTHING_DONE;
        }
    }
    if (!command->yes) {
        if (!AskToWrite(beyond)) {
            if (Interrupted())
                return DEVICE_EXIT_NOTHING_DONE;  // the interrupt's line says it
            printf("Nothing written\n");
            return DEVICE_EXIT_NOTHING_DONE;
        }
        // A "y" to changes and a question that never reached the screen is
        // no consent.
        if (OutputIsLost()) {
            ReportLostOutput("nothing written: the changes and the question could not be shown");
            return DEVICE_EXIT_NOTHING_DONE;
        }
    }

    char backup[REPLACED_COPY_PATH_SIZE] = "";
    if (!unsaveable) {
        if (StampConstantsFile(&replaced) != 0) {
            SayProblem("nothing written: the table to be replaced could not be saved");
            return DEVICE_EXIT_NOTHING_DONE;
        }
        char naming[PROBLEM_TEXT_SIZE];
        int saved = KeepReplaced(command->file, "the replaced table", StoreReplacedTable, &replaced, backup, naming);
        if (saved == FILE_IO_ABANDONED)
            return DEVICE_EXIT_NOTHING_DONE;  // interrupted: no copy, and the interrupt's line says it
        if (naming[0] != '\0')
            SayProblem("%s", naming);
        static char shownBackup[PROBLEM_PATH_LIMIT + 1];
        ShowPath(backup, shownBackup);
        if (saved == FILE_IO_NOT_DURABLE) {
            SayProblem("nothing written: the saved copy of the table to be replaced, %s, is not "
                            "known to be on the disk",
                    shownBackup);
            return DEVICE_EXIT_NOTHING_DONE;
        }
        if (saved != FILE_IO_OK) {
            SayProblem("nothing written: the table to be replaced could not be saved");
            return DEVICE_EXIT_NOTHING_DONE;
        }
        printf("Saved the constants being replaced in %s\n", shownBackup);
    }
    // The write is one driver call carrying the whole table: a transfer
    // cut short by a signal could leave the device's memory half written,
    // and ending the process there would leave nobody to read back what it
    // holds. So from here to the read-back's end an interrupt, a second one
    // too, is only noted; one that came before stops it, nothing written.
    HoldInterrupts();
    if (Interrupted()) {
        ReleaseInterrupts();
        return DEVICE_EXIT_NOTHING_DONE;
    }
    *wrote = true;
    bool writeFailed = WriteDeviceTable(link.handle, &wanted) != 0;
    const char *held = "";
    const RestoreAim aim = {&wanted, &replaced.table, whole};
    int status = ReadBack(link.handle, &aim, writeFailed, &held);
    ReleaseInterrupts();
    // Too late to stop: the verb ends as it would have, its read-back said.
    if (Interrupted())
        SayProblem("interrupted during the write: the write and its read-back were finished first (the lines above "
                   "say what the device holds)");
    if (OutputIsLost()) {
        // The caller saw none of this, yet the device may have changed.
        static char consequence[PROBLEM_PATH_LIMIT + 400];
        char shownBackup[PROBLEM_PATH_LIMIT + 1];
        ShowPath(backup, shownBackup);
        if (backup[0] != '\0')
            snprintf(consequence, sizeof consequence, "%.300s; the table it held before this restore is saved in %s", held,
                     shownBackup);
        else
            snprintf(consequence, sizeof consequence, "%s", held);
        ReportLostOutput(consequence);
        return status == DEVICE_EXIT_NOTHING_DONE ? status : DEVICE_EXIT_NOT_ALL_GOOD;
    }
    return status;
}

}  // namespace

int RunRestore(const DeviceCommand *command) {
    if (CatchInterrupts() != 0)
        return DEVICE_EXIT_NOTHING_DONE;
    bool wrote = false;
    int status = RestoreTable(command, &wrote);
    // Before the write an interrupt ends it, whatever step it cut short.
    if (!wrote && Interrupted())
        return SayInterrupted("nothing written");
    return status;
}
