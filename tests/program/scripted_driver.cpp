// A driver whose edition flag is scripted, whose every reading returns
// the scripted sample, whose N-th eGet or ePut can be told to fail, and which hands out and keeps whole tables
// of constants, so that the measuring routines and the calibration run can
// be checked against known readings and tables.
#include "tests/program/scripted_driver.h"

#include <stdio.h>
#include <string.h>

ScriptedDriver scriptedDriver;

void ResetScriptedDriver(double sample, int failAtGet, int32_t failCode) {
    memset(&scriptedDriver, 0, sizeof scriptedDriver);
    scriptedDriver.sample = sample;
    scriptedDriver.failAtGet = failAtGet;
    scriptedDriver.failCode = failCode;
    scriptedDriver.driverVersion = 2.48;
}

extern "C" {

double GetDriverVersion(void) { return scriptedDriver.driverVersion; }

MorvaneError OpenMorvane(int32_t, int32_t, const char *, int32_t, DeviceHandle *handle) {
    *handle = 1;
    return 0;
}

MorvaneError AddRequest(DeviceHandle, int32_t, int32_t, double, MorvaneExtra, double) { return 0; }

MorvaneError GoOne(DeviceHandle) { return 0; }

MorvaneError ePut(DeviceHandle, int32_t request, int32_t, double, MorvaneExtra extra) {
    scriptedDriver.puts++;
    if (scriptedDriver.puts == scriptedDriver.failAtPut)
        return scriptedDriver.failCode;
    if (request == REQ_CAL_WRITE) {
        memcpy(scriptedDriver.written, reinterpret_cast<const double *>(extra), sizeof scriptedDriver.written);
        scriptedDriver.writes++;
    }
    return 0;
}

MorvaneError eGet(DeviceHandle, int32_t request, int32_t channel, double *value, MorvaneExtra extra) {
    if (request == REQ_CAL_READ) {
        memcpy(reinterpret_cast<double *>(extra), scriptedDriver.stored, sizeof scriptedDriver.stored);
        return 0;
    }
    scriptedDriver.gets++;
    scriptedDriver.lastRequest = request;
    scriptedDriver.lastChannel = channel;
    if (scriptedDriver.gets == scriptedDriver.failAtGet)
        return scriptedDriver.failCode;
    double spread = scriptedDriver.gets % 2 == 1 ? scriptedDriver.alternate : -scriptedDriver.alternate;
    if (value != nullptr)
        *value = request == REQ_CONFIG_GET && channel == CFG_APEX_EDITION ? scriptedDriver.edition
                                                                         : scriptedDriver.sample + spread;
    return 0;
}

void ErrorToString(MorvaneError code, char *text) {
    scriptedDriver.textRequests++;
    snprintf(text, ERROR_TEXT_SIZE, "scripted failure %d", (int)code);
}

}
