#ifndef CALIBRATION_CALIBRATE_TEMPERATURE_H
#define CALIBRATION_CALIBRATE_TEMPERATURE_H

#include "driver/morvaneio.h"

// Calibrates the temperature sensor, whose raw reading is proportional to
// kelvin, against the temperature the user enters. Returns 0 with the new
// slope (kelvin per count), or -1 after printing why.
int CalibrateTemperature(DeviceHandle handle, double *slope);

#endif
