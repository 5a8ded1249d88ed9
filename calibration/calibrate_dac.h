#ifndef CALIBRATION_CALIBRATE_DAC_H
#define CALIBRATION_CALIBRATE_DAC_H

#include <stdint.h>

#include "driver/morvaneio.h"

// Calibrates DAC0 or DAC1 through its jumper to the analog input of the
// same number, which is read raw and turned into volts with the given
// constants of the 0 V to +5 V range. Returns 0 with the new slope (codes
// per volt) and offset (codes), or -1 after a report.
int CalibrateDac(DeviceHandle handle, int32_t output, double inputSlope, double inputOffset, double *slope,
                 double *offset);

#endif
