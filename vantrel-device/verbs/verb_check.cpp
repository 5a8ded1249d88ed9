#include <math.h>
#include <stdio.h>
#include <string.h>

#include "calibration/cal_constants.h"
#include "calibration/cal_option.h"
#include "measure/device_access.h"
#include "measure/measuring_setup.h"
#include "measure/read_average.h"
#include "vantrel-device/basics/edition_name.h"
#include "vantrel-device//constants/constants_file.h"
#include "vantrel-device/device/device_link.h"
#include "vantrel-device/constants/slot_names.h"
#include "vantrel-device/verbs/verbs.h"

namespace {

// As many samples a reading as the program averages.
const int32_t SAMPLES = SAMPLES_PER_READING;

const double NOMINAL_DAC_SLOPE = DAC_CODE_SPAN / DAC_FULL_SCALE_V;  // codes per volt
const double DAC_SLOPE_TOLERANCE = 0.05;
const double DAC_OFFSET_LIMIT_CODES = 100.0;

// The jumper test: the nominal codes of these two voltages must move the
// input by their difference, within this part of it.
const double JUMPER_LOW_VOLTS = 1.0;
const double JUMPER_HIGH_VOLTS = 4.0;
const double JUMPER_TOLERANCE = 0.10;

const double LOWEST_CELSIUS = 0.0;
const double HIGHEST_CELSIUS = 50.0;

// The outputs are measured on the 0 V to +5 V input range, as the program measures them.
const CalOptionEntry *MeasuringInput() { return CalOptionEntryFor(CAL_OPTION_0_5V); }

struct Bench {
    DeviceHandle handle;
    bool configured;  // raw modes on and both outputs enabled
    bool allOk;
};

void Judge(Bench *bench, bool ok) {
    if (!ok)
        bench->allOk = false;
}

void OptionAdvice(const SlotOwner *owner, char *text, size_t size) {
    snprintf(text, size, "calibrate %s (option %d) or restore a saved table", owner->name, (int)owner->option);
}

// One line for a slot that fails, named with its value and its option.
void ReportSlot(int32_t slot, double value, const char *fault) {
    SlotOwner owner;
    if (FindSlotOwner(slot, &owner)) {
        char advice[120];
        OptionAdvice(&owner, advice, sizeof advice);
        printf("stored constants: slot %d (%s %s) is %.17g, %s: %s\n", (int)slot, owner.name,
               owner.isSlope ? "slope" : "offset", value, fault, advice);
    } else {
        printf("stored constants: slot %d is %.17g, %s: restore a saved table\n", (int)slot, value, fault);
    }
}

bool JudgeConstants(const ConstantsTable *table, double edition) {
    bool ok = true;
    for (int32_t slot = 0; slot < CAL_CONSTANT_COUNT; slot++) {
        if (!isfinite(table->constants[slot])) {
            ReportSlot(slot, table->constants[slot], "not a finite number");
            ok = false;
        }
    }
    for (int32_t option = CAL_OPTION_PM_5V; option <= CAL_OPTION_TEMPERATURE; option++) {
        const CalOptionEntry *entry = CalOptionEntryFor(option);
        // A standard device is not calibrated on the Apex's own ranges.
        if (entry == nullptr || (entry->apexOnly && !IsApexEdition(edition)))
            continue;
        double slope = table->constants[entry->slopeSlot];
        if (!isfinite(slope))
            continue;  // already named
        if (!(slope > 0.0)) {
            ReportSlot(entry->slopeSlot, slope, "not greater than 0");
            ok = false;
            continue;
        }
        if (entry->kind != CAL_KIND_OUTPUT)
            continue;
        if (fabs(slope - NOMINAL_DAC_SLOPE) > DAC_SLOPE_TOLERANCE * NOMINAL_DAC_SLOPE) {
            char fault[100];
            snprintf(fault, sizeof fault, "not within %g %% of %.3f codes per volt", DAC_SLOPE_TOLERANCE * 100.0,
                     NOMINAL_DAC_SLOPE);
            ReportSlot(entry->slopeSlot, slope, fault);
            ok = false;
        }
        double offset = table->constants[entry->offsetSlot];
        if (isfinite(offset) && fabs(offset) > DAC_OFFSET_LIMIT_CODES) {
            char fault[100];
            snprintf(fault, sizeof fault, "not within %g codes of 0", DAC_OFFSET_LIMIT_CODES);
            ReportSlot(entry->offsetSlot, offset, fault);
            ok = false;
        }
    }
    if (ok)
        printf("stored constants: all %d finite, the calibrated slopes plausible: ok\n", (int)CAL_CONSTANT_COUNT);
    return ok;
}

int AverageRaw(DeviceHandle handle, int32_t channel, double *average) {
    return ReadAverageReporting(&TOOL_REPORTER, handle, SAMPLES, channel, average);
}

// Raw readings and raw codes on 0 V to +5 V at resolution 17, as the
// output calibration measures.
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

int SetCode(DeviceHandle handle, int32_t output, double code) { return SetOutput(&TOOL_REPORTER, handle, output, code); }

// Both outputs at 0 V, raw modes off; every step is tried. Outputs are
// set only once the batch that enabled them has run.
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

// The other output stays at 0 V, so a jumper to the wrong input shows.
int CheckJumper(Bench *bench, int32_t output, const ConstantsTable *table) {
    if (!InputConstantsUsable(table)) {
        const CalOptionEntry *input = MeasuringInput();
        printf("jumper DAC%d to AIN%d: cannot be measured: slots %d and %d (%s) are not usable: calibrate "
               "%s (option %d) or restore a saved table\n",
               (int)output, (int)output, (int)input->slopeSlot, (int)input->offsetSlot, input->name, input->name,
               (int)input->option);
        Judge(bench, false);
        return 0;
    }
    double slope = table->constants[MeasuringInput()->slopeSlot];
    double offset = table->constants[MeasuringInput()->offsetSlot];
    if (SetCode(bench->handle, 1 - output, NominalDacCode(0.0)) != 0)
        return -1;
    double volts[2] = {JUMPER_LOW_VOLTS, JUMPER_HIGH_VOLTS};
    double measured[2] = {0.0, 0.0};
    for (int i = 0; i < 2; i++) {
        double average = 0.0;
        if (SetCode(bench->handle, output, NominalDacCode(volts[i])) != 0 ||
            AverageRaw(bench->handle, output, &average) != 0)
            return -1;
        measured[i] = average * slope + offset;
    }
    double wanted = JUMPER_HIGH_VOLTS - JUMPER_LOW_VOLTS;
    double moved = measured[1] - measured[0];
    bool ok = fabs(moved - wanted) <= JUMPER_TOLERANCE * wanted;
    char shown[VOLTS_TEXT_SIZE];
    FormatVolts(moved, shown);
    if (ok)
        printf("jumper DAC%d to AIN%d: AIN%d moved %s V for %g V: ok\n", (int)output, (int)output, (int)output,
               shown, wanted);
    else
        printf("jumper DAC%d to AIN%d: AIN%d moved %s V for %g V: fit the jumper from DAC%d to AIN%d\n",
               (int)output, (int)output, (int)output, shown, wanted, (int)output, (int)output);
    Judge(bench, ok);
    return 0;
}

int CheckTemperature(Bench *bench, const ConstantsTable *table) {
    double raw = 0.0;
    if (AverageRaw(bench->handle, CH_TEMP_SENSOR, &raw) != 0)
        return -1;
    const CalOptionEntry *entry = CalOptionEntryFor(CAL_OPTION_TEMPERATURE);
    int32_t slot = entry != nullptr ? entry->slopeSlot : 0;
    double celsius = raw * table->constants[slot] - KELVIN_OFFSET;
    bool ok = celsius >= LOWEST_CELSIUS && celsius <= HIGHEST_CELSIUS;  // false for NaN
    if (ok)
        printf("temperature: %.2f degrees C: ok\n", celsius);
    else
        printf("temperature: %.2f degrees C through slot %d (%s slope %.17g), not between %g and %g degrees C: "
               "calibrate %s (option %d) or restore a saved table\n",
               celsius, (int)slot, CalOptionName(CAL_OPTION_TEMPERATURE), table->constants[slot], LOWEST_CELSIUS,
               HIGHEST_CELSIUS, CalOptionName(CAL_OPTION_TEMPERATURE), (int)CAL_OPTION_TEMPERATURE);
    Judge(bench, ok);
    return 0;
}

int MeasureBench(Bench *bench, const ConstantsTable *table) {
    if (ConfigureBench(bench) != 0)
        return -1;
    for (int32_t output = 0; output <= 1; output++) {
        if (CheckJumper(bench, output, table) != 0)
            return -1;
    }
    return CheckTemperature(bench, table);
}

}  // namespace

int RunCheck(const DeviceCommand *command) {
    double version = 0.0;
    if (!DriverIsSupported(&version)) {
        printf("driver: MorvaneIO %.2f: version %.2f or later is required: install the latest driver\n", version,
               MIN_DRIVER_VERSION);
        return DEVICE_EXIT_FAILED;
    }
    printf("driver: MorvaneIO %.2f: ok\n", version);
    DeviceLink link;
    static ConstantsTable table;
    if (ConnectDevice(command->connection, command->address, &link) != 0 || ReadDeviceTable(link.handle, &table) != 0)
        return DEVICE_EXIT_FAILED;
    printf("device: a %s (edition flag %.17g) over %s: ok\n", EditionName(link.edition), link.edition,
           ConnectionName(link.connection));

    Bench bench = {link.handle, false, true};
    Judge(&bench, JudgeConstants(&table, link.edition));
    int measured = MeasureBench(&bench, &table);
    int restored = RestoreBench(&bench);
    if (measured != 0 || restored != 0)
        return DEVICE_EXIT_FAILED;
    return bench.allOk ? DEVICE_EXIT_DONE : DEVICE_EXIT_FAILED;
}
