#include "simulator/sim_instruments.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <thread>

#include "simulator/sim_device.h"
#include "simulator/sim_files.h"
#include "simulator/sim_state_file.h"
#include "simulator/sim_text.h"
#include "simulator/vantrel_sim_control.h"

namespace vsim {

Instruments StartInstruments(const Settings &settings, const std::string &settingsProblem) {
    Instruments instruments;
    instruments.settingsProblem = settingsProblem;
    instruments.failCall = settings.failCall;
    instruments.failCode = settings.failCode;
    instruments.tracePath = settings.tracePath;
    instruments.latencyMicroseconds = settings.latencyMicroseconds;
    instruments.resetCall = settings.resetCall;
    instruments.settings = settings;
    if (settingsProblem.empty())
        CheckTrace(settings, &instruments.settingsProblem);
    return instruments;
}

MorvaneError InjectedFailure(Instruments *instruments) {
    instruments->calls++;
    if (!instruments->settingsProblem.empty())
        return VANTREL_SIM_ERR_BAD_SETTING;
    if (instruments->calls == instruments->resetCall) {
        const Settings &s = instruments->settings;
        DeviceModel model(s.profile, s.seed, s.deadTemperatureSensor);
        std::string problem;
        // A reset that did not happen would let a test pass that never
        // met the other program: it fails this call and all after it.
        if (!SaveState(s.statePath, s.profile, s.seed, model.ProfileConstants(), &problem)) {
            instruments->settingsProblem = "VANTREL_SIM_RESET_AT: the other program's reset failed: " + problem;
            return VANTREL_SIM_ERR_BAD_SETTING;
        }
    }
    if (instruments->calls == instruments->failCall)
        return instruments->failCode;
    return MORVANE_NOERROR;
}

void Record(Instruments *instruments, const std::string &call, MorvaneError code) {
    std::string problem;
    // A trace that stops taking lines (a full disk) fails every call after
    // this one, so that a record with a gap is never taken for the whole.
    if (!instruments->tracePath.empty() &&
        !AppendToRegular(instruments->tracePath, call + " -> " + std::to_string(code) + "\n", &problem) &&
        instruments->settingsProblem.empty())
        instruments->settingsProblem = "VANTREL_SIM_TRACE " + Quoted(instruments->tracePath) + " " + problem;
    if (instruments->latencyMicroseconds > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(instruments->latencyMicroseconds));
}

std::string TraceWords(const char *name, std::initializer_list<std::string> arguments) {
    std::string line = name;
    for (const std::string &argument : arguments)
        line += " " + argument;
    return line;
}

}  // namespace vsim
