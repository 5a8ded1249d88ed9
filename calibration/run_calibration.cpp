#include "calibration/run_calibration.h"

#include <math.h>
#include <stdio.h>

#include "calibration/cal_option.h"
#include "calibration/calibrate_dac.h"
#include "calibration/calibrate_input_range.h"
#include "calibration/calibrate_temperature.h"
#include "driver/morvaneio.h"
#include "frontend/console_prompt.h"
#include "measure/report_if_error.h"

namespace {

const int32_t NO_SLOT = -1;

struct SlotPair {
    int32_t slope;
    int32_t offset;
};

// Where an accepted option's constants go, indexed by option - 1.
const SlotPair OPTION_SLOTS[] = {
    {16, 17}, {64, 65}, {0, 1}, {48, 49}, {2, 3}, {4, 5}, {6, 7}, {32, 33}, {34, 35}, {36, NO_SLOT},
};

// Slots 0 and 1 hold the 0 V to +5 V input range, on which the outputs are
// measured.
const int32_t INPUT_0_5V_SLOPE_SLOT = 0;
const int32_t INPUT_0_5V_OFFSET_SLOT = 1;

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

int RunProcedure(DeviceHandle handle, double edition, int32_t option, const CalTable *table, double *slope,
                 double *offset) {
    if (option <= CAL_OPTION_0_0V625) {
        printf("\nCalibrating %s range :\n", CalOptionName(option));
        return CalibrateInputRange(handle, EditionAsInteger(edition), option, slope, offset);
    }
    if (option <= CAL_OPTION_DAC1) {
        printf("\nCalibrating %s :\n", CalOptionName(option));
        return CalibrateDac(handle, option - CAL_OPTION_DAC0, table->constants[INPUT_0_5V_SLOPE_SLOT],
                            table->constants[INPUT_0_5V_OFFSET_SLOT], slope, offset);
    }
    return CalibrateTemperature(handle, slope);
}

bool ResultIsFinite(int32_t option, double slope, double offset) {
    if (option == CAL_OPTION_TEMPERATURE)
        return isfinite(slope);
    return isfinite(slope) && isfinite(offset);
}

// Returns true when the user accepts; asks again until the answer is y or n.
bool AskAcceptance(int32_t option) {
    const char *question = option == CAL_OPTION_TEMPERATURE
                               ? "Do you want to accept the new calibration slope value? (y or n) : "
                               : "Do you want to accept the new calibration slope and offset values? (y or n) : ";
    for (;;) {
        char answer = 0;
        if (AskChar(question, &answer) == 0) {
            if (answer == 'y')
                return true;
            if (answer == 'n')
                return false;
        }
        printf("Invalid answer.\n");
    }
}

void Accept(int32_t option, double slope, double offset, CalTable *table) {
    const SlotPair *slots = &OPTION_SLOTS[option - CAL_OPTION_PM_5V];
    table->constants[slots->slope] = slope;
    if (slots->offset != NO_SLOT)
        table->constants[slots->offset] = offset;
}

bool TableIsFinite(const CalTable *table) {
    for (int i = 0; i < CAL_CONSTANT_COUNT; i++) {
        if (!isfinite(table->constants[i]))
            return false;
    }
    return true;
}

void WriteTable(DeviceHandle handle, CalTable *table) {
    // A slot the device already held as not-a-number would otherwise go back unnoticed.
    if (!TableIsFinite(table)) {
        printf("\nThe calibration table holds values that are not valid numbers.  Nothing was written.\n");
        return;
    }
    MorvaneExtra constants = (MorvaneExtra)table->constants;
    if (ReportIfError(ePut(handle, REQ_CAL_WRITE, CAL_WRITE_GUARD_CHANNEL, CAL_WRITE_GUARD_VALUE, constants), __LINE__) != 0)
        return;
    printf("\nDone calibrating.  Calibration values for the Vantrel were written to memory.\n");
}

int OpenDevice(const ConnectionChoice *connection, DeviceHandle *handle) {
    if (connection->type == CONN_ETHERNET) {
        printf("Ethernet\n");
        return ReportIfError(OpenMorvane(DEVICE_TYPE_VANTREL, CONN_ETHERNET, connection->address, 0, handle), __LINE__);
    }
    printf("USB\n");
    return ReportIfError(OpenMorvane(DEVICE_TYPE_VANTREL, CONN_USB, "1", 1, handle), __LINE__);
}

}  // namespace

void RunCalibration(int32_t option, const ConnectionChoice *connection) {
    DeviceHandle handle = 0;
    if (OpenDevice(connection, &handle) != 0)
        return;
    double edition = 0.0;
    if (ReportIfError(eGet(handle, REQ_CONFIG_GET, CFG_APEX_EDITION, &edition, 0), __LINE__) != 0)
        return;
    CalTable table = {};
    if (ReportIfError(eGet(handle, REQ_CAL_READ, 0, nullptr, (MorvaneExtra)table.constants), __LINE__) != 0)
        return;

    bool allMode = option == CAL_OPTION_ALL;
    int32_t first = allMode ? CAL_OPTION_PM_5V : option;
    int32_t last = allMode ? CAL_OPTION_TEMPERATURE : option;
    int accepted = 0;
    double slope = 0.0;
    double offset = 0.0;
    for (int32_t k = first; k <= last; k++) {
        if (allMode && edition == 0.0 && (k == CAL_OPTION_PM_5V_APEX || k == CAL_OPTION_0_5V_APEX))
            continue;
        if (RunProcedure(handle, edition, k, &table, &slope, &offset) != 0)
            return;
        if (!ResultIsFinite(k, slope, offset)) {
            printf("\nThe new calibration values are not valid numbers and cannot be accepted.\n\n");
            if (!allMode)
                return;
            continue;
        }
        if (AskAcceptance(k)) {
            Accept(k, slope, offset, &table);
            accepted++;
        } else {
            printf("\nNot accepting the new calibration values.");
            if (allMode)
                printf("  Previously accepted calibration values will still be applied.");
            printf("\n\n");
        }
    }
    if (accepted > 0)
        WriteTable(handle, &table);
}
