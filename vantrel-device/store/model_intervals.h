// The intervals of every device of one model in the store, as each
// device's history finds them (an as left and the next as found), and
// what A3 pooled and S2 make of them.
#ifndef VANTREL_DEVICE_STORE_MODEL_INTERVALS_H
#define VANTREL_DEVICE_STORE_MODEL_INTERVALS_H

#include <stdint.h>

#include "vantrel-device/basics/free_text.h"
#include "vantrel-device/reports/history_reliability.h"
#include "vantrel-device/store/interval_analysis.h"
#include "vantrel-device/store/store.h"

enum { MODEL_INTERVAL_LIMIT = 200000 };

struct ModelIntervals {
    char model[FREE_TEXT_SIZE];
    int32_t devices;       // assets of the model with one interval or more
    int32_t skipped;       // assets whose records are of two editions
    int32_t count;
    ModelInterval intervals[MODEL_INTERVAL_LIMIT];
    double meanDays;
    bool a3Stated;         // RELIABILITY_FEWEST_INTERVALS or more
    ReliabilityTest a3;
    double a3Days;         // the mean interval times A3's factor
    int32_t groupCount;
    IntervalGroup groups[S2_GROUP_LIMIT];
    S2Fit s2;
};

// Studies the model's devices (model as the records name the edition).
int StudyModelIntervals(Store *store, const char *model, ModelIntervals *study, char problem[PROBLEM_TEXT_SIZE]);

void PrintModelIntervals(const ModelIntervals *study);

#endif
