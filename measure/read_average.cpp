#include "measure/read_average.h"

#include "measure/report_if_error.h"

int ReadAverage(DeviceHandle handle, int32_t count, int32_t channel, double *average) {
    double sum = 0.0;
    for (int32_t i = 0; i < count; i++) {
        double reading = 0.0;
        if (ReportIfError(eGet(handle, REQ_AIN_READ, channel, &reading, 0), __LINE__) != 0)
            return -1;
        sum += reading;
    }
    *average = sum / count;
    return 0;
}
