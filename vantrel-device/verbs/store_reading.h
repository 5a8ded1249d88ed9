// How the reading verbs read the store: opened, one read transaction (one
// state of the store throughout), closed; a failure said once.
#ifndef VANTREL_DEVICE_VERBS_STORE_READING_H
#define VANTREL_DEVICE_VERBS_STORE_READING_H

#include "vantrel-device/store/store.h"

typedef int (*StoreReading)(Store *store, void *context, char problem[PROBLEM_TEXT_SIZE]);

// DEVICE_EXIT_DONE when reading returned 0; DEVICE_EXIT_NOTHING_DONE after one
// line on standard error when the store named by address (null:
// VANTREL_STORE) cannot be opened or reading fails.
int ReadStore(const char *address, StoreReading reading, void *context);

#endif
