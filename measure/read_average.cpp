/*
 * Reads one channel count times and reduces the samples to an average and, when asked, a standard
 * deviation. The two shorter routines end in ReadAverageSpread, which writes its results only
 * after the last sample has been read.
 */
#include "measure/read_average.h"

#include <math.h>

int ReadAverage(DeviceHandle handle, int32_t count, int32_t channel, double *average) {
    return ReadAverageReporting(&PROGRAM_REPORTER, handle, count, channel, average);
}

int ReadAverageReporting(const DriverReporter *reporter, DeviceHandle handle, int32_t count, int32_t channel,
                         double *average) {
    return ReadAverageSpread(reporter, handle, count, channel, average, nullptr);
}

int ReadAverageSpread(const DriverReporter *reporter, DeviceHandle handle, int32_t count, int32_t channel,
                      double *average, double *deviation) {
    double sum = 0.0;
    // Welford's running mean and sum of squared deviations; the average
    // itself stays the plain sum over the count.
    double runningMean = 0.0;
    double squares = 0.0;
    for (int32_t i = 0; i < count; i++) {
        double reading = 0.0;
        if (CheckDriverCall(reporter, eGet(handle, REQ_AIN_READ, channel, &reading, 0), __LINE__, "eGet REQ_AIN_READ") != 0)
            return -1;
        sum += reading;
        double step = reading - runningMean;
        runningMean += step / (double)(i + 1);
        // step is taken from the mean before this reading, the other factor from the mean after
        // it. Readings 2 and 4 move the mean to 2, then 3, and squares becomes 0 + 2 * 1 = 2.
        squares += step * (reading - runningMean);
    }
    *average = sum / count;
    // Dividing by count - 1 gives the sample deviation; for one sample that divisor would be 0.
    if (deviation != nullptr)
        *deviation = count > 1 ? sqrt(squares / (double)(count - 1)) : 0.0;
    return 0;
}
