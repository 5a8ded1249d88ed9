#include "calibration/run_calibration.h"

#include <math.h>
#include <stdio.h>

#include "calibration/cal_option.h"
#include "calibration/calibrate_dac.h"
#include "calibration/calibrate_input_range.h"
#include "calibration/calibrate_temperature.h"
#include "calibration/instrument_answer.h"
#include "device_facts/device_facts.h"
#include "driver/morvaneio.h"
#include "frontend/console_prompt.h"
#include "measure/device_access.h"

namespace {

// The run's working copy of all the device's constants, indexed by slot.
struct CalTable {
    double constants[CAL_CONSTANT_COUNT];
};

// The flag arrives as a double; anything that is not a number an int can
// hold counts as a standard device rather than being cast blindly.
int32_t EditionAsInteger(double edition) {
    if (!(edition > -2147483649.0 && edition < 2147483648.0))
        return 0;
    return (int32_t)edition;
}

// The outputs are measured through the 0 V to +5 V input range, with the
// constants the table holds for it now.
int RunProcedure(DeviceHandle handle, double edition, const CalOptionEntry *entry, const CalTable *table, double *slope,
                 double *offset) {
    if (entry->kind == CAL_KIND_INPUT_RANGE) {
        printf("\nCalibrating %s range :\n", entry->name);
        return CalibrateInputRange(handle, EditionAsInteger(edition), entry->option, slope, offset);
    }
    if (entry->kind == CAL_KIND_OUTPUT) {
        const CalOptionEntry *input = CalOptionEntryFor(CAL_OPTION_0_5V);
        printf("\nCalibrating %s :\n", entry->name);
        return CalibrateDac(handle, entry->option - CAL_OPTION_DAC0, table->constants[input->slopeSlot],
                            table->constants[input->offsetSlot], slope, offset);
    }
    return CalibrateTemperature(handle, slope);
}

// Only the temperature's procedure hands back a slope alone.
bool HasOffset(const CalOptionEntry *entry) { return entry->offsetSlot != NO_SLOT; }

// Says so when the new values are not numbers that may be stored.
bool ResultIsAcceptable(const CalOptionEntry *entry, double slope, double offset) {
    if (isfinite(slope) && (!HasOffset(entry) || isfinite(offset)))
        return true;
    printf("\nThe new calibration values are not valid numbers and cannot be accepted.\n\n");
    return false;
}

// Returns true when the user accepts; asks again until the answer is y or n,
// and says so when the answer is n.
bool AskAcceptance(const CalOptionEntry *entry, bool allMode) {
    const char *question = !HasOffset(entry)
                               ? "Do you want to accept the new calibration slope value? (y or n) : "
                               : "Do you want to accept the new calibration slope and offset values? (y or n) : ";
    for (;;) {
        char answer = 0;
        if (AskChar(question, &answer) == 0) {
            if (answer == 'y')
                return true;
            if (answer == 'n') {
                printf("\nNot accepting the new calibration values.");
                if (allMode)
                    printf("  Previously accepted calibration values will still be applied.");
                printf("\n\n");
                return false;
            }
        }
        printf("Invalid answer.\n");
    }
}

// Puts accepted values into the option's slots of the working copy.
void Accept(const CalOptionEntry *entry, double slope, double offset, CalTable *table) {
    table->constants[entry->slopeSlot] = slope;
    if (HasOffset(entry))
        table->constants[entry->offsetSlot] = offset;
}

bool TableIsFinite(const CalTable *table) {
    for (int i = 0; i < CAL_CONSTANT_COUNT; i++) {
        if (!isfinite(table->constants[i]))
            return false;
    }
    return true;
}

// Writes the whole working copy back in one request.
void WriteTable(DeviceHandle handle, CalTable *table) {
    // A slot the device already held as not-a-number would otherwise go back unnoticed.
    if (!TableIsFinite(table)) {
        printf("\nThe calibration table holds values that are not valid numbers.  Nothing was written.\n");
        return;
    }
    if (WriteCalTable(&PROGRAM_REPORTER, handle, table->constants) != 0)
        return;
    printf("\nDone calibrating.  Calibration values for the Vantrel were written to memory.\n");
}

int OpenDevice(const ConnectionChoice *connection, DeviceHandle *handle) {
    printf("%s\n", connection->type == CONN_ETHERNET ? "Ethernet" : "USB");
    return OpenVantrel(&PROGRAM_REPORTER, connection->type, connection->address, handle);
}

// The instruments the option's procedures will read, made ready before the
// device is opened: a wrong address is found now, not after minutes of
// readings. Which of the Apex ranges run is known only once the device is
// open, and they read the meter as the others do.
int PrepareInstrumentsFor(int32_t option) {
    bool allMode = option == CAL_OPTION_ALL;
    bool readsMeter = false;
    bool readsThermometer = false;
    for (int32_t k = allMode ? CAL_OPTION_PM_5V : option; k <= (allMode ? CAL_OPTION_TEMPERATURE : option); k++) {
        const CalOptionEntry *entry = CalOptionEntryFor(k);
        readsMeter = readsMeter || entry->kind == CAL_KIND_INPUT_RANGE;
        readsThermometer = readsThermometer || entry->kind == CAL_KIND_TEMPERATURE;
    }
    return PrepareInstruments(readsMeter, readsThermometer);
}

}  // namespace

void RunCalibration(int32_t option, const ConnectionChoice *connection) {
    if (PrepareInstrumentsFor(option) != 0)
        return;
    DeviceHandle handle = 0;
    if (OpenDevice(connection, &handle) != 0)
        return;
    double edition = 0.0;
    if (ReadEditionFlag(&PROGRAM_REPORTER, handle, &edition) != 0)
        return;
    CalTable table = {};
    if (ReadCalTable(&PROGRAM_REPORTER, handle, table.constants) != 0)
        return;

    bool allMode = option == CAL_OPTION_ALL;
    int32_t first = allMode ? CAL_OPTION_PM_5V : option;
    int32_t last = allMode ? CAL_OPTION_TEMPERATURE : option;
    int accepted = 0;
    double slope = 0.0;
    double offset = 0.0;
    for (int32_t k = first; k <= last; k++) {
        const CalOptionEntry *entry = CalOptionEntryFor(k);
        if (allMode && entry->apexOnly && !IsApexEdition(edition))
            continue;
        if (RunProcedure(handle, edition, entry, &table, &slope, &offset) != 0)
            return;
        if (!ResultIsAcceptable(entry, slope, offset)) {
            if (!allMode)
                return;
            continue;
        }
        if (AskAcceptance(entry, allMode)) {
            Accept(entry, slope, offset, &table);
            accepted++;
        }
    }
    if (accepted > 0)
        WriteTable(handle, &table);
}
