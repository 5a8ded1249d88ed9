#include "measure/read_average.h"

int ReadAverage(DeviceHandle handle, int32_t count, int32_t channel, double *average) {
    return ReadAverageReporting(&PROGRAM_REPORTER, handle, count, channel, average);
}

int ReadAverageReporting(const DriverReporter *reporter, DeviceHandle handle, int32_t count, int32_t channel,
                         double *average) {
    double sum = 0.0;
    for (int32_t i = 0; i < count; i++) {
        double reading = 0.0;
        if (CheckDriverCall(reporter, eGet(handle, REQ_AIN_READ, channel, &reading, 0), __LINE__, "eGet REQ_AIN_READ") != 0)
            return -1;
        sum += reading;
    }
    *average = sum / count;
    return 0;
}
