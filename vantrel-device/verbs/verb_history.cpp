#include <stdio.h>
#include <string.h>

#include "vantrel-device/basics/edition_name.h"
#include "vantrel-device/basics/interruption.h"
#include "vantrel-device/basics/tool_files.h"
#include "vantrel-device/basics/tool_output.h"
#include "vantrel-device/record/record_read.h"
#include "vantrel-device/reports/history.h"
#include "vantrel-device/reports/report_file.h"
#include "vantrel-device/verbs/verbs.h"

namespace {

enum { PAGE_LIMIT = 2 * 1024 * 1024 };

}  // namespace

int RunHistory(const DeviceCommand *command) {
    const ReportOptions *options = &command->report;
    static VerificationRecord records[HISTORY_RECORD_LIMIT];
    static HistoryEntry entries[HISTORY_RECORD_LIMIT];
    static History history;
    if (CatchInterrupts() != 0)
        return DEVICE_EXIT_NOTHING_DONE;
    // The table of verbs takes at most HISTORY_RECORD_LIMIT records.
    int32_t count = command->fileCount;
    for (int32_t i = 0; i < count; i++) {
        if (LoadRecord(command->files[i], &records[i]) != 0)
            return DEVICE_EXIT_NOTHING_DONE;
        static char shown[PROBLEM_PATH_LIMIT + 1], firstShown[PROBLEM_PATH_LIMIT + 1];
        ShowPath(command->files[i], shown);
        ShowPath(command->files[0], firstShown);
        if (strcmp(records[i].asset, records[0].asset) != 0) {
            SayProblem("refused: %s is of asset '%s', not '%s' as %s: history reads one asset's records", shown,
                       records[i].asset, records[0].asset, firstShown);
            return DEVICE_EXIT_NOTHING_DONE;
        }
        if (records[i].apex != records[0].apex) {
            SayProblem("refused: %s is of a %s, %s of a %s: one asset, two editions", shown,
                       EditionName(records[i].editionFlag), firstShown, EditionName(records[0].editionFlag));
            return DEVICE_EXIT_NOTHING_DONE;
        }
        // In date order; a record's own kind orders two of the same time.
        int32_t j = i;
        while (j > 0 && (strcmp(entries[j - 1].record->date, records[i].date) > 0 ||
                         (strcmp(entries[j - 1].record->date, records[i].date) == 0 &&
                          entries[j - 1].record->kind > records[i].kind))) {
            entries[j] = entries[j - 1];
            j--;
        }
        entries[j] = HistoryEntry{&records[i], command->files[i]};
    }
    // The page is written over no record, however either is named.
    static ToolFileUse uses[HISTORY_RECORD_LIMIT + 1];
    for (int32_t i = 0; i < count; i++)
        uses[i] = ToolFileUse{"the record", command->files[i], false};
    uses[count] = ToolFileUse{"--html", options->html, true};
    if (RefuseOneFileTwice("history", uses, count + 1, "nothing written") != 0)
        return DEVICE_EXIT_NOTHING_DONE;
    if (Interrupted())
        return SayInterrupted("nothing written");
    StudyHistory(entries, count, &history);
    if (options->html != nullptr) {
        static char page[PAGE_LIMIT];
        size_t length = 0;
        if (FormatHistoryPage(entries, count, &history, page, sizeof page, &length) != 0) {
            SayProblem("the history page does not fit in %d bytes; nothing written", (int)PAGE_LIMIT);
            return DEVICE_EXIT_NOTHING_DONE;
        }
        int written = WriteReportFile(options->html, page, length, command->force, "history");
        if (written == FILE_IO_ABANDONED)
            return SayInterrupted("nothing written");
        if (written == FILE_IO_NOT_DURABLE)
            return DEVICE_EXIT_NOT_ALL_GOOD;
        if (written != FILE_IO_OK)
            return DEVICE_EXIT_NOTHING_DONE;
    }
    PrintHistory(entries, count, &history);
    if (options->html != nullptr) {
        static char shown[PROBLEM_PATH_LIMIT + 1];
        ShowPath(options->html, shown);
        printf("\nWritten: %s\n", shown);
    }
    if (OutputIsLost()) {
        ReportLostOutput(options->html != nullptr ? "the page is written all the same" : nullptr);
        return options->html != nullptr ? DEVICE_EXIT_NOT_ALL_GOOD : DEVICE_EXIT_NOTHING_DONE;
    }
    return DEVICE_EXIT_DONE;
}
