/*
 * Runs one callback inside a read transaction and turns its result into an exit status; once the
 * store is open, rollback and close follow on success and failure alike.
 */
#include "vantrel-device/verbs/store_reading.h"

#include <stdio.h>

#include "vantrel-device/verbs/device_command.h"

int ReadStore(const char *address, StoreReading reading, void *context) {
    static Store store;
    if (OpenNamedStore(address, &store, STORE_TO_READ) != 0)
        return DEVICE_EXIT_NOTHING_DONE;
    char problem[PROBLEM_TEXT_SIZE];
    int status = StoreBeginRead(&store, problem) == 0 ? reading(&store, context, problem) : -1;
    StoreRollback(&store);
    CloseStore(&store);
    if (status != 0) {
        // What the callback printed comes out ahead of the error line.
        fflush(stdout);
        SayProblem("the store failed: %s", problem);
        return DEVICE_EXIT_NOTHING_DONE;
    }
    return DEVICE_EXIT_DONE;
}
