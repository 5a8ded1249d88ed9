// The order of a history's records, the one rule history and the store
// share: by date, and a record's own kind orders two of the same time.
#ifndef VANTREL_DEVICE_REPORTS_HISTORY_ORDER_H
#define VANTREL_DEVICE_REPORTS_HISTORY_ORDER_H

#include <stdint.h>

#include "vantrel-device/reports/history.h"

// Puts entry into entries[0..count] (count entries in order already, room
// for one more) at its place.
void InsertHistoryEntry(HistoryEntry *entries, int32_t count, HistoryEntry entry);

#endif
