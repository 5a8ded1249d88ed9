/*
 * Works out each asset's next due date and last results from its stored records and keeps them as
 * one row of vantrel_due. RecomputeDue deletes the old row, loads the records, lets StudyAssetDue
 * judge them and inserts the new row; RecomputeAllDue repeats that for each asset that has
 * records, then stores the rule version that DueRuleIsStale compares. The loadings and the history
 * are shared by the whole file, so recomputations must run one at a time.
 */
#include "vantrel-device/store/store_due.h"

#include <stdio.h>
#include <string.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/record/record_text.h"

const char *const DUE_RULE_VERSION = "1";

namespace {

// The last return serves whatever is neither of the two cases above, so a case added to the
// history's rule would be described as the interval until it is named here. StudyAssetDue has
// dealt with DUE_NOT_KNOWN before it calls this.
const char *DueHow(int32_t due) {
    if (due == DUE_AT_ONCE)
        return "at once: the first limit date is already reached";
    if (due == DUE_BY_LIMIT)
        return "the first limit date less a tenth of the time to it";
    return "the interval (A3's, else the mean so far)";
}

// The last two loadings of an asset's records: each recomputation reads
// only the records the one before did not hold (a filing's asset's, in
// turn). Forgotten when a filing fails: its transaction's records are gone.
AssetRecords g_loadings[2];
// Index of the loading filled last. With 0, the next recomputation reuses g_loadings[0] and fills
// g_loadings[1], after which this is 1.
int32_t g_latest = 0;
History g_history;

// The context must be a buffer of FREE_TEXT_SIZE. No row, or a null column, leaves it untouched,
// so callers set it to "" first and read "" as nothing found.
int RunAssetText(void *context, const StoreValue *columns, int32_t count, char *) {
    if (count >= 1 && columns[0].kind == STORE_TEXT)
        snprintf((char *)context, FREE_TEXT_SIZE, "%s", columns[0].bytes);
    return 0;
}

}  // namespace

void StudyAssetDue(const AssetRecords *records, History *history, AssetDue *due) {
    memset(due, 0, sizeof *due);
    const HistoryEntry *entries = records->entries;
    int32_t count = records->count;
    // With no records this would read before the array; RecomputeDue returns early for that case.
    // The pointers put in due borrow from records and last only as long as that loading.
    due->last = entries[count - 1].record;
    // Later entries overwrite earlier ones: as found, as left, as found gives the third record as
    // lastFound and the second as lastLeft. A record without a serial leaves the last one stated
    // in place.
    for (int32_t i = 0; i < count; i++) {
        const VerificationRecord *r = entries[i].record;
        if (r->kind == RECORD_AS_FOUND)
            due->lastFound = r;
        if (r->kind == RECORD_AS_LEFT)
            due->lastLeft = r;
        if (r->item.hasSerial)
            snprintf(due->serial, sizeof due->serial, "%s", r->item.serial);
    }
    // History reads one edition's records: an asset whose records are of
    // two has no due date from them.
    for (int32_t i = 0; i < count; i++) {
        // Returning here leaves known false and due empty from the memset, while the last results
        // gathered above still go into the row.
        if (entries[i].record->apex != due->last->apex) {
            snprintf(due->how, sizeof due->how, "%s", "not known: the asset's records are of two editions");
            return;
        }
    }
    StudyHistory(entries, count, history);
    if (history->due == DUE_NOT_KNOWN) {
        snprintf(due->how, sizeof due->how, "%s", "not known: no interval and no drift in the history");
        return;
    }
    due->known = true;
    snprintf(due->due, sizeof due->due, "%s", history->dueDay);
    snprintf(due->how, sizeof due->how, "%s", DueHow(history->due));
}

