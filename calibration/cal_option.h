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

// The name that the menu and the run's headers print for options 1 to 10.
const char *CalOptionName(int32_t option);

#endif
