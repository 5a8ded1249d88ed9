// status: was an asset within its calibration on a day.
#include <stdio.h>
#include <string.h>

#include "vantrel-device/basics/calendar.h"
#include "vantrel-device/basics/tool_output.h"
#include "vantrel-device/record/record_text.h"
#include "vantrel-device/store/store_due.h"
#include "vantrel-device/verbs/store_reading.h"
#include "vantrel-device/verbs/verbs.h"

namespace {

AssetRecords g_records;
History g_history;

struct Asking {
    const char *asset;
    const char *on;
};

int LoadRecords(Store *store, void *context, char problem[PROBLEM_TEXT_SIZE]) {
    const Asking *a = (const Asking *)context;
    return LoadAssetRecords(store, a->asset, a->on, &g_records, problem);
}

}  // namespace

// Within its calibration on the day: the last as left or as found up to
// that day passed, and the day is not after the next due date that
// history's rule gives from the records up to then. 0 within, 1 not (or
// not known), 3 no record of the asset up to the day.
int RunStatus(const DeviceCommand *command) {
    const StoreOptions *options = &command->store;
    Asking asking = {options->asset, options->on};
    int read = ReadStore(options->address, LoadRecords, &asking);
    if (read != DEVICE_EXIT_DONE)
        return read;
    if (g_records.count == 0) {
        char quoted[QUOTED_VALUE_ROOM + 1];
        SayProblem("the store holds no record of asset '%s' up to %s", QuoteValue(options->asset, quoted),
                   options->on);
        return DEVICE_EXIT_NOTHING_DONE;
    }
    AssetDue due;
    StudyAssetDue(&g_records, &g_history, &due);
    const VerificationRecord *start = g_history.start;
    printf("Asset %s on %s: ", options->asset, options->on);
    int status = DEVICE_EXIT_NOT_ALL_GOOD;
    if (start == nullptr) {
        printf("not within a calibration: no as-found or as-left record up to that day\n");
    } else if (start->verdict != VERDICT_PASS) {
        printf("not within its calibration: the %s of %.10s is %s\n", KindName(start->kind), start->date,
               VerdictName(start->verdict));
    } else if (!due.known) {
        printf("not known: the %s of %.10s passed, and its next due date is %s\n", KindName(start->kind),
               start->date, due.how);
    } else if (DayNumber(options->on) > DayNumber(due.due)) {
        printf("not within its calibration: due %s (%s), %lld day%s before; the %s of %.10s passed\n", due.due,
               due.how, (long long)(DayNumber(options->on) - DayNumber(due.due)),
               DayNumber(options->on) - DayNumber(due.due) == 1 ? "" : "s", KindName(start->kind), start->date);
    } else {
        printf("within its calibration: the %s of %.10s passed; due %s (%s)\n", KindName(start->kind), start->date,
               due.due, due.how);
        status = DEVICE_EXIT_DONE;
    }
    printf("  from %d record%s up to that day%s\n", (int)g_records.total, g_records.total == 1 ? "" : "s",
           g_records.count < g_records.total ? ", the latest of them as history reads them" : "");
    if (OutputIsLost()) {
        ReportLostOutput(nullptr);
        return DEVICE_EXIT_NOTHING_DONE;
    }
    return status;
}
