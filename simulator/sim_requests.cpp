#include "simulator/sim_requests.h"

#include <stdio.h>
#include <string.h>

#include <cmath>

#include "simulator/sim_outputs_file.h"
#include "simulator/sim_state_file.h"
#include "simulator/sim_text.h"
#include "simulator/vantrel_sim_control.h"

namespace vsim {

namespace {

const DeviceHandle DEVICE_HANDLE = 1;
// A program that queues without ever running the queue is refused before
// it eats memory.
const size_t QUEUE_LIMIT = 1024;

struct ErrorText {
    MorvaneError code;
    const char *text;
};

const ErrorText ERROR_TEXTS[] = {
    {MORVANE_NOERROR, "no error"},
    {MORVANE_ERR_DEVICE_NOT_FOUND, "no Vantrel was found at that address"},
    {MORVANE_ERR_INVALID_HANDLE, "invalid handle: open the device first"},
    {MORVANE_ERR_INVALID_DEVICE_TYPE, "invalid device type: this driver serves the Vantrel (type 9)"},
    {MORVANE_ERR_INVALID_CONNECTION, "invalid connection type: USB (1) or Ethernet (2)"},
    {MORVANE_ERR_INVALID_REQUEST, "invalid request for this call, or too many queued requests"},
    {MORVANE_ERR_INVALID_CHANNEL, "invalid channel or item for this request (an output must be enabled first)"},
    {MORVANE_ERR_INVALID_VALUE, "invalid value for this request"},
    {MORVANE_ERR_INVALID_TABLE, "invalid calibration table: no address, or a constant that is not a finite number"},
    {MORVANE_ERR_WRITE_GUARD, "calibration write refused: the write guard is missing"},
    {MORVANE_ERR_RESOLUTION_UNSUPPORTED, "resolution not supported: 17, or 18 on a Vantrel Apex"},
    {MORVANE_ERR_DEVICE_FAULT, "the device reported a fault"},
    {VANTREL_SIM_ERR_BAD_SETTING, "a setting of the simulated Vantrel cannot be understood"},
    {VANTREL_SIM_ERR_BAD_STATE_FILE, "the simulated Vantrel's state file cannot be read"},
    {VANTREL_SIM_ERR_STATE_NOT_SAVED, "the simulated Vantrel's state file cannot be saved"},
    {VANTREL_SIM_ERR_STATE_CHANGED, "the simulated Vantrel's state file was changed by another program"},
};

enum class Form { Queued, Put, Get };

// Which calls may carry each request.
struct RequestForms {
    int32_t request;
    bool queued;
    bool put;
    bool get;
};

const RequestForms REQUEST_FORMS[] = {
    {REQ_AIN_READ, false, false, true},      {REQ_DAC_SET, false, true, false},
    {REQ_CAL_WRITE, false, true, false},     {REQ_CAL_READ, false, false, true},
    {REQ_CONFIG_PUT, true, true, false},     {REQ_CONFIG_GET, false, false, true},
    {REQ_AIN_RANGE_SET, true, false, false}, {REQ_DAC_ENABLE, true, false, false},
};

bool Allowed(int32_t request, Form form) {
    for (const RequestForms &forms : REQUEST_FORMS) {
        if (forms.request == request)
            return form == Form::Queued ? forms.queued : form == Form::Put ? forms.put : forms.get;
    }
    return false;
}

// Index of an input's range setting: AIN0, AIN1, then the zero reference.
const int ZERO_REF_INPUT = 2;
// What AIN0 and AIN1 float at without their jumper: a few millivolts of
// their own, whatever the output does.
const double FLOATING_VOLTS[2] = {0.0137, -0.0091};

// The calibration memory lives in the state file when there is one; it is
// read again at every open, so that a change made by another process (such
// as vantrel-sim reset) is seen by the next calibration run.
// The file keeps the device's age too: the device is as old as it says at
// every open (vantrel-sim age moves it on between runs).
void LoadState(Device *d) {
    if (d->settings.statePath.empty())
        return;
    d->stateProblem.clear();
    uint32_t ageDays = d->model.AgeDays();
    if (LoadOrCreateState(d->settings.statePath, d->settings.profile, d->settings.seed, d->model.ProfileConstants(),
                          &d->memory, &d->stateHeld, &d->stateProblem, &ageDays) &&
        ageDays != d->model.AgeDays())
        d->model.SetAge(ageDays, d->settings.shocks);
}

MorvaneError CheckDevice(const Device &d, DeviceHandle handle) {
    if (!d.opened || handle != DEVICE_HANDLE)
        return MORVANE_ERR_INVALID_HANDLE;
    // Opening read the state; a later open that found it damaged stops the device too.
    return d.stateProblem.empty() ? MORVANE_NOERROR : static_cast<MorvaneError>(VANTREL_SIM_ERR_BAD_STATE_FILE);
}

bool AsInteger(double value, int32_t *integer) {
    if (!(value >= -2147483648.0 && value <= 2147483647.0) || value != std::floor(value))
        return false;
    *integer = static_cast<int32_t>(value);
    return true;
}

// 0 or 1, as a switch.
bool AsSwitch(double value, bool *on) {
    if (value != 0.0 && value != 1.0)
        return false;
    *on = value == 1.0;
    return true;
}

double OutputNow(const Device &d, int output) {
    if (!d.config.outputEnabled[output])
        return 0.0;
    return d.model.OutputVolts(output, d.config.heldCode[output]);
}

// A person at a terminal reads the reference meter here, never on stdout:
// an exact one, DAC0's true output (vantrel-sim meter-server reads with
// errors of its own), and the hint says so.
void ShowMeterIfChanged(Device *d) {
    double volts = OutputNow(*d, 0);
    if (!d->showInstruments || volts == d->shownMeterVolts)
        return;
    d->shownMeterVolts = volts;
    fprintf(stderr, "[reference meter, DAC0's true output: %s V]\n", FormatFixed(volts, 6).c_str());
    fflush(stderr);
}

// The simulated meter, another process, reads DAC0 and the temperature from
// the outputs file: published at every open (always) and whenever DAC0's
// output changes. A publish that fails leaves the call's answer alone (the
// device did not fail) and is told on standard error, once until a publish
// succeeds again; the file keeps what was last published.
void PublishOutputsIfChanged(Device *d, bool always) {
    if (d->settings.outputsPath.empty())
        return;
    double volts = OutputNow(*d, 0);
    if (!always && d->outputsPublished && volts == d->publishedVolts)
        return;
    std::string problem;
    d->outputsPublished = PublishOutputs(d->settings.outputsPath, {volts, d->model.TemperatureCelsius()}, &problem);
    if (d->outputsPublished) {
        d->publishedVolts = volts;
        d->publishFailing = false;
        return;
    }
    if (!d->publishFailing) {
        fprintf(stderr, "vantrel-sim: VANTREL_SIM_OUTPUTS: %s; the meter does not see DAC0's new output\n",
                problem.c_str());
        fflush(stderr);
    }
    d->publishFailing = true;
}

// What the instruments see has changed, or may have.
void OutputsChanged(Device *d) {
    ShowMeterIfChanged(d);
    PublishOutputsIfChanged(d, false);
}

// And the bench thermometer, whenever the device is opened: the
// temperature calibration asks for it.
void ShowThermometer(const Device &d) {
    if (!d.showInstruments)
        return;
    fprintf(stderr, "[thermometer: %s degrees C]\n", FormatFixed(d.model.TemperatureCelsius(), 2).c_str());
    fflush(stderr);
}

int InputIndex(int32_t channel) {
    switch (channel) {
    case CH_AIN0:
        return 0;
    case CH_AIN1:
        return 1;
    case CH_ZERO_REF:
        return ZERO_REF_INPUT;
    default:
        return -1;
    }
}

MorvaneError ReadInput(Device *d, int32_t channel, double *value) {
    DeviceConfig &c = d->config;
    if (channel == CH_TEMP_SENSOR) {
        double raw = d->model.ReadTemperature(&d->noise);
        *value = c.rawInputs ? raw : RawToKelvin(d->memory, raw);
        return MORVANE_NOERROR;
    }
    int input = InputIndex(channel);
    if (input < 0)
        return MORVANE_ERR_INVALID_CHANNEL;
    // The jumpers: AIN0 sees DAC0 and AIN1 sees DAC1, where fitted.
    double volts = input == ZERO_REF_INPUT            ? 0.0
                   : d->settings.jumperFitted[input] ? OutputNow(*d, input)
                                                      : FLOATING_VOLTS[input];
    int range = c.range[input];
    double raw = d->model.ReadInput(range, c.resolution, volts, &d->noise);
    *value = c.rawInputs ? raw : RawToVolts(d->memory, range, c.resolution, raw);
    return MORVANE_NOERROR;
}

MorvaneError SetOutput(Device *d, int32_t channel, double value) {
    if (channel != 0 && channel != 1)
        return MORVANE_ERR_INVALID_CHANNEL;
    if (!d->config.outputEnabled[channel])
        return MORVANE_ERR_INVALID_CHANNEL;
    double code = d->config.rawOutputs ? value : CodeForVolts(d->memory, channel, value);
    if (!std::isfinite(code))
        return MORVANE_ERR_INVALID_VALUE;
    d->config.heldCode[channel] = d->model.HeldOutputCode(code);
    OutputsChanged(d);
    return MORVANE_NOERROR;
}

MorvaneError EnableOutput(Device *d, int32_t channel, double value) {
    if (channel != 0 && channel != 1)
        return MORVANE_ERR_INVALID_CHANNEL;
    if (!AsSwitch(value, &d->config.outputEnabled[channel]))
        return MORVANE_ERR_INVALID_VALUE;
    OutputsChanged(d);
    return MORVANE_NOERROR;
}

MorvaneError SetRange(Device *d, int32_t channel, double value) {
    int input = InputIndex(channel);
    if (input < 0)
        return MORVANE_ERR_INVALID_CHANNEL;
    int32_t code = 0;
    int range = AsInteger(value, &code) ? InputRangeIndex(code) : -1;
    if (range < 0)
        return MORVANE_ERR_INVALID_VALUE;
    d->config.range[input] = range;
    return MORVANE_NOERROR;
}

MorvaneError PutConfig(Device *d, int32_t item, double value) {
    switch (item) {
    case CFG_AIN_RESOLUTION:
        if (value != 17.0 && !(value == 18.0 && d->settings.edition == 1))
            return MORVANE_ERR_RESOLUTION_UNSUPPORTED;
        d->config.resolution = static_cast<int32_t>(value);
        return MORVANE_NOERROR;
    case CFG_AIN_RAW:
        return AsSwitch(value, &d->config.rawInputs) ? MORVANE_NOERROR : MORVANE_ERR_INVALID_VALUE;
    case CFG_DAC_RAW:
        return AsSwitch(value, &d->config.rawOutputs) ? MORVANE_NOERROR : MORVANE_ERR_INVALID_VALUE;
    case CFG_APEX_EDITION:
        return MORVANE_ERR_INVALID_REQUEST;  // the edition is read only
    default:
        return MORVANE_ERR_INVALID_CHANNEL;
    }
}

MorvaneError GetConfig(const Device &d, int32_t item, double *value) {
    switch (item) {
    case CFG_APEX_EDITION:
        *value = d.settings.edition;
        return MORVANE_NOERROR;
    case CFG_AIN_RESOLUTION:
        *value = d.config.resolution;
        return MORVANE_NOERROR;
    case CFG_AIN_RAW:
        *value = d.config.rawInputs ? 1.0 : 0.0;
        return MORVANE_NOERROR;
    case CFG_DAC_RAW:
        *value = d.config.rawOutputs ? 1.0 : 0.0;
        return MORVANE_NOERROR;
    default:
        return MORVANE_ERR_INVALID_CHANNEL;
    }
}

MorvaneError WriteConstants(Device *d, int32_t channel, double value, MorvaneExtra extra) {
    if (channel != CAL_WRITE_GUARD_CHANNEL || value != CAL_WRITE_GUARD_VALUE)
        return MORVANE_ERR_WRITE_GUARD;
    if (extra == 0)
        return MORVANE_ERR_INVALID_TABLE;
    CalTable table{};
    memcpy(table.data(), reinterpret_cast<const void *>(extra), sizeof table);
    for (double constant : table) {
        if (!std::isfinite(constant))
            return MORVANE_ERR_INVALID_TABLE;
    }
    // A memory that does not take a write, for the programs that must read
    // back what they wrote.
    if (d->settings.ignoreWrites)
        return MORVANE_NOERROR;
    if (!d->settings.statePath.empty()) {
        d->saveProblem.clear();
        bool changed = false;
        // Another program's write, or a reset, since this device read the
        // file would be undone by this one: refused instead.
        if (!SaveStateIfUnchanged(d->settings.statePath, d->settings.profile, d->settings.seed, table,
                                  d->model.AgeDays(), &d->stateHeld, &changed, &d->saveProblem))
            return changed ? VANTREL_SIM_ERR_STATE_CHANGED : VANTREL_SIM_ERR_STATE_NOT_SAVED;
    }
    d->memory = table;
    return MORVANE_NOERROR;
}

MorvaneError ReadConstants(Device *d, int32_t channel, MorvaneExtra extra) {
    if (channel != 0)
        return MORVANE_ERR_INVALID_CHANNEL;
    if (extra == 0)
        return MORVANE_ERR_INVALID_TABLE;
    // The device holds what another program may have written since it was
    // opened: the file as it is now (a file removed meanwhile takes nothing
    // from the device; the next open makes it anew). What this device's
    // next write is checked against stays what the open read.
    if (!d->settings.statePath.empty()) {
        bool exists = false;
        std::string problem;
        if (!ReadStateIfPresent(d->settings.statePath, d->settings.profile, d->settings.seed, &d->memory, &exists,
                                &problem)) {
            d->stateProblem = problem;
            return VANTREL_SIM_ERR_BAD_STATE_FILE;
        }
    }
    memcpy(reinterpret_cast<void *>(extra), d->memory.data(), sizeof d->memory);
    return MORVANE_NOERROR;
}

MorvaneError Execute(Device *d, Form form, const Request &r, double *result) {
    if (!Allowed(r.request, form))
        return MORVANE_ERR_INVALID_REQUEST;
    switch (r.request) {
    case REQ_AIN_READ:
        return ReadInput(d, r.channel, result);
    case REQ_DAC_SET:
        return SetOutput(d, r.channel, r.value);
    case REQ_CAL_WRITE:
        return WriteConstants(d, r.channel, r.value, r.extra);
    case REQ_CAL_READ:
        return ReadConstants(d, r.channel, r.extra);
    case REQ_CONFIG_PUT:
        return PutConfig(d, r.channel, r.value);
    case REQ_CONFIG_GET:
        return GetConfig(*d, r.channel, result);
    case REQ_AIN_RANGE_SET:
        return SetRange(d, r.channel, r.value);
    case REQ_DAC_ENABLE:
        return EnableOutput(d, r.channel, r.value);
    default:
        return MORVANE_ERR_INVALID_REQUEST;
    }
}

bool AddressAnswers(const Device &d, int32_t connectionType, const char *address) {
    std::string wanted = connectionType == CONN_USB ? "1" : d.settings.ip;
    return address != nullptr && wanted == address;
}

}  // namespace

Device::Device(const Settings &deviceSettings, bool showsInstruments)
    : settings(deviceSettings),
      model(deviceSettings.profile, deviceSettings.seed, deviceSettings.deadTemperatureSensor,
            deviceSettings.noiseScale),
      // Its own noise seed lets the same device be read with independent noise.
      noise(deviceSettings.ownNoiseSeed ? deviceSettings.noiseSeed : deviceSettings.seed),
      memory(model.ProfileConstants()),
      showInstruments(showsInstruments) {
    // Without a state file the setting gives the age (none can be set with one).
    model.SetAge(deviceSettings.ageDays, deviceSettings.shocks);
}

MorvaneError OpenDevice(Device *d, int32_t deviceType, int32_t connectionType, const char *address,
                        int32_t firstFound, DeviceHandle *handle) {
    if (handle == nullptr)
        return MORVANE_ERR_INVALID_VALUE;
    if (deviceType != DEVICE_TYPE_VANTREL)
        return MORVANE_ERR_INVALID_DEVICE_TYPE;
    if (connectionType != CONN_USB && connectionType != CONN_ETHERNET)
        return MORVANE_ERR_INVALID_CONNECTION;
    if (firstFound == 0 && !AddressAnswers(*d, connectionType, address))
        return MORVANE_ERR_DEVICE_NOT_FOUND;
    LoadState(d);
    if (!d->stateProblem.empty())
        return VANTREL_SIM_ERR_BAD_STATE_FILE;
    d->opened = true;
    d->queue.clear();
    *handle = DEVICE_HANDLE;
    ShowThermometer(*d);
    PublishOutputsIfChanged(d, true);
    return MORVANE_NOERROR;
}

MorvaneError QueueRequest(Device *d, DeviceHandle handle, const Request &request) {
    MorvaneError code = CheckDevice(*d, handle);
    if (code != MORVANE_NOERROR)
        return code;
    if (!Allowed(request.request, Form::Queued) || d->queue.size() >= QUEUE_LIMIT)
        return MORVANE_ERR_INVALID_REQUEST;
    d->queue.push_back(request);
    return MORVANE_NOERROR;
}

MorvaneError RunQueue(Device *d, DeviceHandle handle) {
    MorvaneError code = CheckDevice(*d, handle);
    if (code != MORVANE_NOERROR)
        return code;
    std::vector<Request> queue;
    queue.swap(d->queue);
    for (const Request &request : queue) {
        code = Execute(d, Form::Queued, request, nullptr);
        if (code != MORVANE_NOERROR)
            return code;
    }
    return MORVANE_NOERROR;
}

MorvaneError PutRequest(Device *d, DeviceHandle handle, const Request &request) {
    MorvaneError code = CheckDevice(*d, handle);
    return code != MORVANE_NOERROR ? code : Execute(d, Form::Put, request, nullptr);
}

MorvaneError GetRequest(Device *d, DeviceHandle handle, const Request &request, double *value) {
    MorvaneError code = CheckDevice(*d, handle);
    if (code != MORVANE_NOERROR)
        return code;
    // Only the constants, which go to extra, may do without a value.
    if (value == nullptr && request.request != REQ_CAL_READ)
        return MORVANE_ERR_INVALID_VALUE;
    return Execute(d, Form::Get, request, value);
}

std::string ErrorDescription(const Device &d, const std::string &settingsProblem, MorvaneError code) {
    std::string detail = code == VANTREL_SIM_ERR_BAD_SETTING       ? settingsProblem
                         : code == VANTREL_SIM_ERR_BAD_STATE_FILE  ? d.stateProblem
                         : code == VANTREL_SIM_ERR_STATE_NOT_SAVED ? d.saveProblem
                         : code == VANTREL_SIM_ERR_STATE_CHANGED   ? d.saveProblem
                                                                   : "";
    if (!detail.empty())
        return detail;
    for (const ErrorText &entry : ERROR_TEXTS) {
        if (entry.code == code)
            return entry.text;
    }
    return "unknown error code " + std::to_string(code);
}

}  // namespace vsim
