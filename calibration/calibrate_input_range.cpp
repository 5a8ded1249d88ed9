#include "calibration/calibrate_input_range.h"

#include <math.h>
#include <stdio.h>

#include "calibration/cal_option.h"
#include "calibration/error_line.h"
#include "calibration/instrument_answer.h"
#include "device_facts/device_facts.h"
#include "measure/fit_line.h"
#include "measure/measuring_setup.h"
#include "measure/read_average.h"

namespace {

// The five points are the zero reference, then one, two and three quarters
// of the range's top voltage and the top voltage itself, each set on DAC0
// with its uncalibrated code.
const double STEP_OF_TOP = 0.25;

// The error columns give the error as a percent of the range's span.
const double PERCENT = 100.0;

// DAC0 drives the jumper to AIN0 and the reference meter.
const int32_t DAC0 = 0;

// Sets the range on AIN0 and on the zero reference, turns DAC0 on, and
// switches to raw output codes and raw readings, so that the fit works on
// the device's own numbers.
int ConfigureInputRange(DeviceHandle handle, double resolution, double rangeCode) {
    const DriverReporter *report = &PROGRAM_REPORTER;
    if (QueueResolution(report, handle, resolution) != 0 || QueueInputRange(report, handle, CH_AIN0, rangeCode) != 0 ||
        QueueInputRange(report, handle, CH_ZERO_REF, rangeCode) != 0 || QueueOutputOn(report, handle, DAC0) != 0 ||
        QueueRawOutputs(report, handle) != 0 || QueueRawReadings(report, handle) != 0)
        return -1;
    return RunQueued(report, handle);
}

// Sets DAC0 to a raw output code.
int SetDac0Code(DeviceHandle handle, double code) {
    return SetOutput(&PROGRAM_REPORTER, handle, DAC0, code);
}

}  // namespace

int CalibrateInputRange(DeviceHandle handle, int32_t edition, int32_t option, double *slope, double *offset) {
    const CalOptionEntry *range = CalOptionEntryFor(option);
    if (range->apexOnly && !IsApexEdition(edition)) {
        printf("Cannot calibrate for this option,  This option is only available for \na Vantrel Apex\n\n");
        return -1;
    }
    double resolution = (range->apexOnly && edition == EDITION_APEX) ? HIGH_RESOLUTION : STANDARD_RESOLUTION;
    // The Apex-only options fit on the scale of resolution 17 whatever was configured.
    double readingScale = range->apexOnly ? HIGH_RESOLUTION_SCALE : 1.0;
    if (ConfigureInputRange(handle, resolution, range->rangeCode) != 0)
        return -1;

    CalPoint points[CAL_POINT_COUNT];
    double codes[CAL_POINT_COUNT];
    double nominalVolts[CAL_POINT_COUNT];
    double step = range->topVolts * STEP_OF_TOP;
    for (int i = 0; i < CAL_POINT_COUNT; i++) {
        int32_t channel = CH_ZERO_REF;
        points[i].y = 0.0;
        codes[i] = 0.0;
        nominalVolts[i] = 0.0;
        if (i > 0) {
            double volts = i < CAL_POINT_COUNT - 1 ? i * step : range->topVolts;
            nominalVolts[i] = volts;
            codes[i] = NominalDacCode(volts);
            printf("Setting DAC0 to %.3f (uncalibrated)\n", volts);
            if (SetDac0Code(handle, codes[i]) != 0)
                return -1;
            if (AskMeterVoltage(&points[i].y) != 0)
                return -1;
            channel = CH_AIN0;
        }
        double average = 0.0;
        if (ReadAverage(handle, SAMPLES_PER_READING, channel, &average) != 0)
            return -1;
        points[i].x = average * readingScale;
    }

    FitLine(points, CAL_POINT_COUNT, slope, offset);
    printf("\nNew calibration values: \nSlope = %.10lf, Offset = %.10lf\n\n", *slope, *offset);

    printf("Error when using new calibration values: \n");
    for (int i = 0; i < CAL_POINT_COUNT; i++) {
        double error = fabs(points[i].y - (points[i].x * *slope + *offset));
        PrintErrorLine(nominalVolts[i], error, error / range->spanVolts * PERCENT);
    }
    printf("\n");

    if (EndRawReadings(&PROGRAM_REPORTER, handle) != 0)
        return -1;
    printf("Error when using current calibration values: \n");
    for (int i = 0; i < CAL_POINT_COUNT; i++) {
        int32_t channel = CH_ZERO_REF;
        if (i > 0) {
            if (SetDac0Code(handle, codes[i]) != 0)
                return -1;
            channel = CH_AIN0;
        }
        double reading = 0.0;
        if (ReadAverage(handle, SAMPLES_PER_READING, channel, &reading) != 0)
            return -1;
        double error = fabs(points[i].y - reading);
        PrintErrorLine(nominalVolts[i], error, error / range->spanVolts * PERCENT);
    }
    printf("\n");

    return EndRawOutputs(&PROGRAM_REPORTER, handle);
}
