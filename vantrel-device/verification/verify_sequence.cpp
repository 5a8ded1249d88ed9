#include "vantrel-device/verification/verify_sequence.h"

#include <math.h>
#include <stdio.h>

#include "calibration/cal_constants.h"
#include "calibration/cal_option.h"
#include "vantrel-device/verification/verify_prompt.h"

namespace {

int ReadCelsius(const VerifyDevice *device, double *celsius) {
    SampleMean sensor;
    if (ReadSamples(device, CH_TEMP_SENSOR, &sensor) != 0)
        return -1;
    *celsius = sensor.mean - KELVIN_OFFSET;
    return 0;
}

// One voltage: DAC0 and DAC1 set, the meter read, then every input range
// that covers it, and DAC1 on AIN1.
VerifyOutcome MeasureVoltage(const VerifyDevice *device, int32_t index, Measurements *measured) {
    double volts = VERIFY_VOLTS[index];
    printf("\nSetting DAC0 to %.3f V\n", volts);
    if (SetOutputVolts(device, 0, volts) != 0 || SetOutputVolts(device, 1, volts) != 0)
        return VERIFY_FAILED;
    TypedReading *meter = &measured->meter[index];
    if (AskMeterReading(volts, &meter->value, &meter->resolution) != 0)
        return VERIFY_INPUT_ENDED;
    for (int32_t r = 0; r < measured->rangeCount; r++) {
        RangeReadings *range = &measured->ranges[r];
        if (!RangeCovers(range->option, volts))
            continue;
        const CalOptionEntry *entry = CalOptionEntryFor(range->option);
        if (SetInputRange(device, range->resolution, entry->rangeCode) != 0)
            return VERIFY_FAILED;
        // The zero reference, once for each range, with the first voltage.
        if (index == 0 && ReadSamples(device, CH_ZERO_REF, &range->zero) != 0)
            return VERIFY_FAILED;
        if (ReadSamples(device, CH_AIN0, &range->points[index]) != 0)
            return VERIFY_FAILED;
    }
    if (SetResolution(device, STANDARD_RESOLUTION) != 0 || ReadSamples(device, CH_AIN1, &measured->dac1[index]) != 0)
        return VERIFY_FAILED;
    return VERIFY_MEASURED;
}

}  // namespace

VerifyOutcome MeasureDevice(VerifyDevice *device, Measurements *measured, VerificationRecord *record) {
    if (ConfigureVerify(device) != 0 || ReadCelsius(device, &record->temperatureStart) != 0)
        return VERIFY_FAILED;
    for (int32_t i = 0; i < VERIFY_VOLT_COUNT; i++) {
        VerifyOutcome outcome = MeasureVoltage(device, i, measured);
        if (outcome != VERIFY_MEASURED)
            return outcome;
    }
    printf("\n");
    if (AskThermometerReading(&measured->thermometer.value, &measured->thermometer.resolution) != 0)
        return VERIFY_INPUT_ENDED;
    if (ReadSamples(device, CH_TEMP_SENSOR, &measured->sensor) != 0)
        return VERIFY_FAILED;
    const CalOptionEntry *sensor = CalOptionEntryFor(CAL_OPTION_TEMPERATURE);
    measured->sensorCount = fabs(record->table.constants[sensor->slopeSlot]);
    return ReadCelsius(device, &record->temperatureEnd) == 0 ? VERIFY_MEASURED : VERIFY_FAILED;
}
