#ifndef CALIBRATION_CAL_OPTION_H
#define CALIBRATION_CAL_OPTION_H

#include <stdint.h>

// The main menu's option numbers.
enum CalOption {
    CAL_OPTION_PM_5V = 1,
    CAL_OPTION_PM_5V_APEX = 2,
    CAL_OPTION_0_5V = 3,
    CAL_OPTION_0_5V_APEX = 4,
    CAL_OPTION_0_2V5 = 5,
    CAL_OPTION_0_1V25 = 6,
    CAL_OPTION_0_0V625 = 7,
    CAL_OPTION_DAC0 = 8,
    CAL_OPTION_DAC1 = 9,
    CAL_OPTION_TEMPERATURE = 10,
    CAL_OPTION_ALL = 11,
    CAL_OPTION_EXIT = 12
};

// Which procedure calibrates an option.
enum CalOptionKind { CAL_KIND_INPUT_RANGE, CAL_KIND_OUTPUT, CAL_KIND_TEMPERATURE };

// Everything the menu, the run and the procedures know of one option, from
// the facts of the quantity it calibrates (device_facts/device_facts.h).
// rangeCode, topVolts, spanVolts and apexOnly are meaningful for input
// ranges only; an output's number is option - CAL_OPTION_DAC0.
struct CalOptionEntry {
    int32_t option;
    const char *name;         // as the menu and the run's headers print it
    CalOptionKind kind;
    int32_t slopeSlot;        // where the accepted constants go in the device's table
    int32_t offsetSlot;       // NO_SLOT when there is no offset
    int32_t rangeCode;        // the input range the device is set to
    double topVolts;          // the highest test voltage
    double spanVolts;         // what the percent error is taken of
    bool apexOnly;            // only a Vantrel Apex has the range
};

// The row of options 1 to 10; nullptr for any other number.
const CalOptionEntry *CalOptionEntryFor(int32_t option);

// The name that the menu and the run's headers print for options 1 to 10,
// "" for any other number.
const char *CalOptionName(int32_t option);

#endif
