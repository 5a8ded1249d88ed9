#ifndef CALIBRATION_CAL_CONSTANTS_H
#define CALIBRATION_CAL_CONSTANTS_H

#include <stdint.h>

#include "measure/fit_line.h"

// Output codes are on a 12-bit scale: DAC_CODE_SPAN codes for
// DAC_FULL_SCALE_V volts.
const double DAC_CODE_SPAN = 4096.0;
const double DAC_FULL_SCALE_V = 4.86;
const double VOLTS_TO_DAC_CODE = 0.20576131687242796;  // 1 / DAC_FULL_SCALE_V

// The voltages an output is calibrated at, through the 0 V to +5 V input.
const double DAC_TEST_VOLTS[CAL_POINT_COUNT] = {0.5, 1.0, 2.0, 3.0, 4.5};

const double KELVIN_OFFSET = 273.15;

// The edition flag reads 1 on a Vantrel Apex and 0 on a standard Vantrel.
const int32_t EDITION_STANDARD = 0;
const int32_t EDITION_APEX = 1;

// Every calibration reads at resolution 17, except an Apex-only range on a
// high-resolution Vantrel Apex, which reads at 18.
constexpr double STANDARD_RESOLUTION = 17;
constexpr double HIGH_RESOLUTION = 18;

// Readings at resolution 18 are on a scale 256 times finer.
const double HIGH_RESOLUTION_SCALE = 0.00390625;

// The uncalibrated output code that nominally gives volts.
inline double NominalDacCode(double volts) { return volts * VOLTS_TO_DAC_CODE * DAC_CODE_SPAN; }

#endif
