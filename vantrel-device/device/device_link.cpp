#include "vantrel-device/device/device_link.h"

#include <stdio.h>

#include "calibration/cal_option.h"
#include "measure/device_access.h"

namespace {

void ReportToolFailure(int32_t code, int32_t, const char *operation) {
    char text[ERROR_TEXT_SIZE];
    DriverErrorText(code, text);
    fprintf(stderr, "vantrel-device: %s failed: driver error %d: %s\n", operation, (int)code, text);
}

// After the driver's line: what a technician checks. The address is shown
// with anything but printable ASCII as '?', so that it cannot move the
// terminal.
void ReportEthernetAdvice(const char *address) {
    char shown[CONSOLE_WORD_SIZE];
    size_t i = 0;
    for (; address[i] != '\0' && i + 1 < sizeof shown; i++)
        shown[i] = address[i] > ' ' && address[i] < 0x7f ? address[i] : '?';
    shown[i] = '\0';
    fprintf(stderr,
            "vantrel-device: the Vantrel at %s could not be opened: check the address, the Ethernet cable "
            "and that the device is powered on\n",
            shown);
}

}  // namespace

const DriverReporter TOOL_REPORTER = {ReportToolFailure};

int ConnectDevice(const DeviceCommand *command, DeviceLink *link) {
    double version = 0.0;
    if (!DriverIsSupported(&version)) {
        fprintf(stderr,
                "vantrel-device: the MorvaneIO driver is version %.2f; version %.2f or later is required.\n"
                "For the latest driver, go to %s.\n",
                version, MIN_DRIVER_VERSION, DRIVER_DOWNLOAD_PAGE);
        return -1;
    }
    link->handle = 0;
    link->edition = 0.0;
    if (OpenVantrel(&TOOL_REPORTER, command->connection, command->address, &link->handle) != 0) {
        if (command->connection == CONN_ETHERNET)
            ReportEthernetAdvice(command->address);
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

const char *EditionName(double edition) { return IsApexEdition(edition) ? "Vantrel Apex" : "Vantrel"; }

const char *ConnectionName(const DeviceCommand *command) {
    return command->connection == CONN_ETHERNET ? "Ethernet" : "USB";
}
