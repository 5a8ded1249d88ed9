#include "vantrel-device/store/model_intervals.h"

#include <stdio.h>
#include <string.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/store/store_records.h"

namespace {

const double DAYS_PER_YEAR = 365.2425;

AssetRecords g_records;
History g_history;

int TakeAsset(void *context, const StoreValue *columns, int32_t count, char *) {
    if (count >= 1 && columns[0].kind == STORE_TEXT)
        snprintf((char *)context, FREE_TEXT_SIZE, "%s", columns[0].bytes);
    return 0;
}

}  // namespace

int StudyModelIntervals(Store *store, const char *model, ModelIntervals *study, char problem[PROBLEM_TEXT_SIZE]) {
    memset(study, 0, sizeof *study);
    snprintf(study->model, sizeof study->model, "%s", model);
    char asset[FREE_TEXT_SIZE] = "";
    double days = 0;
    for (;;) {
        char next[FREE_TEXT_SIZE] = "";
        StoreValue values[2] = {StoreText(model), StoreText(asset)};
        if (StoreRun(store, "SELECT min(asset) FROM vantrel_records WHERE model = $1 AND asset > $2", values, 2,
                     TakeAsset, next, problem) != 0)
            return -1;
        if (next[0] == '\0')
            break;
        snprintf(asset, sizeof asset, "%s", next);
        if (LoadAssetRecords(store, asset, nullptr, &g_records, problem) != 0)
            return -1;
        bool one = true;
        for (int32_t i = 0; i < g_records.count; i++)
            one = one && strcmp(EditionName(g_records.records[i].editionFlag), model) == 0;
        if (!one) {
            study->skipped++;
            continue;
        }
        StudyHistory(g_records.entries, g_records.count, &g_history);
        if (g_history.intervalCount > 0)
            study->devices++;
        for (int32_t i = 0; i < g_history.intervalCount && study->count < MODEL_INTERVAL_LIMIT; i++) {
            const HistoryInterval *interval = &g_history.intervals[i];
            study->intervals[study->count++] = ModelInterval{interval->years * DAYS_PER_YEAR, interval->inTolerance};
            days += interval->years * DAYS_PER_YEAR;
        }
    }
    study->meanDays = study->count > 0 ? days / study->count : 0;
    int32_t in = 0;
    for (int32_t i = 0; i < study->count; i++)
        in += study->intervals[i].inTolerance;
    study->a3Stated = study->count >= RELIABILITY_FEWEST_INTERVALS &&
                      TestReliability(in, study->count, RELIABILITY_TARGET, RELIABILITY_LEVEL, &study->a3) == 0;
    study->a3Days = study->a3Stated ? study->meanDays * study->a3.factor : 0;
    study->groupCount = GroupIntervals(study->intervals, study->count, study->groups);
    FitS2(study->groups, study->groupCount, RELIABILITY_TARGET, RELIABILITY_LEVEL, &study->s2);
    return 0;
}

void PrintModelIntervals(const ModelIntervals *s) {
    printf("Intervals of the %s: %d interval%s (an as left and the next as found) of %d device%s\n", s->model,
           (int)s->count, s->count == 1 ? "" : "s", (int)s->devices, s->devices == 1 ? "" : "s");
    if (s->skipped > 0)
        printf("  not counted: %d asset%s whose records are of two editions\n", (int)s->skipped,
               s->skipped == 1 ? "" : "s");
    if (!s->a3Stated) {
        printf("A3, pooled: insufficient data: it needs the as-found results of %d or more intervals\n",
               (int)RELIABILITY_FEWEST_INTERVALS);
    } else {
        const ReliabilityTest *r = &s->a3;
        const char *action = r->action == RELIABILITY_KEEP      ? "keep"
                             : r->action == RELIABILITY_SHORTEN ? "shorten"
                                                                : "extend";
        printf("A3, pooled: %d of %d in tolerance (%.1f %%), %.0f %% confidence limits %.1f %% to %.1f %% "
               "(Clopper-Pearson); target %.0f %%: %s the mean interval, %.0f days, to %.0f days\n",
               (int)r->inTolerance, (int)r->intervals, r->observed * 100, RELIABILITY_LEVEL * 100, r->low * 100,
               r->high * 100, RELIABILITY_TARGET * 100, action, s->meanDays, s->a3Days);
    }
    printf("S2, R(t) = exp(-lambda t) fitted by maximum likelihood to %d result%s in %d group%s of interval length:\n",
           (int)s->s2.results, s->s2.results == 1 ? "" : "s", (int)s->groupCount, s->groupCount == 1 ? "" : "s");
    for (int32_t i = 0; i < s->groupCount; i++)
        printf("  %7.1f days  %d of %d in tolerance\n", s->groups[i].days, (int)s->groups[i].inTolerance,
               (int)s->groups[i].results);
    if (!s->s2.stated) {
        printf("S2: insufficient data: %s\n", s->s2.why);
        return;
    }
    printf("S2: lambda %.6f per day (%.0f %% limits %.6f to %.6f); deviance %.2f on %d degrees of freedom (chance "
           "%.3f)\n",
           s->s2.lambda, RELIABILITY_LEVEL * 100, s->s2.lambdaLow, s->s2.lambdaHigh, s->s2.deviance,
           (int)s->s2.degrees, s->s2.fitChance);
    printf("S2: the interval that keeps %.0f %% in tolerance: %.0f days (%.0f %% limits %.0f to %.0f days)\n",
           RELIABILITY_TARGET * 100, s->s2.interval, RELIABILITY_LEVEL * 100, s->s2.intervalLow, s->s2.intervalHigh);
}
