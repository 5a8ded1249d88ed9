// The seven MorvaneIO operations over the simulated Vantrel. One device,
// one handle number: opening again returns the same handle, so a program
// may open at every calibration run and never close.
#include "driver/morvaneio.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <initializer_list>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "simulator/sim_device.h"
#include "simulator/sim_random.h"
#include "simulator/sim_settings.h"
#include "simulator/sim_state_file.h"
#include "simulator/sim_text.h"
#include "simulator/vantrel_sim_control.h"

#ifdef _WIN32
#  include <io.h>
#else
#  include <unistd.h>
#endif

namespace {

using namespace vsim;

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
    {MORVANE_ERR_BAD_SETTING, "a setting of the simulated Vantrel cannot be understood"},
    {MORVANE_ERR_BAD_STATE_FILE, "the simulated Vantrel's state file cannot be read"},
    {MORVANE_ERR_STATE_NOT_SAVED, "the simulated Vantrel's state file cannot be saved"},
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

struct Request {
    int32_t request;
    int32_t channel;
    double value;
    MorvaneExtra extra;
};

// Index of an input's range setting: AIN0, AIN1, then the zero reference.
const int ZERO_REF_INPUT = 2;

// What the device has been told since power-up.
struct DeviceConfig {
    int32_t resolution = 17;
    bool rawInputs = false;
    bool rawOutputs = false;
    int range[3] = {0, 0, 0};  // indices into the input ranges: +-5 V at power-up
    bool outputEnabled[2] = {false, false};
    double heldCode[2] = {0.0, 0.0};
};

struct Session {
    bool started = false;
    Settings settings;
    std::string settingsProblem;
    std::optional<DeviceModel> model;
    std::optional<NoiseSource> noise;
    CalTable memory{};
    std::string stateProblem;
    std::string saveProblem;
    uint64_t calls = 0;
    bool opened = false;
    std::vector<Request> queue;
    DeviceConfig config;
    bool showMeter = false;
    double shownMeterVolts = 0.0;
};

// The program calls the driver from one thread; so do the tests. No lock,
// so that the library builds on toolchains without thread support too.
Session g_session;

bool StandardErrorIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

// Checks that the trace can be appended to, so that a trace that cannot be
// written is reported rather than silently missing.
std::string TraceProblem(const std::string &path) {
    FILE *file = fopen(path.c_str(), "ab");
    if (file == nullptr)
        return "VANTREL_SIM_TRACE cannot be appended to: " + Quoted(path) + ": " + strerror(errno);
    fclose(file);
    return "";
}

Session &Started() {
    Session &s = g_session;
    if (s.started)
        return s;
    SettingsResult read = ReadSettingsFromEnvironment();
    s.started = true;
    s.settings = read.settings;
    s.settingsProblem = read.problem;
    if (s.settingsProblem.empty() && !s.settings.tracePath.empty())
        s.settingsProblem = TraceProblem(s.settings.tracePath);
    s.model.emplace(s.settings.profile, s.settings.seed, s.settings.deadTemperatureSensor);
    s.noise.emplace(s.settings.seed);
    s.memory = s.model->ProfileConstants();
    s.showMeter = StandardErrorIsTerminal();
    return s;
}

// The calibration memory lives in the state file when there is one; it is
// read again at every open, so that a change made by another process (such
// as vantrel-sim reset) is seen by the next calibration run.
void LoadState(Session &s) {
    if (s.settings.statePath.empty())
        return;
    StateResult result = LoadOrCreateState(s.settings.statePath, s.settings.profile, s.settings.seed,
                                           s.model->ProfileConstants());
    s.stateProblem = result.problem;
    if (result.ok)
        s.memory = result.table;
}

void AppendTrace(const Session &s, const std::string &line) {
    if (s.settings.tracePath.empty())
        return;
    FILE *file = fopen(s.settings.tracePath.c_str(), "ab");
    if (file == nullptr)
        return;
    fputs(line.c_str(), file);
    fclose(file);
}

// Every counted call: the injected failure, the trace and the latency.
template <typename Body>
MorvaneError Counted(Session &s, const std::string &traceArguments, Body body) {
    s.calls++;
    MorvaneError code = MORVANE_NOERROR;
    if (!s.settingsProblem.empty())
        code = MORVANE_ERR_BAD_SETTING;
    else if (s.calls == s.settings.failCall)
        code = s.settings.failCode;
    else
        code = body();
    AppendTrace(s, traceArguments + " -> " + std::to_string(code) + "\n");
    if (s.settings.latencyMicroseconds > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(s.settings.latencyMicroseconds));
    return code;
}

MorvaneError CheckDevice(Session &s, DeviceHandle handle) {
    if (!s.opened || handle != DEVICE_HANDLE)
        return MORVANE_ERR_INVALID_HANDLE;
    // Opening read the state; a later open that found it damaged stops the device too.
    return s.stateProblem.empty() ? MORVANE_NOERROR : MORVANE_ERR_BAD_STATE_FILE;
}

// A counted call on an open device: body runs only when the handle is good.
template <typename Body>
MorvaneError OnDevice(Session &s, const std::string &traceArguments, DeviceHandle handle, Body body) {
    return Counted(s, traceArguments, [&]() -> MorvaneError {
        MorvaneError code = CheckDevice(s, handle);
        return code != MORVANE_NOERROR ? code : body();
    });
}

std::string Words(const char *name, std::initializer_list<std::string> arguments) {
    std::string line = name;
    for (const std::string &argument : arguments)
        line += " " + argument;
    return line;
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

double OutputNow(const Session &s, int output) {
    if (!s.config.outputEnabled[output])
        return 0.0;
    return s.model->OutputVolts(output, s.config.heldCode[output]);
}

// A person at a terminal reads the reference meter here, never on stdout.
void ShowMeterIfChanged(Session &s) {
    double volts = OutputNow(s, 0);
    if (!s.showMeter || volts == s.shownMeterVolts)
        return;
    s.shownMeterVolts = volts;
    fprintf(stderr, "[reference meter: %s V]\n", FormatFixed(volts, 6).c_str());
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

MorvaneError ReadInput(Session &s, int32_t channel, double *value) {
    DeviceConfig &c = s.config;
    if (channel == CH_TEMP_SENSOR) {
        double raw = s.model->ReadTemperature(&*s.noise);
        *value = c.rawInputs ? raw : RawToKelvin(s.memory, raw);
        return MORVANE_NOERROR;
    }
    int input = InputIndex(channel);
    if (input < 0)
        return MORVANE_ERR_INVALID_CHANNEL;
    // The jumpers: AIN0 sees DAC0 and AIN1 sees DAC1.
    double volts = input == ZERO_REF_INPUT ? 0.0 : OutputNow(s, input);
    int range = c.range[input];
    double raw = s.model->ReadInput(range, c.resolution, volts, &*s.noise);
    *value = c.rawInputs ? raw : RawToVolts(s.memory, range, c.resolution, raw);
    return MORVANE_NOERROR;
}

MorvaneError SetOutput(Session &s, int32_t channel, double value) {
    if (channel != 0 && channel != 1)
        return MORVANE_ERR_INVALID_CHANNEL;
    if (!s.config.outputEnabled[channel])
        return MORVANE_ERR_INVALID_CHANNEL;
    double code = s.config.rawOutputs ? value : CodeForVolts(s.memory, channel, value);
    if (!std::isfinite(code))
        return MORVANE_ERR_INVALID_VALUE;
    s.config.heldCode[channel] = s.model->HeldOutputCode(code);
    ShowMeterIfChanged(s);
    return MORVANE_NOERROR;
}

MorvaneError EnableOutput(Session &s, int32_t channel, double value) {
    if (channel != 0 && channel != 1)
        return MORVANE_ERR_INVALID_CHANNEL;
    if (!AsSwitch(value, &s.config.outputEnabled[channel]))
        return MORVANE_ERR_INVALID_VALUE;
    ShowMeterIfChanged(s);
    return MORVANE_NOERROR;
}

MorvaneError SetRange(Session &s, int32_t channel, double value) {
    int input = InputIndex(channel);
    if (input < 0)
        return MORVANE_ERR_INVALID_CHANNEL;
    int32_t code = 0;
    int range = AsInteger(value, &code) ? InputRangeIndex(code) : -1;
    if (range < 0)
        return MORVANE_ERR_INVALID_VALUE;
    s.config.range[input] = range;
    return MORVANE_NOERROR;
}

MorvaneError PutConfig(Session &s, int32_t item, double value) {
    switch (item) {
    case CFG_AIN_RESOLUTION:
        if (value != 17.0 && !(value == 18.0 && s.settings.edition == 1))
            return MORVANE_ERR_RESOLUTION_UNSUPPORTED;
        s.config.resolution = static_cast<int32_t>(value);
        return MORVANE_NOERROR;
    case CFG_AIN_RAW:
        return AsSwitch(value, &s.config.rawInputs) ? MORVANE_NOERROR : MORVANE_ERR_INVALID_VALUE;
    case CFG_DAC_RAW:
        return AsSwitch(value, &s.config.rawOutputs) ? MORVANE_NOERROR : MORVANE_ERR_INVALID_VALUE;
    case CFG_APEX_EDITION:
        return MORVANE_ERR_INVALID_REQUEST;  // the edition is read only
    default:
        return MORVANE_ERR_INVALID_CHANNEL;
    }
}

MorvaneError GetConfig(const Session &s, int32_t item, double *value) {
    switch (item) {
    case CFG_APEX_EDITION:
        *value = s.settings.edition;
        return MORVANE_NOERROR;
    case CFG_AIN_RESOLUTION:
        *value = s.config.resolution;
        return MORVANE_NOERROR;
    case CFG_AIN_RAW:
        *value = s.config.rawInputs ? 1.0 : 0.0;
        return MORVANE_NOERROR;
    case CFG_DAC_RAW:
        *value = s.config.rawOutputs ? 1.0 : 0.0;
        return MORVANE_NOERROR;
    default:
        return MORVANE_ERR_INVALID_CHANNEL;
    }
}

MorvaneError WriteConstants(Session &s, int32_t channel, double value, MorvaneExtra extra) {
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
    if (!s.settings.statePath.empty()) {
        s.saveProblem = SaveState(s.settings.statePath, s.settings.profile, s.settings.seed, table);
        if (!s.saveProblem.empty())
            return MORVANE_ERR_STATE_NOT_SAVED;
    }
    s.memory = table;
    return MORVANE_NOERROR;
}

MorvaneError ReadConstants(const Session &s, int32_t channel, MorvaneExtra extra) {
    if (channel != 0)
        return MORVANE_ERR_INVALID_CHANNEL;
    if (extra == 0)
        return MORVANE_ERR_INVALID_TABLE;
    memcpy(reinterpret_cast<void *>(extra), s.memory.data(), sizeof s.memory);
    return MORVANE_NOERROR;
}

MorvaneError Execute(Session &s, Form form, const Request &r, double *result) {
    if (!Allowed(r.request, form))
        return MORVANE_ERR_INVALID_REQUEST;
    switch (r.request) {
    case REQ_AIN_READ:
        return ReadInput(s, r.channel, result);
    case REQ_DAC_SET:
        return SetOutput(s, r.channel, r.value);
    case REQ_CAL_WRITE:
        return WriteConstants(s, r.channel, r.value, r.extra);
    case REQ_CAL_READ:
        return ReadConstants(s, r.channel, r.extra);
    case REQ_CONFIG_PUT:
        return PutConfig(s, r.channel, r.value);
    case REQ_CONFIG_GET:
        return GetConfig(s, r.channel, result);
    case REQ_AIN_RANGE_SET:
        return SetRange(s, r.channel, r.value);
    case REQ_DAC_ENABLE:
        return EnableOutput(s, r.channel, r.value);
    default:
        return MORVANE_ERR_INVALID_REQUEST;
    }
}

bool AddressAnswers(const Session &s, int32_t connectionType, const char *address) {
    std::string wanted = connectionType == CONN_USB ? "1" : s.settings.ip;
    return address != nullptr && wanted == address;
}

MorvaneError Open(Session &s, int32_t deviceType, int32_t connectionType, const char *address, int32_t firstFound,
                  DeviceHandle *handle) {
    if (handle == nullptr)
        return MORVANE_ERR_INVALID_VALUE;
    if (deviceType != DEVICE_TYPE_VANTREL)
        return MORVANE_ERR_INVALID_DEVICE_TYPE;
    if (connectionType != CONN_USB && connectionType != CONN_ETHERNET)
        return MORVANE_ERR_INVALID_CONNECTION;
    if (firstFound == 0 && !AddressAnswers(s, connectionType, address))
        return MORVANE_ERR_DEVICE_NOT_FOUND;
    LoadState(s);
    if (!s.stateProblem.empty())
        return MORVANE_ERR_BAD_STATE_FILE;
    s.opened = true;
    s.queue.clear();
    *handle = DEVICE_HANDLE;
    return MORVANE_NOERROR;
}

MorvaneError RunQueue(Session &s) {
    std::vector<Request> queue;
    queue.swap(s.queue);
    for (const Request &request : queue) {
        MorvaneError code = Execute(s, Form::Queued, request, nullptr);
        if (code != MORVANE_NOERROR)
            return code;
    }
    return MORVANE_NOERROR;
}

}  // namespace

MORVANEIO_API double MORVANEIO_CALL GetDriverVersion(void) {
    return Started().settings.driverVersion;
}

MORVANEIO_API MorvaneError MORVANEIO_CALL OpenMorvane(int32_t deviceType, int32_t connectionType,
                                                      const char *address, int32_t firstFound,
                                                      DeviceHandle *handle) {
    Session &s = Started();
    std::string words = Words("OpenMorvane", {std::to_string(deviceType), std::to_string(connectionType),
                                              address != nullptr ? address : "(null)", std::to_string(firstFound)});
    return Counted(s, words, [&] { return Open(s, deviceType, connectionType, address, firstFound, handle); });
}

MORVANEIO_API MorvaneError MORVANEIO_CALL AddRequest(DeviceHandle handle, int32_t requestType, int32_t channel,
                                                     double value, MorvaneExtra extra, double tag) {
    (void)tag;
    Session &s = Started();
    std::string words = Words("AddRequest", {std::to_string(requestType), std::to_string(channel), FormatG17(value)});
    return OnDevice(s, words, handle, [&]() -> MorvaneError {
        if (!Allowed(requestType, Form::Queued) || s.queue.size() >= QUEUE_LIMIT)
            return MORVANE_ERR_INVALID_REQUEST;
        s.queue.push_back({requestType, channel, value, extra});
        return MORVANE_NOERROR;
    });
}

MORVANEIO_API MorvaneError MORVANEIO_CALL GoOne(DeviceHandle handle) {
    Session &s = Started();
    return OnDevice(s, "GoOne", handle, [&] { return RunQueue(s); });
}

MORVANEIO_API MorvaneError MORVANEIO_CALL ePut(DeviceHandle handle, int32_t requestType, int32_t channel,
                                               double value, MorvaneExtra extra) {
    Session &s = Started();
    std::string words = Words("ePut", {std::to_string(requestType), std::to_string(channel), FormatG17(value)});
    return OnDevice(s, words, handle,
                    [&] { return Execute(s, Form::Put, {requestType, channel, value, extra}, nullptr); });
}

MORVANEIO_API MorvaneError MORVANEIO_CALL eGet(DeviceHandle handle, int32_t requestType, int32_t channel,
                                               double *value, MorvaneExtra extra) {
    Session &s = Started();
    std::string words = Words("eGet", {std::to_string(requestType), std::to_string(channel)});
    return OnDevice(s, words, handle, [&]() -> MorvaneError {
        // Only the constants, which go to extra, may do without a value.
        if (value == nullptr && requestType != REQ_CAL_READ)
            return MORVANE_ERR_INVALID_VALUE;
        return Execute(s, Form::Get, {requestType, channel, 0.0, extra}, value);
    });
}

MORVANEIO_API void MORVANEIO_CALL ErrorToString(MorvaneError code, char *text) {
    if (text == nullptr)
        return;
    const Session &s = Started();
    std::string detail = code == MORVANE_ERR_BAD_SETTING       ? s.settingsProblem
                         : code == MORVANE_ERR_BAD_STATE_FILE  ? s.stateProblem
                         : code == MORVANE_ERR_STATE_NOT_SAVED ? s.saveProblem
                                                               : "";
    if (detail.empty()) {
        detail = "unknown error code " + std::to_string(code);
        for (const ErrorText &entry : ERROR_TEXTS) {
            if (entry.code == code)
                detail = entry.text;
        }
    }
    size_t length = detail.size() < ERROR_TEXT_SIZE - 1 ? detail.size() : ERROR_TEXT_SIZE - 1;
    memcpy(text, detail.data(), length);
    text[length] = '\0';
}

MORVANEIO_API void VantrelSimReset(void) {
    g_session = Session{};
}
