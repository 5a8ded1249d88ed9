/*
 * Turns the VANTREL_SIM_ variables into one Settings value. ReadSettings starts from the defaults
 * and lets each reader overwrite its own fields only when its variable has text. A bad value does
 * not stop the reading: SettingReader notes the complaint and the rest are still read. The
 * variables come through a lookup function, which ReadSettingsFromEnvironment supplies from the
 * process's environment. SetSetting and ClearSettings work the other way and change that
 * environment, so they affect the next reading and not a Settings already filled.
 */
#include "simulator/sim_settings.h"

#include <stdlib.h>

#include <string_view>

#include "driver/morvaneio.h"
#include "simulator/sim_files.h"
#include "simulator/sim_text.h"

namespace vsim {

namespace {

// The longest wait whose nanoseconds still fit a signed 64-bit count, as the
// clocks keep them; a longer one would wrap to a short wait or none.
const uint64_t LATENCY_MAX_MICROSECONDS = 9223372036854775ull;

// ClearSettings walks this list, so a variable that is read below but not named here would survive
// a clear.
const char *const SETTING_NAMES[] = {
    "VANTREL_SIM_PROFILE", "VANTREL_SIM_EDITION", "VANTREL_SIM_DRIVER_VERSION", "VANTREL_SIM_IP",
    "VANTREL_SIM_STATE",   "VANTREL_SIM_FAIL",    "VANTREL_SIM_TRACE",          "VANTREL_SIM_LATENCY_US",
    "VANTREL_SIM_SEED",    "VANTREL_SIM_DEAD_TEMP_SENSOR", "VANTREL_SIM_JUMPERS",
    "VANTREL_SIM_IGNORE_WRITES", "VANTREL_SIM_RESET_AT", "VANTREL_SIM_NOISE_SCALE", "VANTREL_SIM_NOISE_SEED",
    "VANTREL_SIM_OUTPUTS", "VANTREL_SIM_AGE_DAYS", "VANTREL_SIM_SHOCKS",
};

class SettingReader {
public:
    // The text that Get returns stays the lookup's own. With getenv a later change of the
    // environment may invalidate it, so what is kept goes into Settings as a copy or a parsed
    // value.
    explicit SettingReader(SettingLookup lookup) : lookup_(lookup) {}

    // The variable's text, or null when it is unset or empty.
    const char *Get(const char *name) {
        const char *text = lookup_(name);
        return (text == nullptr || text[0] == '\0') ? nullptr : text;
    }

    // Only the first failure is kept, so the order of the reads in ReadSettings decides which of
    // several bad settings is told.
    void Fail(const char *name, const char *what, const char *text) {
        if (problem_.empty())
            problem_ = std::string(name) + " " + what + ": " + Quoted(text);
    }

