/*
 * Connects the tool to the device a command names and moves calibration tables over the open
 * handle. The version check comes before the open, and the edition flag is read last because that
 * needs the handle. Driver routines called with TOOL_REPORTER have a way to report their own
 * failures, so the functions here just pass the result on.
 */
#include "vantrel-device/device_access.h"

#include <stdio.h>

#include "calibration/cal_option.h"
#include "measure/device_access.h"

namespace {

void ReportToolFailure(int32_t code, int32_t, const char *operation) {
    char text[ERROR_TEXT_SIZE];
    DriverErrorText(code, text);
    fprintf(stderr, "vantrel-device: %s failed: driver error %d: %s\n", operation, (int)code, text);
}

}  // namespace

const DriverReporter TOOL_REPORTER = {ReportToolFailure};

int ConnectDevice(const DeviceCommand *command, DeviceLink *link) {
    double version = GetDriverVersion();
    // An old driver is not a failed driver call and has no error code, so this message is written
    // directly and not through TOOL_REPORTER.
    if (!DriverVersionIsSupported(version)) {
        fprintf(stderr,
                "vantrel-device: the MorvaneIO driver is version %.2f; version %.2f or later is required.\n"
                "For the latest driver, go to %s.\n",
                version, MIN_DRIVER_VERSION, DRIVER_DOWNLOAD_PAGE);
        return -1;
    }
    // Gives link defined values for a caller that looks at it after a failed open.
    link->handle = 0;
    link->edition = 0.0;
    if (OpenVantrel(&TOOL_REPORTER, command->connection, command->address, &link->handle) != 0)
        return -1;
    return ReadEditionFlag(&TOOL_REPORTER, link->handle, &link->edition);
}

int ReadDeviceTable(DeviceHandle handle, ConstantsTable *table) {
    return ReadCalTable(&TOOL_REPORTER, handle, table->constants);
}

int WriteDeviceTable(DeviceHandle handle, const ConstantsTable *table) {
    return WriteCalTable(&TOOL_REPORTER, handle, table->constants);
}

const char *EditionName(double edition) { return IsApexEdition(edition) ? "Vantrel Apex" : "Vantrel"; }

const char *ConnectionName(const DeviceCommand *command) {
    return command->connection == CONN_ETHERNET ? "Ethernet" : "USB";
}
