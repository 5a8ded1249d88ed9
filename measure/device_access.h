#ifndef MEASURE_DEVICE_ACCESS_H
#define MEASURE_DEVICE_ACCESS_H

#include <stdint.h>

#include "driver/morvaneio.h"
#include "measure/report_if_error.h"

// The oldest MorvaneIO driver both programs run on, and where a newer one is.
extern const double MIN_DRIVER_VERSION;
extern const char *const DRIVER_DOWNLOAD_PAGE;

// False for an older version, and for one that does not compare (NaN).
bool DriverVersionIsSupported(double version);

// The gate both programs pass before they reach a device: the linked
// driver's version, in *version for the caller's message, and whether it
// is supported.
bool DriverIsSupported(double *version);

// Every routine below returns 0, or -1 after reporting the failed call
// through reporter.

// connectionType CONN_USB opens the first Vantrel found; CONN_ETHERNET the
// one at address.
int OpenVantrel(const DriverReporter *reporter, int32_t connectionType, const char *address, DeviceHandle *handle);

// The edition flag as the device reports it.
int ReadEditionFlag(const DriverReporter *reporter, DeviceHandle handle, double *edition);

// The whole table of constants, indexed by slot; zeros where a read fails.
int ReadCalTable(const DriverReporter *reporter, DeviceHandle handle, double constants[CAL_CONSTANT_COUNT]);

// One write of the whole table, with the write guard.
int WriteCalTable(const DriverReporter *reporter, DeviceHandle handle, const double constants[CAL_CONSTANT_COUNT]);

#endif
