// intervals: a model's devices' intervals, A3 pooled and S2.
#include <stdio.h>
#include <string.h>

#include "vantrel-device/basics/free_text.h"
#include "vantrel-device/basics/tool_output.h"
#include "vantrel-device/store/model_intervals.h"
#include "vantrel-device/verbs/store_reading.h"
#include "vantrel-device/verbs/verbs.h"

namespace {

// Reused for each model: StudyModels prints one study before the next call fills the buffer again,
// so nothing may keep a pointer into an earlier one.
ModelIntervals g_study;

enum { MODEL_LIMIT = 16 };

struct Models {
    int32_t count;
    char names[MODEL_LIMIT][FREE_TEXT_SIZE];
};

// Takes one row of the model query. A row whose first column is not text is passed over with 0 as
// well, and the count is tested before the name is written, so names is not indexed past its end.
int TakeModel(void *context, const StoreValue *columns, int32_t count, char *) {
    Models *m = (Models *)context;
    if (count >= 1 && columns[0].kind == STORE_TEXT && m->count < MODEL_LIMIT)
        snprintf(m->names[m->count++], FREE_TEXT_SIZE, "%s", columns[0].bytes);
    return 0;
}

struct Asking {
    const char *model;
    Models *models;
};

// Works in two passes: the query first collects the names, and the studies start after StoreRun
// has returned, not inside its row callback.
int StudyModels(Store *store, void *context, char problem[PROBLEM_TEXT_SIZE]) {
    const Asking *a = (const Asking *)context;
    int status = 0;
    if (a->model != nullptr) {
        StoreValue model = StoreText(a->model);
        // The model travels as the parameter $1, so a quote in it cannot change the statement. A
        // model without records gives no row and leaves the count at 0, which RunIntervals
        // reports.
        status = StoreRun(store, "SELECT DISTINCT model FROM vantrel_records WHERE model = $1", &model, 1, TakeModel,
                          a->models, problem);
    } else {
        status = StoreRun(store, "SELECT DISTINCT model FROM vantrel_records ORDER BY model", nullptr, 0, TakeModel,
                          a->models, problem);
    }
    // A failed query skips the loop, and a failed study ends it; the models before that one are
    // already printed.
    for (int32_t i = 0; status == 0 && i < a->models->count; i++) {
        status = StudyModelIntervals(store, a->models->names[i], &g_study, problem);
        if (status == 0) {
            if (i > 0)
                printf("\n");
            PrintModelIntervals(&g_study);
        }
    }
    return status;
}

}  // namespace

// 0 when it has studied each model asked (S2's "insufficient data" is a
// statement too); 3 when the store cannot be read or holds no record of
// the model.
int RunIntervals(const DeviceCommand *command) {
    const StoreOptions *options = &command->store;
    static Models models;
    // The names are static and outlive a call, so the count must start again from 0.
    models.count = 0;
    Asking asking = {options->model, &models};
    int read = ReadStore(options->address, StudyModels, &asking);
    if (read != DEVICE_EXIT_DONE)
        return read;
    if (models.count == 0) {
        if (options->model != nullptr)
        {
            char quoted[QUOTED_VALUE_ROOM + 1];
            SayProblem("the store holds no record of the model '%s'", QuoteValue(options->model, quoted));
        }
        else
            SayProblem("%s", "the store holds no record");
        return DEVICE_EXIT_NOTHING_DONE;
    }
    if (OutputIsLost()) {
        ReportLostOutput(nullptr);
        return DEVICE_EXIT_NOTHING_DONE;
    }
    return DEVICE_EXIT_DONE;
}
