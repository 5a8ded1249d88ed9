/*
 * Gathers one asset's verification records from named files or from the store, refuses a mix of
 * editions, and prints their history, with an HTML page on request. Both sources end as an array
 * of HistoryEntry, which the study, the page and the printed text all read. The records stay in
 * static storage because the entries are used long after loading. The page is written before
 * PrintHistory runs, so a failed write is not preceded by a printed history.
 */
#include <stdio.h>
#include <string.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/basics/interruption.h"
#include "vantrel-device/basics/tool_files.h"
#include "vantrel-device/basics/tool_output.h"
#include "vantrel-device/record/record_read.h"
#include "vantrel-device/reports/history.h"
#include "vantrel-device/reports/history_order.h"
#include "vantrel-device/reports/report_file.h"
#include "vantrel-device/store/store_records.h"
#include "vantrel-device/verbs/store_reading.h"
#include "vantrel-device/verbs/verbs.h"

namespace {

enum { PAGE_LIMIT = 2 * 1024 * 1024 };

// The records named, in history's order: 0, or -1 after saying why not.
int LoadFileRecords(const DeviceCommand *command, HistoryEntry *entries) {
    // Static, because the entries keep pointers to these records after the function has returned.
    static VerificationRecord records[HISTORY_RECORD_LIMIT];
    // The table of verbs takes at most HISTORY_RECORD_LIMIT records.
    int32_t count = command->fileCount;
    for (int32_t i = 0; i < count; i++) {
        if (LoadRecord(command->files[i], &records[i]) != 0)
            return -1;
        static char shown[PROBLEM_PATH_LIMIT + 1], firstShown[PROBLEM_PATH_LIMIT + 1];
        ShowPath(command->files[i], shown);
        ShowPath(command->files[0], firstShown);
        // Each record is compared with the first one named, which by then is loaded; the first is
        // compared with itself and passes.
        if (strcmp(records[i].asset, records[0].asset) != 0) {
            SayProblem("refused: %s is of asset '%s', not '%s' as %s: history reads one asset's records", shown,
                       records[i].asset, records[0].asset, firstShown);
            return -1;
        }
        if (records[i].apex != records[0].apex) {
            SayProblem("refused: %s is of a %s, %s of a %s: one asset, two editions", shown,
                       EditionName(records[i].editionFlag), firstShown, EditionName(records[0].editionFlag));
            return -1;
        }
        // Only entries is put in history's order, with i entries already placed. The records keep
        // the order of the command line, so records[0] stays the first one named.
        InsertHistoryEntry(entries, i, HistoryEntry{&records[i], command->files[i]});
    }
    return 0;
}

// Filled inside the read transaction and used after the store is closed. RunHistory's entries
// point into it, so a second load would change them.
AssetRecords g_stored;

int LoadStored(Store *store, void *asset, char problem[PROBLEM_TEXT_SIZE]) {
    return LoadAssetRecords(store, (const char *)asset, nullptr, &g_stored, problem);
}

// history --asset: the asset's latest records from the store, checked as
// the files are: 0, or -1 after saying why not.
int LoadStoreRecords(const DeviceCommand *command, const HistoryEntry **entries, int32_t *count) {
    AssetRecords *stored = &g_stored;
    // The context pointer is not const, so the cast drops const from the asset's name; LoadStored
    // puts it back.
    if (ReadStore(command->store.address, LoadStored, (void *)command->store.asset) != DEVICE_EXIT_DONE)
        return -1;
    char quoted[QUOTED_VALUE_ROOM + 1];
    if (stored->count == 0)
        return SayProblem("the store holds no record of asset '%s'", QuoteValue(command->store.asset, quoted));
    // An empty result was refused above, so there is a first entry to compare the others with.
    const HistoryEntry *first = &stored->entries[0];
    for (int32_t i = 1; i < stored->count; i++) {
        if (stored->entries[i].record->apex != first->record->apex)
            return SayProblem("refused: %s is of a %s, %s of a %s: one asset, two editions", stored->entries[i].path,
                              EditionName(stored->entries[i].record->editionFlag), first->path,
                              EditionName(first->record->editionFlag));
    }
    // The count loaded can be smaller than the total held; this line keeps the history from
    // passing for the complete one.
    if (stored->count < stored->total)
        printf("The latest %d of the asset's %d records in the store:\n", (int)stored->count, (int)stored->total);
    *entries = stored->entries;
    *count = stored->count;
    return 0;
}

}  // namespace

int RunHistory(const DeviceCommand *command) {
    const ReportOptions *options = &command->report;
    static HistoryEntry fileEntries[HISTORY_RECORD_LIMIT];
    static History history;
    if (CatchInterrupts() != 0)
        return DEVICE_EXIT_NOTHING_DONE;
    // Starts at the array for files; LoadStoreRecords turns both entries and count to the stored
    // records instead.
    const HistoryEntry *entries = fileEntries;
    int32_t count = command->fileCount;
    if (command->store.asset != nullptr ? LoadStoreRecords(command, &entries, &count) != 0
                                        : LoadFileRecords(command, fileEntries) != 0)
        return DEVICE_EXIT_NOTHING_DONE;
    // The page is written over no record, however either is named.
    static ToolFileUse uses[HISTORY_RECORD_LIMIT + 1];
    int32_t files = command->fileCount;
    for (int32_t i = 0; i < files; i++)
        uses[i] = ToolFileUse{"the record", command->files[i], false};
    // The page takes the place after the records: with 3 files, uses[0] to uses[2] are the
    // records, uses[3] is the page, and 4 uses are checked. Hence the one extra element in the
    // array.
    uses[files] = ToolFileUse{"--html", options->html, true};
    if (RefuseOneFileTwice("history", uses, files + 1, "nothing written") != 0)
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
        // The page is in place but a crash may still undo it, so the verb ends here without
        // printing the history.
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
    // With a page on disk the lost text is only part of the result; without one it was the whole
    // result, and nothing was done.
    if (OutputIsLost()) {
        ReportLostOutput(options->html != nullptr ? "the page is written all the same" : nullptr);
        return options->html != nullptr ? DEVICE_EXIT_NOT_ALL_GOOD : DEVICE_EXIT_NOTHING_DONE;
    }
    return DEVICE_EXIT_DONE;
}
