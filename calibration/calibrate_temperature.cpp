/*
 * Finds the sensor's kelvin per count from a single point, taking the line through zero, which is
 * why there is a slope and no offset. CalibrateTemperature then prints two errors against the same
 * entered temperature, each from a fresh average. The first multiplies raw counts by the new
 * slope; the second needs raw readings ended.
 */
#include "calibration/calibrate_temperature.h"

#include <math.h>
#include <stdio.h>

#include "calibration/instrument_answer.h"
#include "device_facts/device_facts.h"
#include "measure/measuring_setup.h"
#include "measure/read_average.h"

namespace {

int ConfigureTemperature(DeviceHandle handle) {
    const DriverReporter *report = &PROGRAM_REPORTER;
    if (QueueResolution(report, handle, STANDARD_RESOLUTION) != 0 || QueueRawReadings(report, handle) != 0)
        return -1;
    return RunQueued(report, handle);
}

// Prints how far kelvinPerReading × a fresh sensor reading lies from the
// entered temperature.
int PrintTemperatureError(DeviceHandle handle, double celsius, double kelvinPerReading) {
    double reading = 0.0;
    if (ReadAverage(handle, SAMPLES_PER_READING, CH_TEMP_SENSOR, &reading) != 0)
        return -1;
    double kelvin = reading * kelvinPerReading;
    // With 25 entered, 298.40 K becomes 25.25 degrees C and prints an error of 0.25.
    printf(" %.10lf degrees C error\n\n", fabs(celsius - (kelvin - KELVIN_OFFSET)));
    return 0;
}

}  // namespace

int CalibrateTemperature(DeviceHandle handle, double *slope) {
    if (ConfigureTemperature(handle) != 0)
        return -1;

    double celsius = 0.0;
    if (AskTemperature(&celsius) != 0)
        return -1;
    // At 25 degrees C a raw average of 12000 gives 298.15 / 12000, about 0.0248458. An average of
    // 0 gives a slope that is not finite, which RunCalibration refuses.
    double raw = 0.0;
    if (ReadAverage(handle, SAMPLES_PER_READING, CH_TEMP_SENSOR, &raw) != 0)
        return -1;
    *slope = (celsius + KELVIN_OFFSET) / raw;
    printf("\nNew calibration value: \nSlope = %.10lf\n\n", *slope);

    printf("Error when using new calibration value: \n");
    if (PrintTemperatureError(handle, celsius, *slope) != 0)
        return -1;

    // From here the sensor reads in kelvin through the current constants.
    if (EndRawReadings(&PROGRAM_REPORTER, handle) != 0)
        return -1;
    printf("Error when using current calibration value: \n");
    return PrintTemperatureError(handle, celsius, 1.0);
}
