#include "vantrel-device/device_access.h"

#include <stdio.h>
#include <string.h>

const double MIN_DRIVER_VERSION = 2.48;

namespace {

const char *const DRIVER_DOWNLOAD_PAGE = "https://www.morvane.example/drivers";

}  // namespace

int CheckDriverCall(const char *operation, MorvaneError code) {
    if (code == MORVANE_NOERROR)
        return 0;
    char text[ERROR_TEXT_SIZE];
    text[0] = '\0';
    ErrorToString(code, text);
    text[ERROR_TEXT_SIZE - 1] = '\0';  // a driver that forgets the terminator must not run us off the end
    fprintf(stderr, "vantrel-device: %s failed: driver error %d: %s\n", operation, (int)code, text);
    return -1;
}

bool DriverVersionIsSupported(double version) {
    return version >= MIN_DRIVER_VERSION;  // false for a version that does not compare
}

int ConnectDevice(const DeviceCommand *command, DeviceLink *link) {
    double version = GetDriverVersion();
    if (!DriverVersionIsSupported(version)) {
        fprintf(stderr,
                "vantrel-device: the MorvaneIO driver is version %.2f; version %.2f or later is required.\n"
                "For the latest driver, go to %s.\n",
                version, MIN_DRIVER_VERSION, DRIVER_DOWNLOAD_PAGE);
        return -1;
    }
    link->handle = 0;
    link->edition = 0.0;
    MorvaneError opened = 0;
    if (command->connection == CONN_ETHERNET)
        opened = OpenMorvane(DEVICE_TYPE_VANTREL, CONN_ETHERNET, command->address, 0, &link->handle);
    else
        opened = OpenMorvane(DEVICE_TYPE_VANTREL, CONN_USB, "1", 1, &link->handle);
    if (CheckDriverCall(command->connection == CONN_ETHERNET ? "OpenMorvane over Ethernet" : "OpenMorvane over USB",
                        opened) != 0)
        return -1;
    MorvaneError read = eGet(link->handle, REQ_CONFIG_GET, CFG_APEX_EDITION, &link->edition, 0);
    return CheckDriverCall("eGet REQ_CONFIG_GET CFG_APEX_EDITION", read);
}

int ReadDeviceTable(DeviceHandle handle, ConstantsTable *table) {
    memset(table, 0, sizeof *table);
    MorvaneError read = eGet(handle, REQ_CAL_READ, 0, nullptr, (MorvaneExtra)table->constants);
    return CheckDriverCall("eGet REQ_CAL_READ", read);
}

int WriteDeviceTable(DeviceHandle handle, const ConstantsTable *table) {
    MorvaneError written = ePut(handle, REQ_CAL_WRITE, CAL_WRITE_GUARD_CHANNEL, CAL_WRITE_GUARD_VALUE,
                                (MorvaneExtra)table->constants);
    return CheckDriverCall("ePut REQ_CAL_WRITE", written);
}

bool IsApexEdition(double edition) { return edition == 1.0; }

const char *EditionName(double edition) { return IsApexEdition(edition) ? "Vantrel Apex" : "Vantrel"; }

const char *ConnectionName(const DeviceCommand *command) {
    return command->connection == CONN_ETHERNET ? "Ethernet" : "USB";
}
