#include "vantrel-device/store/due_report.h"

#include <stdio.h>
#include <string.h>

#include <nlohmann/json.hpp>

#include "vantrel-device/basics/calendar.h"

namespace {

using Json = nlohmann::ordered_json;

const char *StateName(DueState state) {
    static const char *const NAMES[] = {"overdue", "due today", "due", "not known"};
    return NAMES[state];
}

// A CSV field: quoted when it holds a comma, a quote or a line end, each
// quote doubled (RFC 4180).
void PrintCsvField(const char *text, bool last) {
    if (strpbrk(text, ",\"\r\n") == nullptr) {
        fputs(text, stdout);
    } else {
        putchar('"');
        for (const char *c = text; *c != '\0'; c++) {
            if (*c == '"')
                putchar('"');
            putchar(*c);
        }
        putchar('"');
    }
    putchar(last ? '\n' : ',');
}

Json TextOrNull(const char *text) { return text[0] != '\0' ? Json(text) : Json(nullptr); }

}  // namespace

DueState RowState(const DueRow *row, const char *today, int64_t *days) {
    *days = 0;
    if (!row->known)
        return DUE_STATE_NOT_KNOWN;
    *days = DayNumber(row->due) - DayNumber(today);
    return *days < 0 ? DUE_STATE_OVERDUE : *days == 0 ? DUE_STATE_TODAY : DUE_STATE_LATER;
}

void PrintDueHead(DueFormat format, const char *today) {
    if (format == DUE_CSV) {
        printf("asset,model,serial,due,state,days,records,last_kind,last_date,last_verdict,as_found_verdict,"
               "as_left_verdict,rule\n");
    } else if (format == DUE_JSON) {
        printf("{\"today\": \"%s\", \"assets\": [", today);
    } else {
        printf("Assets by next due date on %s (history's rule), the overdue first:\n", today);
        printf("%-16s  %-12s  %-10s  %-20s  %-24s  %-16s  %s\n", "asset", "model", "due", "state", "last record",
               "as found", "as left");
    }
}

void PrintDueRow(DueFormat format, const DueRow *row, const char *today, bool first) {
    int64_t days = 0;
    DueState state = RowState(row, today, &days);
    char last[64];
    snprintf(last, sizeof last, "%s %.10s", row->lastKind, row->lastDate);
    if (format == DUE_CSV) {
        char number[24], records[24];
        snprintf(number, sizeof number, "%lld", (long long)days);
        snprintf(records, sizeof records, "%d", (int)row->records);
        const char *fields[] = {row->asset,       row->model,        row->serial,      row->due,
                                StateName(state), row->known ? number : "", records, row->lastKind,
                                row->lastDate,    row->lastVerdict,  row->foundVerdict, row->leftVerdict,
                                row->how};
        int32_t count = (int32_t)(sizeof fields / sizeof fields[0]);
        for (int32_t i = 0; i < count; i++)
            PrintCsvField(fields[i], i == count - 1);
        return;
    }
    if (format == DUE_JSON) {
        Json o;
        o["asset"] = row->asset;
        o["model"] = row->model;
        o["serial"] = TextOrNull(row->serial);
        o["due"] = TextOrNull(row->due);
        o["state"] = StateName(state);
        o["days"] = row->known ? Json(days) : Json(nullptr);
        o["records"] = row->records;
        o["last"] = Json{{"kind", row->lastKind}, {"date", row->lastDate}, {"verdict", row->lastVerdict}};
        o["as_found_verdict"] = TextOrNull(row->foundVerdict);
        o["as_left_verdict"] = TextOrNull(row->leftVerdict);
        o["rule"] = row->how;
        printf("%s\n  %s", first ? "" : ",", o.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
        return;
    }
    char stateText[48];
    if (state == DUE_STATE_OVERDUE)
        snprintf(stateText, sizeof stateText, "overdue %lld day%s", (long long)-days, days == -1 ? "" : "s");
    else if (state == DUE_STATE_LATER)
        snprintf(stateText, sizeof stateText, "in %lld day%s", (long long)days, days == 1 ? "" : "s");
    else
        snprintf(stateText, sizeof stateText, "%s", StateName(state));
    printf("%-16s  %-12s  %-10s  %-20s  %-24s  %-16s  %s\n", row->asset, row->model, row->known ? row->due : "-",
           stateText, last, row->foundVerdict[0] != '\0' ? row->foundVerdict : "-",
           row->leftVerdict[0] != '\0' ? row->leftVerdict : "-");
}

void PrintDueEnd(DueFormat format, int32_t rows, int32_t overdue) {
    if (format == DUE_JSON)
        printf("%s]}\n", rows > 0 ? "\n" : "");
    else if (format == DUE_TEXT)
        printf("%d asset%s, %d overdue\n", (int)rows, rows == 1 ? "" : "s", (int)overdue);
}
