// store import and store list.
#include <stdio.h>
#include <string.h>

#include "vantrel-device/basics/tool_files.h"
#include "vantrel-device/basics/tool_output.h"
#include "vantrel-device/record/record_read.h"
#include "vantrel-device/store/store_filing.h"
#include "vantrel-device/store/store_query.h"
#include "vantrel-device/verbs/store_reading.h"
#include "vantrel-device/verbs/verbs.h"

namespace {

// The byte beyond the limit leaves room for a length of RECORD_FILE_LIMIT + 1, which is how
// RunStoreImport can tell a file that is too large from one that just fits.
char g_text[RECORD_FILE_LIMIT + 1];

// The column widths repeat those of the heading in List, so the two formats must change together.
// An empty serial prints as "-" to keep its column visibly filled.
int PrintRecordRow(void *, const StoredRecordRow *row) {
    printf("%8lld  %-16s  %-12s  %-12s  %-8s  %-20s  %-16s  %s\n", (long long)row->id, row->asset,
           row->serial[0] != '\0' ? row->serial : "-", row->model, row->kind, row->started, row->verdict,
           row->checksum);
    return 0;
}

// Carries the filter into List and the number of rows back out to RunStoreList.
struct Listing {
    RecordFilter filter;
    int32_t rows;
};

int CountRow(void *context, const StoredRecordRow *row) {
    ((Listing *)context)->rows++;
    return PrintRecordRow(nullptr, row);
}

// The heading goes out before the query runs, so it also stands above an empty listing.
int List(Store *store, void *context, char problem[PROBLEM_TEXT_SIZE]) {
    Listing *l = (Listing *)context;
    printf("%8s  %-16s  %-12s  %-12s  %-8s  %-20s  %-16s  %s\n", "record", "asset", "serial", "model", "kind",
           "started", "verdict", "checksum");
    return ListStoredRecords(store, &l->filter, CountRow, l, problem);
}

}  // namespace

// Files each record file named: 0 when every one is in the store (filed
// now or before), 1 when the reader refused some (each named), 4 when the
// store failed (the files from that one on are not filed), 3 when the store
// cannot be reached at all.
int RunStoreImport(const DeviceCommand *command) {
    static Store store;
    if (OpenNamedStore(command->store.address, &store, STORE_TO_FILE) != 0)
        return DEVICE_EXIT_NOTHING_DONE;
    int32_t filed = 0, already = 0, refused = 0;
    int status = DEVICE_EXIT_DONE;
    for (int32_t i = 0; i < command->fileCount; i++) {
        const char *path = command->files[i];
        char shown[PROBLEM_PATH_LIMIT + 1];
        ShowPath(path, shown);
        char problem[PROBLEM_TEXT_SIZE];
        size_t length = 0;
        if (ReadToolFile(path, g_text, sizeof g_text, &length, problem) != 0) {
            RefuseToolFile(path, problem);
            refused++;
            continue;
        }
        if (length > RECORD_FILE_LIMIT) {
            RefuseToolFile(path, "larger than a record can be");
            refused++;
            continue;
        }
        Filing filing;
        if (FileRecordText(&store, g_text, length, &filing, problem) != 0) {
            // A refusal concerns this file alone, so the loop goes on to the next one. Another
            // failure is the store's and would meet the following files too, so the loop ends
            // there.
            if (filing.outcome == FILING_REFUSED) {
                RefuseToolFile(path, problem);
                refused++;
                continue;
            }
            SayProblem("%s: not filed: %s", shown, problem);
            // With 5 files and a failure at i = 1, 5 - 1 - 1 = 3 files are named as not filed;
            // after the last file there is nothing to add.
            if (i + 1 < command->fileCount)
                SayProblem("the %d record file%s after it not filed either", (int)(command->fileCount - i - 1),
                           command->fileCount - i - 1 == 1 ? "" : "s");
            status = DEVICE_EXIT_NOT_FILED;
            break;
        }
        if (filing.outcome == FILING_FILED)
            filed++;
        else
            already++;
        printf("%s  %s  record %lld, checksum %s\n", filing.outcome == FILING_FILED ? "filed  " : "already", shown,
               (long long)filing.id, filing.checksum);
    }
    // The break above arrives here as well, so the store is closed and the totals are printed
    // after a store failure too.
    CloseStore(&store);
    printf("%d filed, %d already in the store, %d refused\n", (int)filed, (int)already, (int)refused);
    // A store failure keeps its own exit code even when some files were refused before it.
    if (status == DEVICE_EXIT_DONE && refused > 0)
        status = DEVICE_EXIT_NOT_ALL_GOOD;
    if (OutputIsLost()) {
        ReportLostOutput("the records are filed all the same");
        // Lost output worsens a good result but leaves a worse one as it is.
        return status == DEVICE_EXIT_DONE ? DEVICE_EXIT_NOT_ALL_GOOD : status;
    }
    return status;
}

int RunStoreList(const DeviceCommand *command) {
    // The filter's fields are filled by position: asset, serial, due-by day. An option not given
    // stays null.
    Listing listing = {{command->store.asset, command->store.serial, command->store.dueBy}, 0};
    int read = ReadStore(command->store.address, List, &listing);
    if (read != DEVICE_EXIT_DONE)
        return read;
    printf("%d record%s\n", (int)listing.rows, listing.rows == 1 ? "" : "s");
    if (OutputIsLost()) {
        ReportLostOutput(nullptr);
        return DEVICE_EXIT_NOTHING_DONE;
    }
    return DEVICE_EXIT_DONE;
}
