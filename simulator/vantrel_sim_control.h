/* Control of the simulated Vantrel that no real driver has. */
#ifndef SIMULATOR_VANTREL_SIM_CONTROL_H
#define SIMULATOR_VANTREL_SIM_CONTROL_H

#include "driver/morvaneio.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Drops all in-process state, as if the process had just started: the
 * settings are read again from the environment at the next call, and the
 * call counter, the request queue, the device's settings and its
 * calibration memory start afresh. Lets a test or a fuzzer run many program
 * sessions in one process. */
MORVANEIO_API void VantrelSimReset(void);

#ifdef __cplusplus
}
#endif

#endif
