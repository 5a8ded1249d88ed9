#ifndef CALIBRATION_RUN_CALIBRATION_H
#define CALIBRATION_RUN_CALIBRATION_H

#include <stdint.h>

#include "frontend/connection_choice.h"

// One calibration run for menu choices 1 to 11: opens the device, runs the
// chosen procedure (all of them for 11), asks for acceptance and writes the
// whole table back only when something was accepted. Prints all it has to say.
void RunCalibration(int32_t option, const ConnectionChoice *connection);

#endif
