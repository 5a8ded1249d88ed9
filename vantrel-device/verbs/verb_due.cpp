// due: every asset's next due date from the store, the overdue first.
#include <stdio.h>

#include "vantrel-device/basics/calendar.h"
#include "vantrel-device/basics/clock.h"
#include "vantrel-device/basics/tool_output.h"
#include "vantrel-device/store/due_report.h"
#include "vantrel-device/verbs/store_reading.h"
#include "vantrel-device/verbs/verbs.h"

namespace {

// Passes through two callbacks: ReadStore hands it to List, and ListDue hands it to PrintRow. The
// counts grow while rows are printed and are used after the store is closed.
struct Listing {
    DueFormat format;
    const char *today;
    const char *by;  // null: every asset
    int32_t rows;
    int32_t overdue;
};

int PrintRow(void *context, const DueRow *row) {
    Listing *l = (Listing *)context;
    int64_t days = 0;
    l->overdue += RowState(row, l->today, &days) == DUE_STATE_OVERDUE;
    // The last argument is true for the first row alone, so rows must be raised after this call.
    PrintDueRow(l->format, row, l->today, l->rows == 0);
    l->rows++;
    return 0;
}

int List(Store *store, void *context, char problem[PROBLEM_TEXT_SIZE]) {
    Listing *l = (Listing *)context;
    // Printed inside the transaction, so a store that cannot be opened leaves no head without a
    // list.
    PrintDueHead(l->format, l->today);
    return ListDue(store, l->by, PrintRow, l, problem);
}

int Today(char today[DAY_TEXT_SIZE]) {
    int64_t now = 0;
    char time[UTC_TEXT_SIZE];
    if (ToolNow("tell the day with", &now) != 0 || FormatUtcTime(now, time) != 0)
        return -1;
    // The day is a UTC one: the first ten characters of the time text.
    snprintf(today, DAY_TEXT_SIZE, "%.10s", time);
    return 0;
}

}  // namespace

// 0 when no asset listed is overdue, 1 when one is; 3 when the store
// cannot be read.
int RunDue(const DeviceCommand *command) {
    const StoreOptions *options = &command->store;
    char today[DAY_TEXT_SIZE];
    if (Today(today) != 0)
        return DEVICE_EXIT_NOTHING_DONE;
    char by[DAY_TEXT_SIZE] = "";
    // When the last day cannot be written as a day, the latest four-digit year stands in, so a
    // very large span still gives a list.
    if (options->hasWithin && FormatDay(DayNumber(today) + options->withinDays, by) != 0)
        snprintf(by, sizeof by, "%s", "9999-12-31");
    Listing listing = {options->format, today, options->hasWithin ? by : nullptr, 0, 0};
    int read = ReadStore(options->address, List, &listing);
    if (read != DEVICE_EXIT_DONE)
        return read;
    PrintDueEnd(options->format, listing.rows, listing.overdue);
    // Comes before the overdue result, as a list that was lost has told nothing.
    if (OutputIsLost()) {
        ReportLostOutput(nullptr);
        return DEVICE_EXIT_NOTHING_DONE;
    }
    return listing.overdue > 0 ? DEVICE_EXIT_NOT_ALL_GOOD : DEVICE_EXIT_DONE;
}
