// The list of assets due as the due verb prints it: text for a person,
// CSV and JSON for a laboratory's other systems.
#ifndef VANTREL_DEVICE_STORE_DUE_REPORT_H
#define VANTREL_DEVICE_STORE_DUE_REPORT_H

#include <stdint.h>

#include "vantrel-device/store/store_options.h"
#include "vantrel-device/store/store_query.h"

enum DueState { DUE_STATE_OVERDUE, DUE_STATE_TODAY, DUE_STATE_LATER, DUE_STATE_NOT_KNOWN };

// The row's state on today ("YYYY-MM-DD"), and the days from today to its
// due date (negative: overdue).
DueState RowState(const DueRow *row, const char *today, int64_t *days);

// The head of the list (text: its title and column heads; CSV: its head
// line; JSON: the opening), each row, and the end.
void PrintDueHead(DueFormat format, const char *today);
void PrintDueRow(DueFormat format, const DueRow *row, const char *today, bool first);
void PrintDueEnd(DueFormat format, int32_t rows, int32_t overdue);

#endif
