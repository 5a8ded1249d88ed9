#include "calibration/cal_option.h"

namespace {

const char *const OPTION_NAMES[] = {
    "-5V to +5V",
    "-5V to +5V (Vantrel Apex)",
    "0V to +5V",
    "0V to +5V (Vantrel Apex)",
    "0V to +2.5V",
    "0V to +1.25V",
    "0V to +0.625V",
    "DAC0",
    "DAC1",
    "Temperature",
};

}  // namespace

const char *CalOptionName(int32_t option) {
    if (option < CAL_OPTION_PM_5V || option > CAL_OPTION_TEMPERATURE)
        return "";
    return OPTION_NAMES[option - CAL_OPTION_PM_5V];
}
