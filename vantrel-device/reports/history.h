// A device's records over time: per quantity its worst point in each
// record, the drift since each calibration and when it would reach the
// limit, as text and as a page.
#ifndef VANTREL_DEVICE_REPORTS_HISTORY_H
#define VANTREL_DEVICE_REPORTS_HISTORY_H

#include <stddef.h>
#include <stdint.h>

#include "vantrel-device/record/record_model.h"
#include "vantrel-device/reports/history_drift.h"
#include "vantrel-device/reports/report_options.h"

// One record of the history, in date order.
struct HistoryEntry {
    const VerificationRecord *record;
    const char *path;
};

// What the history says of one quantity.
struct QuantityHistory {
    int32_t option;
    const RecordQuantity *first;  // for its name, unit and limit
    int32_t sampleCount;
    DriftSample samples[HISTORY_RECORD_LIMIT];
    bool fitted;
    DriftFit fit;
    const VerificationRecord *lastLeft;  // the last calibration, the drift's start
    const RecordPoint *lastLeftPoint;
    int32_t reach;
    char reachDay[DAY_TEXT_SIZE];
};

struct History {
    int32_t optionCount;
    QuantityHistory quantities[RECORD_QUANTITY_LIMIT];  // in option order
};

// Each quantity that any of the records holds, studied.
void StudyHistory(const HistoryEntry *entries, int32_t count, History *history);

// The history on standard output.
void PrintHistory(const HistoryEntry *entries, int32_t count, const History *history);

// The history as one HTML page; -1 when it does not fit size bytes.
int FormatHistoryPage(const HistoryEntry *entries, int32_t count, const History *history, char *text, size_t size,
                      size_t *length);

#endif
