/*
 * Answers questions about the stored records and due dates with SELECT statements alone. For the
 * two listings, StoreRun passes each row to TakeRecordRow or TakeDueRow, which copies it into a
 * structure and hands that to the caller's function through a Listing. FindCertificateRecords
 * instead picks one as left record and the as found that belongs to it. No function here begins a
 * transaction, so a caller that needs several answers from one state of the store must hold one.
 */
#include "vantrel-device/store/store_query.h"

#include <stdio.h>
#include <string.h>

namespace {

// A null column becomes an empty text, and a text too long for the buffer is cut to fit. The size
// must be at least 1.
void Copy(const StoreValue *v, char *text, size_t size) {
    if (v->kind == STORE_TEXT)
        snprintf(text, size, "%.*s", (int)v->length, v->bytes);
    else
        text[0] = '\0';
}

// One of the two functions is set and the other null; it must be the one that the row function
// given to StoreRun calls.
struct Listing {
    RecordRowFunction recordFunction;
    DueRowFunction dueFunction;
    void *context;
};

// Columns are read by position, so their order here must follow the SELECT in ListStoredRecords.
int TakeRecordRow(void *context, const StoreValue *c, int32_t count, char problem[PROBLEM_TEXT_SIZE]) {
    Listing *l = (Listing *)context;
    if (count < 9)
        return 0;
    // One row serves every call and is overwritten by the next, so the caller's function must copy
    // what it wants to keep.
    static StoredRecordRow row;
    row.id = c[0].integer;
    Copy(&c[1], row.asset, sizeof row.asset);
    Copy(&c[2], row.serial, sizeof row.serial);
    Copy(&c[3], row.model, sizeof row.model);
    Copy(&c[4], row.kind, sizeof row.kind);
    Copy(&c[5], row.started, sizeof row.started);
    Copy(&c[6], row.verdict, sizeof row.verdict);
    Copy(&c[7], row.checksum, sizeof row.checksum);
    row.format = (int32_t)c[8].integer;
    // A non-zero answer from the caller's function ends the statement as a failure, so stopping a
    // listing early is reported like an error.
    if (l->recordFunction(l->context, &row) != 0)
        return Refuse(problem, "%s", "the listing stopped");
    return 0;
}

// Reads by position the eleven columns that ListDue selects, and reuses one static row as
// TakeRecordRow does.
int TakeDueRow(void *context, const StoreValue *c, int32_t count, char problem[PROBLEM_TEXT_SIZE]) {
    Listing *l = (Listing *)context;
    if (count < 11)
        return 0;
    static DueRow row;
    Copy(&c[0], row.asset, sizeof row.asset);
    Copy(&c[1], row.model, sizeof row.model);
    Copy(&c[2], row.serial, sizeof row.serial);
    row.records = (int32_t)c[3].integer;
    Copy(&c[4], row.lastDate, sizeof row.lastDate);
    Copy(&c[5], row.lastKind, sizeof row.lastKind);
    Copy(&c[6], row.lastVerdict, sizeof row.lastVerdict);
    Copy(&c[7], row.foundVerdict, sizeof row.foundVerdict);
    Copy(&c[8], row.leftVerdict, sizeof row.leftVerdict);
    // RecomputeDue stores a null due when the date is not known; how then gives the reason.
    row.known = c[9].kind == STORE_TEXT;
    Copy(&c[9], row.due, sizeof row.due);
    Copy(&c[10], row.how, sizeof row.how);
    if (l->dueFunction(l->context, &row) != 0)
        return Refuse(problem, "%s", "the listing stopped");
    return 0;
}

int TakeId(void *context, const StoreValue *columns, int32_t count, char *) {
    if (count >= 1 && columns[0].kind == STORE_INTEGER)
        *(int64_t *)context = columns[0].integer;
    return 0;
}

// The context must hold UTC_TEXT_SIZE bytes, as no size is passed. Unlike TakeId, a null column
// here empties it.
int TakeText(void *context, const StoreValue *columns, int32_t count, char *) {
    if (count >= 1)
        Copy(&columns[0], (char *)context, UTC_TEXT_SIZE);
    return 0;
}

}  // namespace

