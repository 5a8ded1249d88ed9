#ifndef VANTREL_DEVICE_DEVICE_DEVICE_LINK_H
#define VANTREL_DEVICE_DEVICE_DEVICE_LINK_H

#include <stdint.h>

#include "driver/morvaneio.h"
#include "measure/report_if_error.h"
#include "vantrel-device/constants/constants_file.h"

// The program's driver routines, reported the tool's way. Everything below
// returns 0 or -1; a driver failure has then been reported on standard
// error with the operation that failed, the driver's error number and its
// text.

struct DeviceLink {
    DeviceHandle handle;
    int32_t connection;  // CONN_USB or CONN_ETHERNET
    double edition;      // the edition flag as the device reports it
};

// One line on standard error: "vantrel-device: OPERATION failed: driver
// error CODE: TEXT".
extern const DriverReporter TOOL_REPORTER;

// The driver version gate, then the device opened (over USB the first
// found, over Ethernet the one at address) and its edition flag read.
int ConnectDevice(int32_t connection, const char *address, DeviceLink *link);

int ReadDeviceTable(DeviceHandle handle, ConstantsTable *table);

// One write of the whole table, with the write guard.
int WriteDeviceTable(DeviceHandle handle, const ConstantsTable *table);

// "USB" or "Ethernet".
const char *ConnectionName(int32_t connection);

#endif
