/*
 * Takes the readings of a verification and leaves them in measured and in the record's conditions,
 * without judging any of them. MeasureDevice runs the stages in a fixed order and returns at the
 * first one that does not end in VERIFY_MEASURED, so whatever was filled by then stays partial.
 * The voltages each output is set to are worked out once, before the first is set, and
 * MeasureVoltage then takes them by index. Driver calls, prompts and instruments report failure by
 * a nonzero return, and Interrupted() is asked separately to tell an interrupt from a real
 * failure.
 */
#include "vantrel-device/verification/verify_sequence.h"

#include <math.h>
#include <stdio.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/basics/interruption.h"
#include "vantrel-device/device/bench_test.h"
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
VerifyOutcome MeasureVoltage(const VerifyDevice *device, int32_t index, Measurements *measured,
                             ReferenceInstruments *instruments) {
    if (Interrupted())
        return VERIFY_INTERRUPTED;
    // The nominal voltage decides which ranges are read, while the outputs and the meter's
    // expected value use the on-code voltages, so rounding to a code cannot change a range's set
    // of points.
    double volts = VERIFY_VOLTS[index];
    // Each output on a whole code near the voltage, through its own constants.
    double dac0 = measured->outputVolts[0][index];
    double dac1 = measured->outputVolts[1][index];
    printf("\nSetting DAC0 to %.6f V\n", dac0);
    if (SetOutputVolts(device, 0, dac0) != 0 || SetOutputVolts(device, 1, dac1) != 0)
        return VERIFY_FAILED;
    ReferenceReading *meter = &measured->meter[index];
    if (instruments->has[BENCH_METER]) {
        if (ReadMeterAt(instruments, dac0, meter) != 0)
            return Interrupted() ? VERIFY_INTERRUPTED : VERIFY_INSTRUMENT_FAILED;
    } else if (AskMeterReading(dac0, &meter->value, &meter->resolution) != 0) {
        return Interrupted() ? VERIFY_INTERRUPTED : VERIFY_INPUT_ENDED;
    }
    for (int32_t r = 0; r < measured->rangeCount; r++) {
        RangeReadings *range = &measured->ranges[r];
        if (Interrupted())
            return VERIFY_INTERRUPTED;
        // A skipped range's entry in points stays as the caller left it. As the zero reference is
        // read below this test and only at index 0, a range must cover the first voltage, 0.3 V,
        // to get one.
        if (!RangeCovers(range->option, volts))
            continue;
        const QuantityFacts *entry = QuantityFactsOf(range->option);
        if (SetInputRange(device, range->resolution, entry->rangeCode) != 0)
            return VERIFY_FAILED;
        // The zero reference, once for each range, with the first voltage.
        if (index == 0 && ReadSamples(device, CH_ZERO_REF, &range->zero) != 0)
            return VERIFY_FAILED;
        if (ReadSamples(device, CH_AIN0, &range->points[index]) != 0)
            return VERIFY_FAILED;
    }
    // The last range read leaves its own resolution set, so the standard one is put back before
    // AIN1 is read.
    if (SetResolution(device, STANDARD_RESOLUTION) != 0 || ReadSamples(device, CH_AIN1, &measured->dac1[index]) != 0)
        return VERIFY_FAILED;
    return VERIFY_MEASURED;
}

// The jumpers, tested as check tests them, each with its line; a missing
// one stops the verification before anything is measured, and so does an
// interrupt, after the jumper being tested.
VerifyOutcome TestJumpers(DeviceHandle handle, const ConstantsTable *table) {
    Bench bench = {handle, false};
    JumperState states[2] = {JUMPER_FITTED, JUMPER_FITTED};
    int tested = ConfigureBench(&bench);
    // A jumper left untested by a failure or an interrupt keeps JUMPER_FITTED, so an interrupt
    // alone still ends in VERIFY_MEASURED; the caller has to ask Interrupted() itself.
    for (int32_t output = 0; output <= 1 && tested == 0 && !Interrupted(); output++)
        tested = TestJumper(&bench, output, table, &states[output]);
    // Runs even when configuring or testing failed, and its own failure counts as much as theirs.
    int restored = RestoreBench(&bench);
    if (tested != 0 || restored != 0)
        return VERIFY_FAILED;
    for (int32_t output = 0; output <= 1; output++) {
        if (states[output] == JUMPER_MISSING)
            return VERIFY_NO_JUMPER;
    }
    return VERIFY_MEASURED;
}

}  // namespace

VerifyOutcome MeasureDevice(VerifyDevice *device, Measurements *measured, VerificationRecord *record,
                            ReferenceInstruments *instruments) {
    VerifyOutcome jumpers = TestJumpers(device->handle, &record->table);
    if (jumpers != VERIFY_MEASURED || Interrupted())
        return Interrupted() ? VERIFY_INTERRUPTED : jumpers;
    RecordConditions *conditions = &record->conditions;
    printf("\n");
    if (AskAmbientTemperature(&conditions->hasAmbientTemperature, &conditions->ambientTemperature) != 0 ||
        AskRelativeHumidity(&conditions->hasHumidity, &conditions->relativeHumidity) != 0)
        return Interrupted() ? VERIFY_INTERRUPTED : VERIFY_INPUT_ENDED;
    for (int32_t i = 0; i < VERIFY_VOLT_COUNT; i++) {
        for (int32_t output = 0; output <= 1; output++)
            measured->outputVolts[output][i] = OnCodeVolts(&record->table, output, VERIFY_VOLTS[i]);
    }
    // Follows the jumper test, which configures and restores the device for itself.
    if (ConfigureVerify(device) != 0 || ReadCelsius(device, &conditions->deviceTemperatureStart) != 0)
        return VERIFY_FAILED;
    for (int32_t i = 0; i < VERIFY_VOLT_COUNT; i++) {
        VerifyOutcome outcome = MeasureVoltage(device, i, measured, instruments);
        if (outcome != VERIFY_MEASURED)
            return outcome;
    }
    // Catches an interrupt that came after the last voltage's final check, before the thermometer
    // is turned to.
    if (Interrupted())
        return VERIFY_INTERRUPTED;
    printf("\n");
    if (instruments->has[BENCH_THERMOMETER]) {
        if (ReadThermometerNow(instruments, conditions->deviceTemperatureStart, &measured->thermometer) != 0)
            return Interrupted() ? VERIFY_INTERRUPTED : VERIFY_INSTRUMENT_FAILED;
    } else if (AskThermometerReading(conditions->deviceTemperatureStart, &measured->thermometer.value,
                                     &measured->thermometer.resolution) != 0) {
        return Interrupted() ? VERIFY_INTERRUPTED : VERIFY_INPUT_ENDED;
    }
    conditions->temperature = measured->thermometer.value;
    if (ReadSamples(device, CH_TEMP_SENSOR, &measured->sensor) != 0)
        return VERIFY_FAILED;
    const QuantityFacts *sensor = QuantityFactsOf(QUANTITY_TEMPERATURE);
    // The size of the slope alone matters here: -0.02 kelvin per count would give 0.02.
    measured->sensorCount = fabs(record->table.constants[sensor->slopeSlot]);
    return ReadCelsius(device, &conditions->deviceTemperatureEnd) == 0 ? VERIFY_MEASURED : VERIFY_FAILED;
}
