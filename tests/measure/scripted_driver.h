#ifndef TESTS_MEASURE_SCRIPTED_DRIVER_H
#define TESTS_MEASURE_SCRIPTED_DRIVER_H

#include "driver/morvaneio.h"

struct ScriptedDriver {
    double sample;       // what every successful eGet returns
    int failAtGet;       // the eGet, counting from 1, that fails; 0 for none
    int32_t failCode;
    int gets;            // eGet calls made
    int textRequests;    // ErrorToString calls made
    int32_t lastRequest;
    int32_t lastChannel;
};

extern ScriptedDriver scriptedDriver;

void ResetScriptedDriver(double sample, int failAtGet, int32_t failCode);

#endif
