// The backends this build has (store_backends.cpp chooses among them).
#ifndef VANTREL_DEVICE_STORE_STORE_BACKENDS_H
#define VANTREL_DEVICE_STORE_STORE_BACKENDS_H

#include "vantrel-device/store/store_backend.h"

extern const StoreBackend SQLITE_BACKEND;
extern const StoreBackend POSTGRES_BACKEND;

#endif
