#ifndef CALIBRATION_CALIBRATE_INPUT_RANGE_H
#define CALIBRATION_CALIBRATE_INPUT_RANGE_H

#include <stdint.h>

#include "driver/morvaneio.h"

// Calibrates the input range of options 1 to 7 against the reference meter
// on DAC0/AIN0. Returns 0 with the new slope and offset, or -1 after
// printing why.
int CalibrateInputRange(DeviceHandle handle, int32_t edition, int32_t option, double *slope, double *offset);

#endif