int RecomputeDue(Store *store, const char *asset, char problem[PROBLEM_TEXT_SIZE], const KnownRecord *known) {
    StoreValue key = StoreText(asset);
    const AssetRecords *earlier = &g_loadings[g_latest];
    AssetRecords *records = &g_loadings[1 - g_latest];
    if (StoreRun(store, "DELETE FROM vantrel_due WHERE asset = $1", &key, 1, nullptr, nullptr, problem) != 0 ||
        LoadAssetRecords(store, asset, nullptr, records, problem, known, earlier) != 0)
        return -1;
    // Switched only once the load has succeeded, so a failed load is not taken as the earlier one.
    // An asset without records then ends with no row at all, its old one being deleted above.
    g_latest = 1 - g_latest;
    if (records->count == 0)
        return 0;
    AssetDue due;
    StudyAssetDue(records, &g_history, &due);
    const VerificationRecord *last = due.last;
    StoreValue values[11] = {
        StoreText(asset),
        StoreText(EditionName(last->editionFlag)),
        StoreTextOrNull(due.serial[0] != '\0', due.serial),
        StoreInteger(records->total),
        StoreText(last->date),
        StoreText(KindName(last->kind)),
        StoreText(VerdictName(last->verdict)),
        StoreTextOrNull(due.lastFound != nullptr, due.lastFound != nullptr ? VerdictName(due.lastFound->verdict) : ""),
        StoreTextOrNull(due.lastLeft != nullptr, due.lastLeft != nullptr ? VerdictName(due.lastLeft->verdict) : ""),
        StoreTextOrNull(due.known, due.due),
        StoreText(due.how),
    };
    return StoreRun(store,
                    "INSERT INTO vantrel_due (asset, model, serial, records, last_date, last_kind, last_verdict, "
                    "found_verdict, left_verdict, due, how) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)",
                    values, 11, nullptr, nullptr, problem);
}

// Two empty loadings offer the next recomputation nothing to reuse, so g_latest may keep either
// value.
void ForgetLoadedRecords(void) {
    g_loadings[0].count = 0;
    g_loadings[1].count = 0;
}

int RecomputeAllDue(Store *store, char problem[PROBLEM_TEXT_SIZE]) {
    // Asset by asset in name order, a page of one at a time, so that no
    // list of every asset is held.
    char asset[FREE_TEXT_SIZE] = "";
    bool first = true;
    for (;;) {
        char next[FREE_TEXT_SIZE] = "";
        StoreValue after = StoreText(asset);
        const char *sql = first ? "SELECT min(asset) FROM vantrel_records"
                                : "SELECT min(asset) FROM vantrel_records WHERE asset > $1";
        if (StoreRun(store, sql, &after, first ? 0 : 1, RunAssetText, next, problem) != 0)
            return -1;
        // min over no rows is null, which leaves next empty and ends the loop: with assets A1 and
        // B2 the passes give A1, B2, then nothing.
        if (next[0] == '\0')
            break;
        if (RecomputeDue(store, next, problem) != 0)
            return -1;
        snprintf(asset, sizeof asset, "%s", next);
        first = false;
    }
    // Written after the last asset, so a failure on the way leaves the former version standing.
    // Deleting first lets the insert work whether or not the store had a version.
    StoreValue rule = StoreText(DUE_RULE_VERSION);
    if (StoreRun(store, "DELETE FROM vantrel_store WHERE key = 'due_rule'", nullptr, 0, nullptr, nullptr, problem) != 0)
        return -1;
    return StoreRun(store, "INSERT INTO vantrel_store (key, value) VALUES ('due_rule', $1)", &rule, 1, nullptr,
                    nullptr, problem);
}

int DueRuleIsStale(Store *store, bool *stale, char problem[PROBLEM_TEXT_SIZE]) {
    // A store without the row leaves this empty, which counts as stale. So does a higher version,
    // since the texts are compared only for equality.
    char rule[FREE_TEXT_SIZE] = "";
    if (StoreRun(store, "SELECT value FROM vantrel_store WHERE key = 'due_rule'", nullptr, 0, RunAssetText, rule,
                 problem) != 0)
        return -1;
    *stale = strcmp(rule, DUE_RULE_VERSION) != 0;
    return 0;
}
