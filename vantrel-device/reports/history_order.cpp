/*
 * Keeps a history's entries sorted by shifting later ones up from the end; one equal in date and
 * kind stays ahead of the new entry.
 */
#include "vantrel-device/reports/history_order.h"

#include <string.h>

void InsertHistoryEntry(HistoryEntry *entries, int32_t count, HistoryEntry entry) {
    const VerificationRecord *r = entry.record;
    int32_t j = count;
    while (j > 0 && (strcmp(entries[j - 1].record->date, r->date) > 0 ||
                     (strcmp(entries[j - 1].record->date, r->date) == 0 && entries[j - 1].record->kind > r->kind))) {
        entries[j] = entries[j - 1];
        j--;
    }
    entries[j] = entry;
}
