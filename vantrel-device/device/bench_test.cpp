#include "vantrel-device/device/bench_test.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "device_facts/device_facts.h"
#include "measure/measuring_setup.h"
#include "measure/read_average.h"

namespace {

// As many samples a reading as the program averages.
const int32_t SAMPLES = SAMPLES_PER_READING;

// The jumper test: the nominal codes of these two voltages must move the
// input by their difference, within this part of it.
const double JUMPER_LOW_VOLTS = 1.0;
const double JUMPER_HIGH_VOLTS = 4.0;
const double JUMPER_TOLERANCE = 0.10;
// The outputs are measured on the 0 V to +5 V input range, as the program measures them.
const QuantityFacts *MeasuringInput() { return QuantityFactsOf(QUANTITY_0_5V); }

// That range's nominal scale at resolution 17: 2^17 counts over its 5 V. A
// jumper is judged on it, since a wire carries the voltage or not whatever
// the input's constants are; a device's own gain is within a few percent
// of it.
double NominalVoltsPerCount() { return MeasuringInput()->spanVolts / COUNTS_OVER_SPAN; }

int AverageRaw(DeviceHandle handle, int32_t channel, double *average) {
    return ReadAverageReporting(&TOOL_REPORTER, handle, SAMPLES, channel, average);
}

int SetCode(DeviceHandle handle, int32_t output, double code) { return SetOutput(&TOOL_REPORTER, handle, output, code); }

bool InputConstantsUsable(const ConstantsTable *table) {
    double slope = table->constants[MeasuringInput()->slopeSlot];
    return isfinite(slope) && slope > 0.0 && isfinite(table->constants[MeasuringInput()->offsetSlot]);
}

enum { VOLTS_TEXT_SIZE = 32 };

// Millivolts, as "%.3f" writes them, but a value that rounds to zero is
// 0.000 whatever its sign: an open input that drifts a hair below zero
// moved nothing.
void FormatVolts(double volts, char text[VOLTS_TEXT_SIZE]) {
    snprintf(text, VOLTS_TEXT_SIZE, "%.3f", volts);
    if (strcmp(text, "-0.000") == 0)
        snprintf(text, VOLTS_TEXT_SIZE, "%s", "0.000");
}

}  // namespace

int ConfigureBench(Bench *bench) {
    DeviceHandle handle = bench->handle;
    const DriverReporter *report = &TOOL_REPORTER;
    if (QueueResolution(report, handle, STANDARD_RESOLUTION) != 0)
        return -1;
    for (int32_t channel = CH_AIN0; channel <= CH_AIN1; channel++) {
        if (QueueInputRange(report, handle, channel, RANGE_0_5V) != 0 || QueueOutputOn(report, handle, channel) != 0)
            return -1;
    }
    if (QueueRawOutputs(report, handle) != 0 || QueueRawReadings(report, handle) != 0 || RunQueued(report, handle) != 0)
        return -1;
    bench->configured = true;
    return 0;
}

int RestoreBench(const Bench *bench) {
    int result = 0;
    if (bench->configured) {
        for (int32_t output = 0; output <= 1; output++) {
            if (SetCode(bench->handle, output, NominalDacCode(0.0)) != 0)
                result = -1;
        }
    }
    if (EndRawOutputs(&TOOL_REPORTER, bench->handle) != 0)
        result = -1;
    if (EndRawReadings(&TOOL_REPORTER, bench->handle) != 0)
        result = -1;
    return result;
}

// The other output stays at 0 V, so a jumper to the wrong input shows.
int TestJumper(Bench *bench, int32_t output, const ConstantsTable *table, JumperState *state) {
    if (!InputConstantsUsable(table)) {
        const QuantityFacts *input = MeasuringInput();
        printf("jumper DAC%d to AIN%d: cannot be measured: slots %d and %d (%s) are not usable: calibrate "
               "%s (option %d) or restore a saved table\n",
               (int)output, (int)output, (int)input->slopeSlot, (int)input->offsetSlot, input->name, input->name,
               (int)input->quantity);
        *state = JUMPER_NOT_MEASURED;
        return 0;
    }
    double slope = table->constants[MeasuringInput()->slopeSlot];
    double offset = table->constants[MeasuringInput()->offsetSlot];
    if (SetCode(bench->handle, 1 - output, NominalDacCode(0.0)) != 0)
        return -1;
    double volts[2] = {JUMPER_LOW_VOLTS, JUMPER_HIGH_VOLTS};
    double counts[2] = {0.0, 0.0};
    for (int i = 0; i < 2; i++) {
        if (SetCode(bench->handle, output, NominalDacCode(volts[i])) != 0 ||
            AverageRaw(bench->handle, output, &counts[i]) != 0)
            return -1;
    }
    double wanted = JUMPER_HIGH_VOLTS - JUMPER_LOW_VOLTS;
    double moved = (counts[1] * slope + offset) - (counts[0] * slope + offset);
    double movedNominally = (counts[1] - counts[0]) * NominalVoltsPerCount();
    bool fitted = fabs(movedNominally - wanted) <= JUMPER_TOLERANCE * wanted;
    char shown[VOLTS_TEXT_SIZE];
    FormatVolts(moved, shown);
    if (!fitted)
        printf("jumper DAC%d to AIN%d: AIN%d moved %s V for %g V: fit the jumper from DAC%d to AIN%d\n",
               (int)output, (int)output, (int)output, shown, wanted, (int)output, (int)output);
    else if (fabs(moved - wanted) <= JUMPER_TOLERANCE * wanted)
        printf("jumper DAC%d to AIN%d: AIN%d moved %s V for %g V: ok\n", (int)output, (int)output, (int)output,
               shown, wanted);
    else {
        // The counts followed the output, the constants made something
        // else of them: the jumper is there, the input's table is not right.
        char nominal[VOLTS_TEXT_SIZE];
        FormatVolts(movedNominally, nominal);
        printf("jumper DAC%d to AIN%d: AIN%d moved %s V for %g V through its constants, %s V on its nominal "
               "scale: the jumper is fitted; the constants of %s (option %d) are far off\n",
               (int)output, (int)output, (int)output, shown, wanted, nominal, MeasuringInput()->name,
               (int)MeasuringInput()->quantity);
    }
    if (!fitted)
        *state = JUMPER_MISSING;
    else
        *state = fabs(moved - wanted) <= JUMPER_TOLERANCE * wanted ? JUMPER_FITTED : JUMPER_FITTED_TABLE_OFF;
    return 0;
}
