// Each asset's next due date, kept beside its records so that the list of
// assets due reads one row per asset: worked out by history's own rule
// (StudyHistory) from the asset's records whenever one is filed. It is
// derived data: RecomputeAllDue makes it again from the records alone, as
// the migration to version 2 and a change of the rule do.
#ifndef VANTREL_DEVICE_STORE_STORE_DUE_H
#define VANTREL_DEVICE_STORE_STORE_DUE_H

#include "vantrel-device/reports/history.h"
#include "vantrel-device/store/store.h"
#include "vantrel-device/store/store_records.h"

// Raised when history's rule changes, so that every store recomputes its
// due dates when this tool first opens it.
extern const char *const DUE_RULE_VERSION;

// What history says of an asset's next calibration, and its last results.
struct AssetDue {
    bool known;
    char due[DAY_TEXT_SIZE];
    char how[160];  // the rule's case, or why the date is not known
    const VerificationRecord *last;
    const VerificationRecord *lastFound;  // null: none
    const VerificationRecord *lastLeft;   // null: none
    char serial[FREE_TEXT_SIZE];          // the latest serial stated; "" none
};

// Studies the records (count > 0) as history does, into *history.
void StudyAssetDue(const AssetRecords *records, History *history, AssetDue *due);

// Inside a write transaction: the asset's row worked out again; known (may
// be null) a record of it already read.
int RecomputeDue(Store *store, const char *asset, char problem[PROBLEM_TEXT_SIZE], const KnownRecord *known = nullptr);

// After a transaction that failed: the records it loaded are forgotten.
void ForgetLoadedRecords(void);

// Inside a write transaction: every asset's row, and the rule's version.
int RecomputeAllDue(Store *store, char problem[PROBLEM_TEXT_SIZE]);

// Inside a transaction: true when the store's due dates were worked out
// by another rule than this tool's.
int DueRuleIsStale(Store *store, bool *stale, char problem[PROBLEM_TEXT_SIZE]);

#endif
