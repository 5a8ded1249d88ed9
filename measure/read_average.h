#ifndef MEASURE_READ_AVERAGE_H
#define MEASURE_READ_AVERAGE_H

#include <stdint.h>

#include "driver/morvaneio.h"
#include "measure/report_if_error.h"

enum { SAMPLES_PER_READING = 32 };

// Averages count back-to-back readings of one channel. On a failed sample
// it reports, returns -1 and leaves *average as it was.
int ReadAverage(DeviceHandle handle, int32_t count, int32_t channel, double *average);

// The same, a failed sample told through reporter.
int ReadAverageReporting(const DriverReporter *reporter, DeviceHandle handle, int32_t count, int32_t channel,
                         double *average);

// The same, and the samples' standard deviation in *deviation (0 for a
// single sample), which a measurement's uncertainty needs; both are left
// as they were on a failure.
int ReadAverageSpread(const DriverReporter *reporter, DeviceHandle handle, int32_t count, int32_t channel,
                      double *average, double *deviation);

#endif
