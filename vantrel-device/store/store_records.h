// Records taken back from the store: read by the record reader from the
// bytes filed, as a file's would be, and put in history's order.
#ifndef VANTREL_DEVICE_STORE_STORE_RECORDS_H
#define VANTREL_DEVICE_STORE_STORE_RECORDS_H

#include <stdint.h>

#include "vantrel-device/reports/history.h"
#include "vantrel-device/store/store.h"

enum { STORE_RECORD_NAME_SIZE = 40 };

// An asset's latest records, at most HISTORY_RECORD_LIMIT, in history's
// order; each entry's path is "store record ID".
struct AssetRecords {
    int32_t total;  // the asset's records in the store (up to the day asked), all of them
    int32_t count;  // those here: the latest HISTORY_RECORD_LIMIT
    VerificationRecord records[HISTORY_RECORD_LIMIT];
    int64_t ids[HISTORY_RECORD_LIMIT];
    char checksums[HISTORY_RECORD_LIMIT][9];
    char names[HISTORY_RECORD_LIMIT][STORE_RECORD_NAME_SIZE];
    HistoryEntry entries[HISTORY_RECORD_LIMIT];
};

// A record already read, which the loading copies instead of reading its
// bytes again (the record just filed).
struct KnownRecord {
    int64_t id;
    const VerificationRecord *record;
};

// The records of asset started before the day after lastDay (null: all).
// A record that known or earlier (an earlier loading; either may be null)
// holds is copied from there, not read again. Returns 0 (count may be 0),
// or -1 with problem.
int LoadAssetRecords(Store *store, const char *asset, const char *lastDay, AssetRecords *records,
                     char problem[PROBLEM_TEXT_SIZE], const KnownRecord *known = nullptr,
                     const AssetRecords *earlier = nullptr);

// The record filed as id; -1 with problem when there is none or the reader
// refuses its bytes.
int LoadStoredRecord(Store *store, int64_t id, VerificationRecord *record, char problem[PROBLEM_TEXT_SIZE]);

#endif
