/*
 * Wraps single driver calls so that a failure goes through CheckDriverCall and comes back to the
 * caller as -1, with __LINE__ taken here so that a report names the failing line in this source.
 * The version check works differently: it reports nothing, returns a bool and leaves the message
 * to its caller.
 */
#include "measure/device_access.h"

#include <string.h>

const double MIN_DRIVER_VERSION = 2.48;
const char *const DRIVER_DOWNLOAD_PAGE = "https://www.morvane.example/drivers";

bool DriverVersionIsSupported(double version) {
    return version >= MIN_DRIVER_VERSION;  // false for a version that does not compare
}

int OpenVantrel(const DriverReporter *reporter, int32_t connectionType, const char *address, DeviceHandle *handle) {
    // Any type other than CONN_ETHERNET takes the USB path, where address is ignored.
    if (connectionType == CONN_ETHERNET)
        return CheckDriverCall(reporter, OpenMorvane(DEVICE_TYPE_VANTREL, CONN_ETHERNET, address, 0, handle), __LINE__, "OpenMorvane over Ethernet");
    return CheckDriverCall(reporter, OpenMorvane(DEVICE_TYPE_VANTREL, CONN_USB, "1", 1, handle), __LINE__, "OpenMorvane over USB");
}

int ReadEditionFlag(const DriverReporter *reporter, DeviceHandle handle, double *edition) {
    return CheckDriverCall(reporter, eGet(handle, REQ_CONFIG_GET, CFG_APEX_EDITION, edition, 0), __LINE__, "eGet REQ_CONFIG_GET CFG_APEX_EDITION");
}

int ReadCalTable(const DriverReporter *reporter, DeviceHandle handle, double constants[CAL_CONSTANT_COUNT]) {
    // Cleared before the read, so that a slot the driver does not write holds zero rather than
    // whatever the caller's array had.
    memset(constants, 0, CAL_CONSTANT_COUNT * sizeof constants[0]);
    return CheckDriverCall(reporter, eGet(handle, REQ_CAL_READ, 0, nullptr, (MorvaneExtra)constants), __LINE__, "eGet REQ_CAL_READ");
}

// The guard keeps a stray write request from reaching the table.
int WriteCalTable(const DriverReporter *reporter, DeviceHandle handle, const double constants[CAL_CONSTANT_COUNT]) {
    // The cast also drops const: the driver's extra argument serves reads and writes alike.
    MorvaneExtra table = (MorvaneExtra)constants;
    return CheckDriverCall(reporter, ePut(handle, REQ_CAL_WRITE, CAL_WRITE_GUARD_CHANNEL, CAL_WRITE_GUARD_VALUE, table), __LINE__, "ePut REQ_CAL_WRITE");
}

bool DriverIsSupported(double *version) {
    *version = GetDriverVersion();
    return DriverVersionIsSupported(*version);
}
