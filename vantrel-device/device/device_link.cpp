/*
 * Opens the device for the tool and runs its driver calls through one reporter. ConnectDevice
 * checks the driver version, opens the device and reads its edition flag, in that order, stopping
 * at the first failure. The table functions then work on the handle it left in the link.
 * TOOL_REPORTER carries ReportToolFailure into the driver routines, so their failures are told in
 * the tool's own form.
 */
#include "vantrel-device/device/device_link.h"

#include "vantrel-device/basics/problem.h"
#include "measure/device_access.h"

namespace {

// The second parameter has no name because this reporter does not use it; it is there to match the
// function type DriverReporter holds.
void ReportToolFailure(int32_t code, int32_t, const char *operation) {
    char text[ERROR_TEXT_SIZE];
    DriverErrorText(code, text);
    SayProblem("%s failed: driver error %d: %s", operation, (int)code, text);
}

// After the driver's line: what a technician checks.
void ReportEthernetAdvice(const char *address) {
    char shown[PROBLEM_PATH_LIMIT + 1];
    ShowPath(address, shown);
    SayProblem("the Vantrel at %s could not be opened: check the address, the Ethernet cable and that the device "
               "is powered on",
               shown);
}

}  // namespace

const DriverReporter TOOL_REPORTER = {ReportToolFailure};

int ConnectDevice(int32_t connection, const char *address, DeviceLink *link) {
    double version = 0.0;
    if (!DriverIsSupported(&version)) {
        return SayProblem("the MorvaneIO driver is version %.2f; version %.2f or later is required.\n"
                          "For the latest driver, go to %s.",
                          version, MIN_DRIVER_VERSION, DRIVER_DOWNLOAD_PAGE);
    }
    // Set before the open, so that link holds defined values even when a later step fails.
    link->handle = 0;
    link->connection = connection;
    link->edition = 0.0;
    if (OpenVantrel(&TOOL_REPORTER, connection, address, &link->handle) != 0) {
        if (connection == CONN_ETHERNET)
            ReportEthernetAdvice(address);
        return -1;
    }
    return ReadEditionFlag(&TOOL_REPORTER, link->handle, &link->edition);
}

int ReadDeviceTable(DeviceHandle handle, ConstantsTable *table) {
    return ReadCalTable(&TOOL_REPORTER, handle, table->constants);
}

int WriteDeviceTable(DeviceHandle handle, const ConstantsTable *table) {
    return WriteCalTable(&TOOL_REPORTER, handle, table->constants);
}

const char *ConnectionName(int32_t connection) { return connection == CONN_ETHERNET ? "Ethernet" : "USB"; }
