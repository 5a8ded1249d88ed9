/*
 * Fits a line from volts to output codes by driving the output at each test voltage and measuring
 * it on the input of the same number. CalibrateDac first sends nominal codes to gather the points,
 * then prints two error tables, one with the fitted constants applied here and one with the device
 * applying its own. The order matters: raw output codes end between the two tables, while readings
 * stay raw until both are done.
 */
#include "calibration/calibrate_dac.h"

#include <math.h>
#include <stdio.h>

#include "calibration/error_line.h"
#include "device_facts/device_facts.h"
#include "measure/fit_line.h"
#include "measure/measuring_setup.h"
#include "measure/read_average.h"

namespace {

// An output is measured through its input on the 0 V to +5 V range.
const double MEASURING_RANGE = RANGE_0_5V;
// The percent column is taken of the 5 V span.
const double PERCENT_PER_VOLT = 20.0;

static_assert(sizeof DAC_TEST_VOLTS / sizeof DAC_TEST_VOLTS[0] == CAL_POINT_COUNT,
              "a fit's points, one at each test voltage");

// A step that cannot be queued ends the calibration before RunQueued is reached.
int ConfigureDac(DeviceHandle handle, int32_t output) {
    const DriverReporter *report = &PROGRAM_REPORTER;
    if (QueueResolution(report, handle, STANDARD_RESOLUTION) != 0 ||
        QueueInputRange(report, handle, output, MEASURING_RANGE) != 0 || QueueOutputOn(report, handle, output) != 0 ||
        QueueRawOutputs(report, handle) != 0 || QueueRawReadings(report, handle) != 0)
        return -1;
    return RunQueued(report, handle);
}

// Sets the output, then measures it through its input in volts.
int SetAndMeasure(DeviceHandle handle, int32_t output, double value, double inputSlope, double inputOffset,
                  double *measured) {
    if (SetOutput(&PROGRAM_REPORTER, handle, output, value) != 0)
        return -1;
    double average = 0.0;
    if (ReadAverage(handle, SAMPLES_PER_READING, output, &average) != 0)
        return -1;
    *measured = average * inputSlope + inputOffset;
    return 0;
}

// One error table: each test voltage V is sent as slope × V + offset.
int PrintErrorPass(DeviceHandle handle, int32_t output, double inputSlope, double inputOffset, double slope,
                   double offset) {
    for (int i = 0; i < CAL_POINT_COUNT; i++) {
        double volts = DAC_TEST_VOLTS[i];
        double measured = 0.0;
        if (SetAndMeasure(handle, output, slope * volts + offset, inputSlope, inputOffset, &measured) != 0)
            return -1;
        // The sign is dropped: 2.0 V wanted and 1.998 V measured gives 0.002 V, printed as 0.04
        // percent.
        double error = fabs(volts - measured);
        PrintErrorLine(volts, error, error * PERCENT_PER_VOLT);
    }
    printf("\n");
    return 0;
}

}  // namespace

int CalibrateDac(DeviceHandle handle, int32_t output, double inputSlope, double inputOffset, double *slope,
                 double *offset) {
    if (ConfigureDac(handle, output) != 0)
        return -1;

    CalPoint points[CAL_POINT_COUNT];
    for (int i = 0; i < CAL_POINT_COUNT; i++) {
        double volts = DAC_TEST_VOLTS[i];
        printf("Setting DAC%d to %.3lf (uncalibrated)\n", (int)output, volts);
        double code = NominalDacCode(volts);
        // The code is y and the measured voltage x, so the fit gives codes from volts, the
        // direction PrintErrorPass applies it in. For 1 V the nominal code is about 842.8.
        points[i].y = code;
        if (SetAndMeasure(handle, output, code, inputSlope, inputOffset, &points[i].x) != 0)
            return -1;
    }

    FitLine(points, CAL_POINT_COUNT, slope, offset);
    printf("\nNew calibration values: \nSlope = %.10lf, Offset = %.10lf\n\n", *slope, *offset);

    printf("Error when using new calibration values: \n");
    if (PrintErrorPass(handle, output, inputSlope, inputOffset, *slope, *offset) != 0)
        return -1;

    // From here the device turns volts into codes through its current constants.
    if (EndRawOutputs(&PROGRAM_REPORTER, handle) != 0)
        return -1;
    printf("Error when using current calibration values: \n");
    // Slope 1 and offset 0 send the plain voltage, which the device now converts itself.
    if (PrintErrorPass(handle, output, inputSlope, inputOffset, 1.0, 0.0) != 0)
        return -1;

    // Both tables turn raw averages into volts with inputSlope and inputOffset, so raw readings
    // cannot end any earlier.
    return EndRawReadings(&PROGRAM_REPORTER, handle);
}
