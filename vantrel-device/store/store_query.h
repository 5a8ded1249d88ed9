// What the reading verbs ask of the store: its records by asset, serial or
// due date, the assets due, and the two records of a certificate.
#ifndef VANTREL_DEVICE_STORE_STORE_QUERY_H
#define VANTREL_DEVICE_STORE_STORE_QUERY_H

#include <stdint.h>

#include "vantrel-device/basics/calendar.h"
#include "vantrel-device/basics/free_text.h"
#include "vantrel-device/store/store.h"

// A record as store list shows it.
struct StoredRecordRow {
    int64_t id;
    char asset[FREE_TEXT_SIZE];
    char serial[FREE_TEXT_SIZE];  // "" when not stated
    char model[FREE_TEXT_SIZE];
    char kind[16];
    char started[UTC_TEXT_SIZE];
    char verdict[24];
    char checksum[9];
    int32_t format;
};

struct RecordFilter {
    const char *asset;   // null: any
    const char *serial;  // null: any
    const char *dueBy;   // null: any; else the assets whose next due date is on or before it
};

typedef int (*RecordRowFunction)(void *context, const StoredRecordRow *row);

// The records that filter lets through, by asset and date.
int ListStoredRecords(Store *store, const RecordFilter *filter, RecordRowFunction function, void *context,
                      char problem[PROBLEM_TEXT_SIZE]);

// An asset's row of the list of assets due.
struct DueRow {
    char asset[FREE_TEXT_SIZE];
    char model[FREE_TEXT_SIZE];
    char serial[FREE_TEXT_SIZE];  // "" when not stated
    int32_t records;
    char lastDate[UTC_TEXT_SIZE];
    char lastKind[16];
    char lastVerdict[24];
    char foundVerdict[24];  // "" when none
    char leftVerdict[24];   // "" when none
    bool known;
    char due[DAY_TEXT_SIZE];
    char how[160];
};

typedef int (*DueRowFunction)(void *context, const DueRow *row);

// Every asset by its next due date, the earliest (overdue) first, those
// not known last; with dueBy, only those due on or before it.
int ListDue(Store *store, const char *dueBy, DueRowFunction function, void *context, char problem[PROBLEM_TEXT_SIZE]);

// A certificate's records: the asset's last as left of day, and the last
// as found before it since the as left before that (0: none).
int FindCertificateRecords(Store *store, const char *asset, const char *day, int64_t *asLeft, int64_t *asFound,
                           char problem[PROBLEM_TEXT_SIZE]);

#endif
