// The test instruments wrapped around every counted driver call: a setting
// that cannot be understood failing every call, the N-th call failing, the
// trace and the latency. They know nothing of the requests.
#ifndef SIMULATOR_SIM_INSTRUMENTS_H
#define SIMULATOR_SIM_INSTRUMENTS_H

#include <stdint.h>

#include <initializer_list>
#include <string>

#include "driver/morvaneio.h"
#include "simulator/sim_settings.h"

namespace vsim {

struct Instruments {
    std::string settingsProblem;  // when not empty every counted call fails with it
    uint64_t failCall = 0;        // 0: no call fails
    int32_t failCode = 0;
    std::string tracePath;  // empty: no trace
    uint64_t latencyMicroseconds = 0;
    uint64_t calls = 0;
    uint64_t resetCall = 0;  // 0: no other program resets the state file
    Settings settings;       // the device another program resets
};

// Instruments as the settings ask for them. settingsProblem is why the
// settings could not be read, or ""; a trace that cannot be appended to is
// a bad setting too, so that it is reported rather than silently missing.
Instruments StartInstruments(const Settings &settings, const std::string &settingsProblem);

// Counts the call; before the reset call, resets the state file to the
// profile's constants as another program (vantrel-sim reset) would. Returns the failure the instruments give it in place of
// the device's answer, or MORVANE_NOERROR when the call goes on.
MorvaneError InjectedFailure(Instruments *instruments);
// Appends "call -> code" to the trace and takes the latency; a trace that
// cannot be written makes the calls after this one fail as a bad setting.
void Record(Instruments *instruments, const std::string &call, MorvaneError code);

// call: the operation's name and its arguments, as the trace shows them.
template <typename Body>
MorvaneError Instrumented(Instruments *instruments, const std::string &call, Body body) {
    MorvaneError code = InjectedFailure(instruments);
    if (code == MORVANE_NOERROR)
        code = body();
    Record(instruments, call, code);
    return code;
}

// name and its arguments, separated by single spaces.
std::string TraceWords(const char *name, std::initializer_list<std::string> arguments);

}  // namespace vsim

#endif