int ListStoredRecords(Store *store, const RecordFilter *filter, RecordRowFunction function, void *context,
                      char problem[PROBLEM_TEXT_SIZE]) {
    // A filter not given compares a column with itself: one statement for
    // every combination, each value bound, none spliced into the text.
    StoreValue values[6] = {
        StoreInteger(filter->asset != nullptr),  StoreText(filter->asset != nullptr ? filter->asset : ""),
        StoreInteger(filter->serial != nullptr), StoreText(filter->serial != nullptr ? filter->serial : ""),
        StoreInteger(filter->dueBy != nullptr),  StoreText(filter->dueBy != nullptr ? filter->dueBy : ""),
    };
    Listing listing = {function, nullptr, context};
    // With only an asset given, $1 is 1 while $3 and $5 are 0, so the other two conditions hold
    // for every row. A due-by day leaves out assets whose due is null, since comparing null is
    // never true. The id settles the order of records started at the same time.
    return StoreRun(store,
                    "SELECT r.id, r.asset, r.serial, r.model, r.kind, r.started, r.verdict, r.checksum, r.format "
                    "FROM vantrel_records r WHERE ($1 = 0 OR r.asset = $2) AND ($3 = 0 OR r.serial = $4) AND "
                    "($5 = 0 OR r.asset IN (SELECT d.asset FROM vantrel_due d WHERE d.due <= $6)) "
                    "ORDER BY r.asset, r.started, r.id",
                    values, 6, TakeRecordRow, &listing, problem);
}

int ListDue(Store *store, const char *dueBy, DueRowFunction function, void *context, char problem[PROBLEM_TEXT_SIZE]) {
    StoreValue values[2] = {StoreInteger(dueBy != nullptr), StoreText(dueBy != nullptr ? dueBy : "")};
    Listing listing = {nullptr, function, context};
    // SQLite sorts nulls first and PostgreSQL last by default; the CASE puts assets without a date
    // last in both. They appear only when no dueBy is given.
    return StoreRun(store,
                    "SELECT asset, model, serial, records, last_date, last_kind, last_verdict, found_verdict, "
                    "left_verdict, due, how FROM vantrel_due WHERE $1 = 0 OR due <= $2 "
                    "ORDER BY (CASE WHEN due IS NULL THEN 1 ELSE 0 END), due, asset",
                    values, 2, TakeDueRow, &listing, problem);
}

// Finding nothing is no error: the result is 0 with the id left at 0, so callers must test both
// ids.
int FindCertificateRecords(Store *store, const char *asset, const char *day, int64_t *asLeft, int64_t *asFound,
                           char problem[PROBLEM_TEXT_SIZE]) {
    *asLeft = 0;
    *asFound = 0;
    char started[UTC_TEXT_SIZE] = "";
    char dayText[DAY_TEXT_SIZE];
    // Keeps the first ten characters, the same length that substr takes from started in the query.
    snprintf(dayText, sizeof dayText, "%.10s", day);
    StoreValue values[3] = {StoreText(asset), StoreText(dayText), StoreText("")};
    // When an asset has several as left records on the day, the latest started wins, and the
    // higher id among equals.
    if (StoreRun(store,
                 "SELECT id FROM vantrel_records WHERE asset = $1 AND kind = 'as left' AND substr(started, 1, 10) = $2 "
                 "ORDER BY started DESC, id DESC LIMIT 1",
                 values, 2, TakeId, asLeft, problem) != 0)
        return -1;
    if (*asLeft == 0)
        return 0;
    StoreValue id = StoreInteger(*asLeft);
    if (StoreRun(store, "SELECT started FROM vantrel_records WHERE id = $1", &id, 1, TakeText, started, problem) != 0)
        return -1;
    // $2 changes from the day to the as left's own start. With as left on day 1, as found on day 8
    // and as left on day 9, asking for day 9 finds the as found of day 8; had it been made before
    // day 1, asFound would stay 0. For a first as left, coalesce gives '', which lies below every
    // non-empty start.
    values[1] = StoreText(started);
    // The as left before it ends the search: its as found is of another calibration.
    return StoreRun(store,
                    "SELECT id FROM vantrel_records WHERE asset = $1 AND kind = 'as found' AND started <= $2 AND "
                    "started > coalesce((SELECT max(started) FROM vantrel_records WHERE asset = $1 AND "
                    "kind = 'as left' AND started < $2), '') ORDER BY started DESC, id DESC LIMIT 1",
                    values, 2, TakeId, asFound, problem);
}