    // True when every setting was understood, else false with the first problem.
    bool Succeeded(std::string *problem) const {
        *problem = problem_;
        return problem_.empty();
    }

private:
    SettingLookup lookup_;
    std::string problem_;
};

void ReadProfile(SettingReader *reader, Settings *settings) {
    const char *name = "VANTREL_SIM_PROFILE";
    const char *text = reader->Get(name);
    if (text == nullptr)
        return;
    // As a string_view the text is compared by its characters; == on the bare pointers would
    // compare addresses.
    std::string_view value(text);
    if (value == "factory")
        settings->profile = Profile::Factory;
    else if (value == "ideal")
        settings->profile = Profile::Ideal;
    else
        reader->Fail(name, "is neither factory nor ideal", text);
}

void ReadFailure(SettingReader *reader, Settings *settings) {
    const char *name = "VANTREL_SIM_FAIL";
    const char *text = reader->Get(name);
    if (text == nullptr)
        return;
    std::string_view value(text);
    // Without a colon, find gives npos, and substr(0, npos) is the whole text. So "3" is call 3
    // with the device fault code, "3:1007" is call 3 with code 1007, and "0:1007" is refused
    // because calls count from 1.
    size_t colon = value.find(':');
    uint64_t call = 0;
    int32_t code = MORVANE_ERR_DEVICE_FAULT;
    bool callOk = ParseUint64(value.substr(0, colon), &call) && call > 0;
    bool codeOk = colon == std::string_view::npos || (ParseInt32(value.substr(colon + 1), &code) && code != 0);
    if (!callOk || !codeOk) {
        reader->Fail(name, "is not N or N:CODE (a call number from 1, a non-zero code)", text);
        return;
    }
    // Stored only once both halves are good, so a bad code never leaves a call number behind with
    // the default fault.
    settings->failCall = call;
    settings->failCode = code;
}

// "0" or "1".
void ReadSwitch(SettingReader *reader, const char *name, bool *on) {
    const char *text = reader->Get(name);
    if (text == nullptr)
        return;
    std::string_view value(text);
    if (value == "0" || value == "1")
        *on = value == "1";
    else
        reader->Fail(name, "is neither 0 nor 1", text);
}

// Another program's reset needs a state file to reset.
void ReadResetCall(SettingReader *reader, Settings *settings) {
    const char *name = "VANTREL_SIM_RESET_AT";
    const char *text = reader->Get(name);
    if (text == nullptr)
        return;
    // Reads statePath, so the state setting must already have been read.
    if (!ParseUint64(text, &settings->resetCall) || settings->resetCall == 0)
        reader->Fail(name, "is not a call number from 1", text);
    else if (settings->statePath.empty())
        reader->Fail(name, "needs VANTREL_SIM_STATE, the file another program resets", text);
}

void ReadNoise(SettingReader *reader, Settings *settings) {
    const char *name = "VANTREL_SIM_NOISE_SCALE";
    const char *text = reader->Get(name);
    if (text != nullptr) {
        double scale = 0.0;
        if (!ParseDouble(text, &scale))
            reader->Fail(name, "is not a number", text);
        else if (!(scale >= NOISE_SCALE_LOWEST && scale <= NOISE_SCALE_HIGHEST))
            reader->Fail(name, "is not from 0.2 to 3", text);
        else
            settings->noiseScale = scale;
    }
    name = "VANTREL_SIM_NOISE_SEED";
    text = reader->Get(name);
    if (text == nullptr)
        return;
    // The flag, not the number, tells Device to use this seed, so a noise seed of 0 still counts
    // as one of its own.
    if (ParseUint64(text, &settings->noiseSeed))
        settings->ownNoiseSeed = true;
    else
        reader->Fail(name, "is not an unsigned 64-bit integer", text);
}

void ReadJumpers(SettingReader *reader, Settings *settings) {
    const char *name = "VANTREL_SIM_JUMPERS";
    const char *text = reader->Get(name);
    if (text == nullptr)
        return;
    std::string_view value(text);
    if (value != "both" && value != "dac0" && value != "dac1" && value != "none") {
        reader->Fail(name, "is none of both, dac0, dac1 and none", text);
        return;
    }
    // Index 0 is the DAC0 to AIN0 jumper and index 1 the DAC1 to AIN1 one: "dac0" gives true and
    // false, "none" false twice. An unset variable leaves the defaults.
    settings->jumperFitted[0] = value == "both" || value == "dac0";
    settings->jumperFitted[1] = value == "both" || value == "dac1";
}

// A device without a state file takes its age from the setting; one with a
// state file keeps its age there, and two ages for one device would leave
// a program unsure which it drives.
void ReadAge(SettingReader *reader, Settings *settings) {
    const char *name = "VANTREL_SIM_AGE_DAYS";
    const char *text = reader->Get(name);
    if (text == nullptr)
        return;
    uint64_t days = 0;
    // The limit is tested on the 64-bit count, before the cast below narrows it: 4294967297 would
    // otherwise pass as 1 day. An age of 0 is also refused beside a state file, since being set is
    // what counts.
    if (!ParseUint64(text, &days) || days > DEVICE_AGE_MOST_DAYS)
        reader->Fail(name, "is not a whole number of days from 0 to 65536", text);
    else if (!settings->statePath.empty())
        reader->Fail(name, "cannot be set with VANTREL_SIM_STATE, whose file keeps the device's age "
                           "(vantrel-sim age DAYS moves it on)", text);
    else
        settings->ageDays = static_cast<uint32_t>(days);
}

}  // namespace

const char *ProfileName(Profile profile) { return profile == Profile::Ideal ? "ideal" : "factory"; }

// Fills *read even when it returns false, and sets *problem to "" on success.
bool ReadSettings(SettingLookup lookup, Settings *read, std::string *problem) {
    SettingReader reader(lookup);
    Settings settings;
    const char *text = nullptr;

    ReadProfile(&reader, &settings);
    // Any 32-bit integer is taken, and the driver reports it as it is; only edition 1 unlocks the
    // 18-bit resolution.
    if ((text = reader.Get("VANTREL_SIM_EDITION")) != nullptr && !ParseInt32(text, &settings.edition))
        reader.Fail("VANTREL_SIM_EDITION", "is not an integer", text);
    if ((text = reader.Get("VANTREL_SIM_DRIVER_VERSION")) != nullptr && !ParseDouble(text, &settings.driverVersion)) {
        reader.Fail("VANTREL_SIM_DRIVER_VERSION", "is not a number", text);
        settings.driverVersion = 0.0;  // GetDriverVersion cannot fail; 0 is a version no program accepts
    }
    if ((text = reader.Get("VANTREL_SIM_IP")) != nullptr)
        settings.ip = text;
    // Must stay ahead of ReadResetCall and ReadAge. Read after them, the path would still look
    // empty: a valid reset call would be refused and an age accepted beside a state file.
    if ((text = reader.Get("VANTREL_SIM_STATE")) != nullptr)
        settings.statePath = text;
    ReadFailure(&reader, &settings);
    if ((text = reader.Get("VANTREL_SIM_TRACE")) != nullptr)
        settings.tracePath = text;
    if ((text = reader.Get("VANTREL_SIM_LATENCY_US")) != nullptr) {
        // At the limit, 9223372036854775 microseconds make 9223372036854775000 ns, just under 2^63
        // - 1; one microsecond more would pass it.
        if (!ParseUint64(text, &settings.latencyMicroseconds))
            reader.Fail("VANTREL_SIM_LATENCY_US", "is not a whole number of microseconds", text);
        else if (settings.latencyMicroseconds > LATENCY_MAX_MICROSECONDS)
            reader.Fail("VANTREL_SIM_LATENCY_US", "is more microseconds than a wait can take", text);
    }
    if ((text = reader.Get("VANTREL_SIM_SEED")) != nullptr && !ParseUint64(text, &settings.seed))
        reader.Fail("VANTREL_SIM_SEED", "is not an unsigned 64-bit integer", text);
    ReadNoise(&reader, &settings);
    ReadSwitch(&reader, "VANTREL_SIM_DEAD_TEMP_SENSOR", &settings.deadTemperatureSensor);
    ReadJumpers(&reader, &settings);
    ReadSwitch(&reader, "VANTREL_SIM_IGNORE_WRITES", &settings.ignoreWrites);
    ReadResetCall(&reader, &settings);
    if ((text = reader.Get("VANTREL_SIM_OUTPUTS")) != nullptr)
        settings.outputsPath = text;
    ReadAge(&reader, &settings);
    ReadSwitch(&reader, "VANTREL_SIM_SHOCKS", &settings.shocks);
    *read = settings;
    return reader.Succeeded(problem);
}

// Null and "" both remove the variable, on either platform, which matches Get's treating empty as
// unset. It changes the environment of the whole process, so no other thread may be reading it
// meanwhile.
void SetSetting(const char *name, const char *value) {
    bool clear = value == nullptr || value[0] == '\0';
#ifdef _WIN32
    _putenv_s(name, clear ? "" : value);  // "" removes the variable
#else
    if (clear)
        unsetenv(name);
    else
        setenv(name, value, 1);
#endif
}

void ClearSettings() {
    for (const char *name : SETTING_NAMES)
        SetSetting(name, nullptr);
}

// ReadSettings stores the trace path without trying it; the file is first touched here. No path
// counts as success and leaves *problem alone. On failure the variable and the quoted path are put
// in front of the words AppendToRegular left.
bool CheckTrace(const Settings &settings, std::string *problem) {
    if (settings.tracePath.empty() || AppendToRegular(settings.tracePath, "", problem))
        return true;
    *problem = "VANTREL_SIM_TRACE " + Quoted(settings.tracePath) + " " + *problem;
    return false;
}

// getenv returns char *, so its function type differs from one returning const char *; the lambda
// bridges the two. The environment is read afresh at each call.
bool ReadSettingsFromEnvironment(Settings *settings, std::string *problem) {
    return ReadSettings([](const char *name) -> const char * { return getenv(name); }, settings, problem);
}

}  // namespace vsim
