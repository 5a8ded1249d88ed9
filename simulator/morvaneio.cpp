// The seven MorvaneIO operations over the simulated Vantrel: each hands its
// request to the device (sim_requests) inside the test instruments
// (sim_instruments). One device, one handle number: opening again returns
// the same handle, so a program may open at every calibration run and never
// close.
#include "driver/morvaneio.h"

#include <stdio.h>
#include <string.h>

#include <optional>
#include <string>

#include "simulator/sim_instruments.h"
#include "simulator/sim_requests.h"
#include "simulator/sim_settings.h"
#include "simulator/sim_text.h"
#include "simulator/vantrel_sim_control.h"

#ifdef _WIN32
#  include <io.h>
#else
#  include <unistd.h>
#endif

namespace {

using namespace vsim;

// What the library keeps between calls. device is optional because it can be built only once the
// settings have been read, which happens at the first driver call rather than at load time.
struct Session {
    bool started = false;
    Instruments instruments;
    std::optional<Device> device;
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

// Starts the session on the first driver call, whichever that is, and returns the same session
// afterwards. The settings are read only at that start, so a change to them is seen only after
// VantrelSimReset.
Session &Started() {
    Session &s = g_session;
    if (s.started)
        return s;
    Settings settings;
    std::string problem;
    // A problem with the settings does not stop the start: it is handed to the instruments, and
    // ErrorToString reads settingsProblem from there.
    ReadSettingsFromEnvironment(&settings, &problem);
    s.started = true;
    s.instruments = StartInstruments(settings, problem);
    // The exported calls dereference device without a check, relying on having gone through
    // Started first.
    s.device.emplace(settings, StandardErrorIsTerminal());
    return s;
}

}  // namespace

MORVANEIO_API double MORVANEIO_CALL GetDriverVersion(void) {
    // Answers straight from the settings, outside Instrumented, so no call text is made for it.
    return Started().device->settings.driverVersion;
}

MORVANEIO_API MorvaneError MORVANEIO_CALL OpenMorvane(int32_t deviceType, int32_t connectionType,
                                                      const char *address, int32_t firstFound,
                                                      DeviceHandle *handle) {
    Session &s = Started();
    // A null address is spelled out as (null), because building a std::string from a null pointer
    // is undefined.
    std::string call = TraceWords("OpenMorvane", {std::to_string(deviceType), std::to_string(connectionType),
                                                  address != nullptr ? address : "(null)",
                                                  std::to_string(firstFound)});
    // The work is passed as a lambda, so Instrumented has the call's text before the device has
    // done anything. The other request calls follow the same pattern.
    return Instrumented(&s.instruments, call, [&] {
        return OpenDevice(&*s.device, deviceType, connectionType, address, firstFound, handle);
    });
}

// tag is accepted for the sake of the driver's signature and ignored; extra goes into the request
// but not into the call text.
MORVANEIO_API MorvaneError MORVANEIO_CALL AddRequest(DeviceHandle handle, int32_t requestType, int32_t channel,
                                                     double value, MorvaneExtra extra, double tag) {
    (void)tag;
    Session &s = Started();
    std::string call =
        TraceWords("AddRequest", {std::to_string(requestType), std::to_string(channel), FormatG17(value)});
    return Instrumented(&s.instruments, call,
                        [&] { return QueueRequest(&*s.device, handle, {requestType, channel, value, extra}); });
}

MORVANEIO_API MorvaneError MORVANEIO_CALL GoOne(DeviceHandle handle) {
    Session &s = Started();
    return Instrumented(&s.instruments, "GoOne", [&] { return RunQueue(&*s.device, handle); });
}

MORVANEIO_API MorvaneError MORVANEIO_CALL ePut(DeviceHandle handle, int32_t requestType, int32_t channel,
                                               double value, MorvaneExtra extra) {
    Session &s = Started();
    std::string call = TraceWords("ePut", {std::to_string(requestType), std::to_string(channel), FormatG17(value)});
    return Instrumented(&s.instruments, call,
                        [&] { return PutRequest(&*s.device, handle, {requestType, channel, value, extra}); });
}

MORVANEIO_API MorvaneError MORVANEIO_CALL eGet(DeviceHandle handle, int32_t requestType, int32_t channel,
                                               double *value, MorvaneExtra extra) {
    Session &s = Started();
    // A read has no input value, so the text carries two numbers and the request a 0.0; value is
    // only where the answer goes.
    std::string call = TraceWords("eGet", {std::to_string(requestType), std::to_string(channel)});
    return Instrumented(&s.instruments, call,
                        [&] { return GetRequest(&*s.device, handle, {requestType, channel, 0.0, extra}, value); });
}

// Needs room for ERROR_TEXT_SIZE characters at text. Like the other calls it starts the session if
// it comes first.
MORVANEIO_API void MORVANEIO_CALL ErrorToString(MorvaneError code, char *text) {
    if (text == nullptr)
        return;
    const Session &s = Started();
    std::string detail = ErrorDescription(*s.device, s.instruments.settingsProblem, code);
    // One character is kept for the terminator: a description of ERROR_TEXT_SIZE - 1 characters
    // fits whole, a longer one loses its end.
    size_t length = detail.size() < ERROR_TEXT_SIZE - 1 ? detail.size() : ERROR_TEXT_SIZE - 1;
    memcpy(text, detail.data(), length);
    text[length] = '\0';
}

MORVANEIO_API void VantrelSimReset(void) {
    // Drops the device with all its state and leaves a session that has not started, so the next
    // driver call reads the settings again and builds a new device.
    g_session = Session{};
}
