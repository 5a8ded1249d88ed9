/*
 * Tests a connected device in steps: the driver version, the stored constants, the jumper on each
 * output, then the temperature. A finding that is not good lowers one shared flag and the later
 * tests still run, while a step that cannot be carried out ends the measuring. The constants table
 * is read once and serves all the tests. RestoreBench follows MeasureBench whatever its result,
 * and only then is the exit status chosen.
 */
#include <math.h>
#include <initializer_list>
#include <stdio.h>
#include <string.h>

#include "device_facts/device_facts.h"
#include "measure/device_access.h"
#include "measure/measuring_setup.h"
#include "measure/read_average.h"
#include "vantrel-device/basics/interruption.h"
#include "vantrel-device/constants/constant_bounds.h"
#include "vantrel-device/constants/constants_file.h"
#include "vantrel-device/constants/table_compare.h"
#include "vantrel-device/device/bench_test.h"
#include "vantrel-device/device/device_link.h"
#include "vantrel-device/verbs/verbs.h"

namespace {

// As many samples a reading as the program averages.
const int32_t SAMPLES = SAMPLES_PER_READING;

const double NOMINAL_DAC_SLOPE = DAC_CODE_SPAN / DAC_FULL_SCALE_V;  // codes per volt
// A fraction of the nominal slope: 0.95 to 1.05 times the nominal value passes.
const double DAC_SLOPE_TOLERANCE = 0.05;
const double DAC_OFFSET_LIMIT_CODES = 100.0;

const double LOWEST_CELSIUS = 0.0;
const double HIGHEST_CELSIUS = 50.0;

// The state shared by the tests: the bench with its device handle, and the verdict, which starts
// as true.
struct Checks {
    Bench bench;
    bool allOk;
};

// It only lowers the verdict, so a later good result cannot hide an earlier bad one.
void Judge(Checks *checks, bool ok) {
    if (!ok)
        checks->allOk = false;
}

void OptionAdvice(const SlotOwner *owner, char *text, size_t size) {
    snprintf(text, size, "calibrate %s (option %d) or restore a saved table", owner->name, (int)owner->quantity);
}

// One line for a slot that fails, named with its value and its option.
void ReportSlot(int32_t slot, double value, const char *fault) {
    char label[SLOT_LABEL_SIZE];
    SlotLabel(slot, label);
    SlotOwner owner;
    // Stands when the slot has no owner, since there is then no calibration option to name.
    char advice[120] = "restore a saved table";
    if (FindSlotOwner(slot, &owner))
        OptionAdvice(&owner, advice, sizeof advice);
    printf("stored constants: %s is %.17g, %s: %s\n", label, value, fault, advice);
}

// An input's slope and offset and the sensor's slope within what any
// calibration gives (the outputs have their own, narrower test below).
bool JudgeCalibrationBounds(const ConstantsTable *table, const QuantityFacts *entry, double edition) {
    bool ok = true;
    for (int32_t slot : {entry->slopeSlot, entry->offsetSlot}) {
        ConstantBounds bounds;
        double value = slot != NO_SLOT ? table->constants[slot] : 0.0;
        // Four cases pass without a line: the quantity has no such slot, the value is not finite
        // and JudgeConstants has named it already, no bounds are known for the slot, or the value
        // lies within them.
        if (slot == NO_SLOT || !isfinite(value) || !CalibrationBounds(slot, edition, &bounds) ||
            WithinBounds(&bounds, value))
            continue;
        char fault[120];
        DescribeBounds(&bounds, fault, sizeof fault);
        ReportSlot(slot, value, fault);
        ok = false;
    }
    return ok;
}

// Goes over the table twice: each slot for a finite value, then each quantity of this edition for
// a plausible slope and offset. It does not stop at the first fault, so one run names the bad
// slots together.
bool JudgeConstants(const ConstantsTable *table, double edition) {
    bool ok = true;
    for (int32_t slot = 0; slot < CAL_CONSTANT_COUNT; slot++) {
        if (!isfinite(table->constants[slot])) {
            ReportSlot(slot, table->constants[slot], "not a finite number");
            ok = false;
        }
    }
    for (const QuantityFacts &facts : QUANTITIES) {
        const QuantityFacts *entry = &facts;
        // A standard device is not calibrated on the Apex's own ranges.
        if (!QuantityOnEdition(entry->quantity, edition))
            continue;
        double slope = table->constants[entry->slopeSlot];
        if (!isfinite(slope))
            continue;  // already named
        // A slope of 0 or less gets this one line; the quantity's narrower tests are skipped, as
        // they would only name the same slot again.
        if (!(slope > 0.0)) {
            ReportSlot(entry->slopeSlot, slope, "not greater than 0");
            ok = false;
            continue;
        }
        if (entry->kind != QUANTITY_OUTPUT) {
            // The call stands before "&& ok" so that it runs, and prints its lines, even when an
            // earlier slot has already failed.
            ok = JudgeCalibrationBounds(table, entry, edition) && ok;
            continue;
        }
        if (fabs(slope - NOMINAL_DAC_SLOPE) > DAC_SLOPE_TOLERANCE * NOMINAL_DAC_SLOPE) {
            char fault[100];
            snprintf(fault, sizeof fault, "not within %g %% of %.3f codes per volt", DAC_SLOPE_TOLERANCE * 100.0,
                     NOMINAL_DAC_SLOPE);
            ReportSlot(entry->slopeSlot, slope, fault);
            ok = false;
        }
        double offset = table->constants[entry->offsetSlot];
        // An offset of exactly 100 codes either way still passes. One that is not finite was named
        // in the first pass.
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

// Returns -1 only when the sensor cannot be read. A temperature out of range is a finding: it goes
// to Judge and the result is 0.
int CheckTemperature(Checks *checks, const ConstantsTable *table) {
    double raw = 0.0;
    if (AverageRaw(checks->bench.handle, CH_TEMP_SENSOR, &raw) != 0)
        return -1;
    const QuantityFacts *entry = QuantityFactsOf(QUANTITY_TEMPERATURE);
    int32_t slot = entry != nullptr ? entry->slopeSlot : 0;
    // The stored slope turns the raw reading into kelvin, so a wrong constant shows here as an
    // impossible temperature.
    double celsius = raw * table->constants[slot] - KELVIN_OFFSET;
    bool ok = celsius >= LOWEST_CELSIUS && celsius <= HIGHEST_CELSIUS;  // false for NaN
    if (ok)
        printf("temperature: %.2f degrees C: ok\n", celsius);
    else
        printf("temperature: %.2f degrees C through slot %d (%s slope %.17g), not between %g and %g degrees C: "
               "calibrate %s (option %d) or restore a saved table\n",
               celsius, (int)slot, QuantityName(QUANTITY_TEMPERATURE), table->constants[slot], LOWEST_CELSIUS,
               HIGHEST_CELSIUS, QuantityName(QUANTITY_TEMPERATURE), (int)QUANTITY_TEMPERATURE);
    Judge(checks, ok);
    return 0;
}

// An interrupt stops it between two steps, the bench then set back.
int MeasureBench(Checks *checks, const ConstantsTable *table) {
    // Interrupted is asked first, so after an interrupt the bench is not configured at all.
    if (Interrupted() || ConfigureBench(&checks->bench) != 0)
        return -1;
    for (int32_t output = 0; output <= 1; output++) {
        JumperState state = JUMPER_FITTED;
        if (Interrupted() || TestJumper(&checks->bench, output, table, &state) != 0)
            return -1;
        // A jumper that is not fitted counts against the device, but the other output is still
        // tested.
        Judge(checks, state == JUMPER_FITTED);
    }
    return Interrupted() ? -1 : CheckTemperature(checks, table);
}

}  // namespace

int RunCheck(const DeviceCommand *command) {
    if (CatchInterrupts() != 0)
        return DEVICE_EXIT_NOTHING_DONE;
    double version = 0.0;
    // Asked before the device is opened. An old driver is a result of the check, hence
    // DEVICE_EXIT_NOT_ALL_GOOD and not DEVICE_EXIT_NOTHING_DONE.
    if (!DriverIsSupported(&version)) {
        printf("driver: MorvaneIO %.2f: version %.2f or later is required: install the latest driver\n", version,
               MIN_DRIVER_VERSION);
        return DEVICE_EXIT_NOT_ALL_GOOD;
    }
    printf("driver: MorvaneIO %.2f: ok\n", version);
    DeviceLink link;
    static ConstantsTable table;
    if (ConnectDevice(command->connection, command->address, &link) != 0 || ReadDeviceTable(link.handle, &table) != 0)
        return DEVICE_EXIT_NOTHING_DONE;
    printf("device: a %s (edition flag %.17g) over %s: ok\n", EditionName(link.edition), link.edition,
           ConnectionName(link.connection));

    Checks checks = {{link.handle, false}, true};
    // Bad constants do not stop the measuring; they only settle that the final status cannot be
    // DEVICE_EXIT_DONE.
    Judge(&checks, JudgeConstants(&table, link.edition));
    int measured = MeasureBench(&checks, &table);
    int restored = RestoreBench(&checks.bench);
    // Interrupts are sorted out before the plain failures below, because MeasureBench returns -1
    // for both. The configured flag tells whether the outputs may have been driven.
    if (Interrupted() && !checks.bench.configured)
        return SayInterrupted("the outputs not touched");
    if (Interrupted())
        return SayInterrupted(restored == 0 ? "both outputs at 0 V"
                                            : "the outputs could not all be set to 0 V (the line above says why)");
    // An unfinished measurement outranks the verdict: allOk may still be true only because a test
    // never ran.
    if (measured != 0 || restored != 0)
        return DEVICE_EXIT_NOTHING_DONE;
    return checks.allOk ? DEVICE_EXIT_DONE : DEVICE_EXIT_NOT_ALL_GOOD;
}
