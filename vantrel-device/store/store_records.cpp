#include "vantrel-device/store/store_records.h"

#include <stdio.h>
#include <string.h>

#include "vantrel-device/basics/calendar.h"
#include "vantrel-device/record/record_read.h"
#include "vantrel-device/reports/history_order.h"

namespace {

struct Loading {
    AssetRecords *records;
    VerificationRecord *one;  // LoadStoredRecord's
    int32_t found;
};

int Parse(int64_t id, const StoreValue *bytes, VerificationRecord *record, char problem[PROBLEM_TEXT_SIZE]) {
    char detail[PROBLEM_TEXT_SIZE];
    if (bytes->kind != STORE_BLOB || ParseRecord(bytes->bytes, bytes->length, record, detail) != 0)
        return Refuse(problem, "store record %lld: refused: %.4000s", (long long)id,
                      bytes->kind == STORE_BLOB ? detail : "its bytes are missing");
    return 0;
}

// id, bytes: the latest first.
int TakeRecord(void *context, const StoreValue *columns, int32_t count, char problem[PROBLEM_TEXT_SIZE]) {
    Loading *l = (Loading *)context;
    AssetRecords *a = l->records;
    if (count < 2 || a->count >= HISTORY_RECORD_LIMIT)
        return 0;
    int32_t at = a->count;
    if (Parse(columns[0].integer, &columns[1], &a->records[at], problem) != 0)
        return -1;
    a->ids[at] = columns[0].integer;
    snprintf(a->names[at], STORE_RECORD_NAME_SIZE, "store record %lld", (long long)columns[0].integer);
    InsertHistoryEntry(a->entries, at, HistoryEntry{&a->records[at], a->names[at]});
    a->count++;
    return 0;
}

int TakeCount(void *context, const StoreValue *columns, int32_t count, char *) {
    if (count >= 1 && columns[0].kind == STORE_INTEGER)
        *(int32_t *)context = (int32_t)columns[0].integer;
    return 0;
}

int TakeOne(void *context, const StoreValue *columns, int32_t count, char problem[PROBLEM_TEXT_SIZE]) {
    Loading *l = (Loading *)context;
    if (count < 2)
        return 0;
    l->found++;
    return Parse(columns[0].integer, &columns[1], l->one, problem);
}

}  // namespace

int LoadAssetRecords(Store *store, const char *asset, const char *lastDay, AssetRecords *records,
                     char problem[PROBLEM_TEXT_SIZE]) {
    records->count = 0;
    records->total = 0;
    // Before the day after lastDay: a UTC time text sorts as its time does.
    char before[DAY_TEXT_SIZE] = "A";  // after every digit: no bound
    if (lastDay != nullptr && FormatDay(DayNumber(lastDay) + 1, before) != 0)
        snprintf(before, sizeof before, "%s", "A");
    StoreValue values[3] = {StoreText(asset), StoreText(before), StoreInteger(HISTORY_RECORD_LIMIT)};
    if (StoreRun(store, "SELECT count(*) FROM vantrel_records WHERE asset = $1 AND started < $2", values, 2, TakeCount,
                 &records->total, problem) != 0)
        return -1;
    Loading loading = {records, nullptr, 0};
    return StoreRun(store,
                    "SELECT id, bytes FROM vantrel_records WHERE asset = $1 AND started < $2 "
                    "ORDER BY started DESC, id DESC LIMIT $3",
                    values, 3, TakeRecord, &loading, problem);
}

int LoadStoredRecord(Store *store, int64_t id, VerificationRecord *record, char problem[PROBLEM_TEXT_SIZE]) {
    Loading loading = {nullptr, record, 0};
    StoreValue value = StoreInteger(id);
    if (StoreRun(store, "SELECT id, bytes FROM vantrel_records WHERE id = $1", &value, 1, TakeOne, &loading, problem) !=
        0)
        return -1;
    if (loading.found == 0)
        return Refuse(problem, "the store holds no record %lld", (long long)id);
    return 0;
}
