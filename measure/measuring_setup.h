#ifndef MEASURE_MEASURING_SETUP_H
#define MEASURE_MEASURING_SETUP_H

#include <stdint.h>

#include "driver/morvaneio.h"
#include "measure/report_if_error.h"

// The requests that set a device up for measuring. The Queue routines add
// one request to the batch that RunQueued sends; the others act at once.
// Each returns 0, or -1 after reporting the failed call through reporter.

int QueueResolution(const DriverReporter *reporter, DeviceHandle handle, double resolution);
int QueueInputRange(const DriverReporter *reporter, DeviceHandle handle, int32_t channel, double rangeCode);
int QueueOutputOn(const DriverReporter *reporter, DeviceHandle handle, int32_t output);

// Raw output codes, and raw readings, so that a fit works on the device's
// own numbers rather than through its constants.
int QueueRawOutputs(const DriverReporter *reporter, DeviceHandle handle);
int QueueRawReadings(const DriverReporter *reporter, DeviceHandle handle);

int RunQueued(const DriverReporter *reporter, DeviceHandle handle);

// Sets an output to a code (raw) or a voltage (through the constants).
int SetOutput(const DriverReporter *reporter, DeviceHandle handle, int32_t output, double value);

// Back to outputs and readings through the device's constants.
int EndRawOutputs(const DriverReporter *reporter, DeviceHandle handle);
int EndRawReadings(const DriverReporter *reporter, DeviceHandle handle);

#endif
