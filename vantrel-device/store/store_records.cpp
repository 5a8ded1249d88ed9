#include "vantrel-device/store/store_records.h"

#include <stdio.h>
#include <string.h>

#include "vantrel-device/basics/calendar.h"
#include "vantrel-device/record/record_read.h"
#include "vantrel-device/reports/history_order.h"

namespace {

struct Loading {
    VerificationRecord *one;
    int32_t found;
};

int Parse(int64_t id, const StoreValue *bytes, VerificationRecord *record, char problem[PROBLEM_TEXT_SIZE]) {
    char detail[PROBLEM_TEXT_SIZE];
    if (bytes->kind != STORE_BLOB || ParseRecord(bytes->bytes, bytes->length, record, detail) != 0)
        return Refuse(problem, "store record %lld: refused: %.4000s", (long long)id,
                      bytes->kind == STORE_BLOB ? detail : "its bytes are missing");
    return 0;
}

// id, checksum, the count of all: the latest first.
int TakeId(void *context, const StoreValue *columns, int32_t count, char *) {
    AssetRecords *a = (AssetRecords *)context;
    if (count < 3 || a->count >= HISTORY_RECORD_LIMIT)
        return 0;
    a->total = (int32_t)columns[2].integer;
    a->ids[a->count] = columns[0].integer;
    snprintf(a->checksums[a->count], sizeof a->checksums[a->count], "%s",
             columns[1].kind == STORE_TEXT ? columns[1].bytes : "");
    a->count++;
    return 0;
}

int TakeOne(void *context, const StoreValue *columns, int32_t count, char problem[PROBLEM_TEXT_SIZE]) {
    Loading *l = (Loading *)context;
    if (count < 2)
        return 0;
    l->found++;
    return Parse(columns[0].integer, &columns[1], l->one, problem);
}

// The record at of a, from known or the earlier loading when either holds
// it (the same id and checksum: a record once filed never changes), else
// read from its bytes.
int FillRecord(Store *store, AssetRecords *a, int32_t at, const KnownRecord *known, const AssetRecords *earlier,
               char problem[PROBLEM_TEXT_SIZE]) {
    int64_t id = a->ids[at];
    if (known != nullptr && known->id == id) {
        a->records[at] = *known->record;
        return 0;
    }
    for (int32_t j = 0; earlier != nullptr && j < earlier->count; j++) {
        if (earlier->ids[j] == id && strcmp(earlier->checksums[j], a->checksums[at]) == 0) {
            a->records[at] = earlier->records[j];
            return 0;
        }
    }
    return LoadStoredRecord(store, id, &a->records[at], problem);
}

}  // namespace

int LoadAssetRecords(Store *store, const char *asset, const char *lastDay, AssetRecords *records,
                     char problem[PROBLEM_TEXT_SIZE], const KnownRecord *known, const AssetRecords *earlier) {
    records->count = 0;
    records->total = 0;
    // Before the day after lastDay: a UTC time text sorts as its time does.
    char before[DAY_TEXT_SIZE] = "A";  // after every digit: no bound
    if (lastDay != nullptr && FormatDay(DayNumber(lastDay) + 1, before) != 0)
        snprintf(before, sizeof before, "%s", "A");
    StoreValue values[3] = {StoreText(asset), StoreText(before), StoreInteger(HISTORY_RECORD_LIMIT)};
    // The count of them all beside each row: the window is counted before
    // the limit.
    if (StoreRun(store,
                 "SELECT id, checksum, count(*) OVER () FROM vantrel_records WHERE asset = $1 AND started < $2 "
                 "ORDER BY started DESC, id DESC LIMIT $3",
                 values, 3, TakeId, records, problem) != 0)
        return -1;
    for (int32_t at = 0; at < records->count; at++) {
        if (FillRecord(store, records, at, known, earlier, problem) != 0)
            return -1;
        snprintf(records->names[at], STORE_RECORD_NAME_SIZE, "store record %lld", (long long)records->ids[at]);
        InsertHistoryEntry(records->entries, at, HistoryEntry{&records->records[at], records->names[at]});
    }
    return 0;
}

int LoadStoredRecord(Store *store, int64_t id, VerificationRecord *record, char problem[PROBLEM_TEXT_SIZE]) {
    Loading loading = {record, 0};
    StoreValue value = StoreInteger(id);
    if (StoreRun(store, "SELECT id, bytes FROM vantrel_records WHERE id = $1", &value, 1, TakeOne, &loading, problem) !=
        0)
        return -1;
    if (loading.found == 0)
        return Refuse(problem, "the store holds no record %lld", (long long)id);
    return 0;
}
