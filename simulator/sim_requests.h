// The simulated Vantrel's side of the driver: the device as the calls find
// it (its calibration memory, the configuration the requests change, the
// queue) and what each request does to it. Every routine answers with the
// driver's error code, as the driver must; the instruments are not here.
#ifndef SIMULATOR_SIM_REQUESTS_H
#define SIMULATOR_SIM_REQUESTS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "driver/morvaneio.h"
#include "simulator/sim_device.h"
#include "simulator/sim_random.h"
#include "simulator/sim_settings.h"

namespace vsim {

struct Request {
    int32_t request;
    int32_t channel;
    double value;
    MorvaneExtra extra;
};

// What the device has been told since power-up.
struct DeviceConfig {
    int32_t resolution = 17;
    bool rawInputs = false;
    bool rawOutputs = false;
    int range[3] = {0, 0, 0};  // AIN0, AIN1, the zero reference: indices into the input ranges, +-5 V at power-up
    bool outputEnabled[2] = {false, false};
    double heldCode[2] = {0.0, 0.0};
};

struct Device {
    // showInstruments: a person at a terminal reads the meter and the
    // thermometer on standard error.
    Device(const Settings &deviceSettings, bool showInstruments);

    Settings settings;
    DeviceModel model;
    NoiseSource noise;
    CalTable memory;
    std::string stateProblem;  // why the state file could not be read at the last open, or ""
    std::string saveProblem;   // why the last write could not be saved, or ""
    std::string stateHeld;     // the state file's bytes as the last open read them or the last write left them
    bool opened = false;
    std::vector<Request> queue;
    DeviceConfig config;
    bool showInstruments;
    double shownMeterVolts = 0.0;
    // The outputs file (VANTREL_SIM_OUTPUTS) as this device last published it.
    bool outputsPublished = false;  // false: publish at the next chance, changed or not
    double publishedVolts = 0.0;
    bool publishFailing = false;  // a failure already told on standard error
};

MorvaneError OpenDevice(Device *device, int32_t deviceType, int32_t connectionType, const char *address,
                        int32_t firstFound, DeviceHandle *handle);
MorvaneError QueueRequest(Device *device, DeviceHandle handle, const Request &request);
// Runs the queue in order and empties it; stops at the first failure.
MorvaneError RunQueue(Device *device, DeviceHandle handle);
MorvaneError PutRequest(Device *device, DeviceHandle handle, const Request &request);
MorvaneError GetRequest(Device *device, DeviceHandle handle, const Request &request, double *value);

// What code means; the simulator's own codes name the setting or the file
// at fault (settingsProblem: why the settings could not be read, or "").
std::string ErrorDescription(const Device &device, const std::string &settingsProblem, MorvaneError code);

}  // namespace vsim

#endif
