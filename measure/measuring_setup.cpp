/*
 * Turns each setup step into one driver request and passes its code through CheckDriverCall. Order
 * matters: a queued request takes effect at RunQueued, so a raw output code belongs after the
 * batch that turns raw outputs on, and the two End routines come once the raw work is done.
 */
#include "measure/measuring_setup.h"

// Each request carries the name of its operation for a reporter that tells it.
int QueueResolution(const DriverReporter *reporter, DeviceHandle handle, double resolution) {
    return CheckDriverCall(reporter, AddRequest(handle, REQ_CONFIG_PUT, CFG_AIN_RESOLUTION, resolution, 0, 0), __LINE__, "AddRequest REQ_CONFIG_PUT CFG_AIN_RESOLUTION");
}

int QueueInputRange(const DriverReporter *reporter, DeviceHandle handle, int32_t channel, double rangeCode) {
    return CheckDriverCall(reporter, AddRequest(handle, REQ_AIN_RANGE_SET, channel, rangeCode, 0, 0), __LINE__, "AddRequest REQ_AIN_RANGE_SET");
}

int QueueOutputOn(const DriverReporter *reporter, DeviceHandle handle, int32_t output) {
    return CheckDriverCall(reporter, AddRequest(handle, REQ_DAC_ENABLE, output, 1, 0, 0), __LINE__, "AddRequest REQ_DAC_ENABLE");
}

int QueueRawOutputs(const DriverReporter *reporter, DeviceHandle handle) {
    return CheckDriverCall(reporter, AddRequest(handle, REQ_CONFIG_PUT, CFG_DAC_RAW, 1, 0, 0), __LINE__, "AddRequest REQ_CONFIG_PUT CFG_DAC_RAW");
}

int QueueRawReadings(const DriverReporter *reporter, DeviceHandle handle) {
    return CheckDriverCall(reporter, AddRequest(handle, REQ_CONFIG_PUT, CFG_AIN_RAW, 1, 0, 0), __LINE__, "AddRequest REQ_CONFIG_PUT CFG_AIN_RAW");
}

int RunQueued(const DriverReporter *reporter, DeviceHandle handle) {
    // A 0 from a Queue routine covers only the adding of its request; the code for running the
    // batch is checked here.
    return CheckDriverCall(reporter, GoOne(handle), __LINE__, "GoOne");
}

int SetOutput(const DriverReporter *reporter, DeviceHandle handle, int32_t output, double value) {
    // The value goes to the driver as given, so the mode in force at this moment decides whether 2
    // means code 2 or 2 V.
    return CheckDriverCall(reporter, ePut(handle, REQ_DAC_SET, output, value, 0), __LINE__, "ePut REQ_DAC_SET");
}

int EndRawOutputs(const DriverReporter *reporter, DeviceHandle handle) {
    // The same configuration item as in QueueRawOutputs, set to 0 and sent with ePut, so it needs
    // no RunQueued.
    return CheckDriverCall(reporter, ePut(handle, REQ_CONFIG_PUT, CFG_DAC_RAW, 0, 0), __LINE__, "ePut REQ_CONFIG_PUT CFG_DAC_RAW");
}

int EndRawReadings(const DriverReporter *reporter, DeviceHandle handle) {
    return CheckDriverCall(reporter, ePut(handle, REQ_CONFIG_PUT, CFG_AIN_RAW, 0, 0), __LINE__, "ePut REQ_CONFIG_PUT CFG_AIN_RAW");
}
