/* What the simulated Vantrel has that no real driver has: its own error
 * codes, about the simulation rather than the device, and a reset. */
#ifndef SIMULATOR_VANTREL_SIM_CONTROL_H
#define SIMULATOR_VANTREL_SIM_CONTROL_H

#include "driver/morvaneio.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Returned by every device operation, and explained by ErrorToString with
 * the setting or the file at fault. They follow the driver's own codes. */
enum {
    VANTREL_SIM_ERR_BAD_SETTING = 1012,
    VANTREL_SIM_ERR_BAD_STATE_FILE = 1013,
    VANTREL_SIM_ERR_STATE_NOT_SAVED = 1014,
    /* A write refused because another program changed the state file since
     * the device was opened: saving would undo its change. */
    VANTREL_SIM_ERR_STATE_CHANGED = 1015
};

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
