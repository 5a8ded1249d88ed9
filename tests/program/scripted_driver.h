#ifndef TESTS_PROGRAM_SCRIPTED_DRIVER_H
#define TESTS_PROGRAM_SCRIPTED_DRIVER_H

#include "driver/morvaneio.h"

struct ScriptedDriver {
    double edition;      // what a read of the edition flag returns: 0 a Vantrel, 1 a Vantrel Apex
    double sample;       // what every other successful eGet returns
    double alternate;    // added to odd and taken from even samples (counting eGets), for a spread; 0 after a reset
    int failAtGet;       // the eGet, counting from 1, that fails; 0 for none
    int32_t failCode;
    int gets;            // eGet calls made
    int textRequests;    // ErrorToString calls made
    int32_t lastRequest;
    int32_t lastChannel;
    double stored[CAL_CONSTANT_COUNT];   // what a table read hands out
    double written[CAL_CONSTANT_COUNT];  // what the last table write carried
    int writes;
    double driverVersion;  // what GetDriverVersion returns: 2.48 after a reset
    int failAtPut;         // the ePut, counting from 1, that fails with failCode; 0 for none
    int puts;              // ePut calls made
};

extern ScriptedDriver scriptedDriver;

// A standard Vantrel (edition 0) whose readings all return sample.
void ResetScriptedDriver(double sample, int failAtGet, int32_t failCode);

#endif
