#ifndef CALIBRATION_CAL_CONSTANTS_H
#define CALIBRATION_CAL_CONSTANTS_H

// Output codes are on a 12-bit scale: DAC_CODE_SPAN codes for
// DAC_FULL_SCALE_V volts.
const double DAC_CODE_SPAN = 4096.0;
const double DAC_FULL_SCALE_V = 4.86;
const double VOLTS_TO_DAC_CODE = 0.20576131687242796;  // 1 / DAC_FULL_SCALE_V

const double KELVIN_OFFSET = 273.15;

// Readings at resolution 18 are on a scale 256 times finer.
const double HIGH_RESOLUTION_SCALE = 0.00390625;

// The uncalibrated output code that nominally gives volts.
inline double NominalDacCode(double volts) { return volts * VOLTS_TO_DAC_CODE * DAC_CODE_SPAN; }

#endif
