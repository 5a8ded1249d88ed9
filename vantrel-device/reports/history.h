// A device's records over time: per quantity its worst point in each
// record; per test point its drift over the intervals between a
// calibration and the next as found, and when it may reach its limit; the
// intervals' reliability (NCSL RP-1, method A3) and the next due date; as
// text and as a page.
#ifndef VANTREL_DEVICE_REPORTS_HISTORY_H
#define VANTREL_DEVICE_REPORTS_HISTORY_H

#include <stddef.h>
#include <stdint.h>

#include "vantrel-device/record/record_model.h"
#include "vantrel-device/reports/history_drift.h"
#include "vantrel-device/reports/history_reliability.h"
#include "vantrel-device/reports/report_options.h"

// One record of the history, in date order.
struct HistoryEntry {
    const VerificationRecord *record;
    const char *path;
};

enum { HISTORY_INTERVAL_LIMIT = HISTORY_RECORD_LIMIT / 2 };

// An interval: an as-left record and the first as-found record after it.
struct HistoryInterval {
    int32_t left;   // their entries
    int32_t found;
    double years;
    bool inTolerance;  // every point of the as found within its limit
};

// One test point of a quantity, at the record its projection starts from.
struct PointHistory {
    const RecordPoint *start;
    int32_t sampleCount;
    DriftSample samples[HISTORY_INTERVAL_LIMIT];
    bool known;  // a drift from one interval or more
    DriftFit fit;
    int32_t reach;       // DriftReach, when known
    double reachSeconds; // since 1970, when DRIFT_REACHES or DRIFT_ALREADY
};

// What the history says of one quantity.
struct QuantityHistory {
    int32_t option;
    const RecordQuantity *first;  // for its name, unit and limit
    // The latest as left or as found that holds it: the device as it was left.
    const VerificationRecord *start;
    const RecordQuantity *startQuantity;
    int32_t intervalCount;  // the intervals whose two records hold it
    int32_t pointCount;
    PointHistory points[RECORD_POINT_LIMIT];
    int32_t knownCount;
    int32_t firstPoint;  // the point that may reach its limit first; -1: none known
};

enum HistoryDue { DUE_NOT_KNOWN, DUE_AT_ONCE, DUE_BY_INTERVAL, DUE_BY_LIMIT };

struct History {
    int32_t optionCount;
    QuantityHistory quantities[RECORD_QUANTITY_LIMIT];  // in option order
    int32_t intervalCount;
    HistoryInterval intervals[HISTORY_INTERVAL_LIMIT];
    double meanIntervalDays;
    bool reliabilityStated;  // RELIABILITY_FEWEST_INTERVALS or more
    ReliabilityTest reliability;
    const VerificationRecord *start;  // the latest as left or as found; null: none
    int32_t firstQuantity;            // the quantity that may reach its limit first; -1: none known
    int32_t due;                      // HistoryDue
    char dueDay[DAY_TEXT_SIZE];
    bool hasInterval;  // the interval the rule starts from: A3's, else the mean so far
    double intervalDays;
    char intervalDay[DAY_TEXT_SIZE];
    bool hasLimitBound;  // the first limit date less its margin
    char limitBoundDay[DAY_TEXT_SIZE];
    // Records of a format before the test value's, whose points the reader
    // matched to the nearest test value, and their points near none.
    int32_t matchedRecords;
    int32_t unmatchedPoints;
};

// Each quantity that any of the records holds, studied.
void StudyHistory(const HistoryEntry *entries, int32_t count, History *history);

// The history on standard output.
void PrintHistory(const HistoryEntry *entries, int32_t count, const History *history);

// The history as one HTML page; -1 when it does not fit size bytes.
int FormatHistoryPage(const HistoryEntry *entries, int32_t count, const History *history, char *text, size_t size,
                      size_t *length);

#endif
