#include "simulator/sim_instruments.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <thread>

#include "simulator/sim_text.h"
#include "simulator/vantrel_sim_control.h"

namespace vsim {

namespace {

bool TraceAppendable(const std::string &path, std::string *problem) {
    FILE *file = fopen(path.c_str(), "ab");
    if (file == nullptr) {
        *problem = "VANTREL_SIM_TRACE cannot be appended to: " + Quoted(path) + ": " + strerror(errno);
        return false;
    }
    fclose(file);
    return true;
}

}  // namespace

Instruments StartInstruments(const Settings &settings, const std::string &settingsProblem) {
    Instruments instruments;
    instruments.settingsProblem = settingsProblem;
    instruments.failCall = settings.failCall;
    instruments.failCode = settings.failCode;
    instruments.tracePath = settings.tracePath;
    instruments.latencyMicroseconds = settings.latencyMicroseconds;
    if (settingsProblem.empty() && !settings.tracePath.empty())
        TraceAppendable(settings.tracePath, &instruments.settingsProblem);
    return instruments;
}

MorvaneError InjectedFailure(Instruments *instruments) {
    instruments->calls++;
    if (!instruments->settingsProblem.empty())
        return VANTREL_SIM_ERR_BAD_SETTING;
    if (instruments->calls == instruments->failCall)
        return instruments->failCode;
    return MORVANE_NOERROR;
}

void Record(const Instruments &instruments, const std::string &call, MorvaneError code) {
    if (!instruments.tracePath.empty()) {
        FILE *file = fopen(instruments.tracePath.c_str(), "ab");
        if (file != nullptr) {
            fputs((call + " -> " + std::to_string(code) + "\n").c_str(), file);
            fclose(file);
        }
    }
    if (instruments.latencyMicroseconds > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(instruments.latencyMicroseconds));
}

std::string TraceWords(const char *name, std::initializer_list<std::string> arguments) {
    std::string line = name;
    for (const std::string &argument : arguments)
        line += " " + argument;
    return line;
}

}  // namespace vsim
