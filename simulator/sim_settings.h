// The simulator's settings: environment variables, read by the simulator
// only. A value that cannot be understood is reported, never replaced by a
// default.
#ifndef SIMULATOR_SIM_SETTINGS_H
#define SIMULATOR_SIM_SETTINGS_H

#include <stdint.h>

#include <string>

namespace vsim {

enum class Profile { Factory, Ideal };

const char *ProfileName(Profile profile);

const uint64_t DEFAULT_SEED = 20111209;
const double DEFAULT_DRIVER_VERSION = 2.60;
// The factory profile's noise may be scaled within this span, to model
// quieter and noisier devices than the usual one.
const double NOISE_SCALE_LOWEST = 0.2;
const double NOISE_SCALE_HIGHEST = 3.0;
// The oldest a device may be, in days (2^16, about 179 years): its random
// walk is built over that span (sim_ageing.cpp).
const uint32_t DEVICE_AGE_MOST_DAYS = 65536;

struct Settings {
    Profile profile = Profile::Factory;
    int32_t edition = 0;  // what the device reports; 1 is an Apex
    double driverVersion = DEFAULT_DRIVER_VERSION;
    std::string ip = "127.0.0.1";
    std::string statePath;  // empty: the state lasts for the process
    uint64_t failCall = 0;  // 0: no call fails
    int32_t failCode = 0;
    std::string tracePath;  // empty: no trace
    uint64_t latencyMicroseconds = 0;
    uint64_t seed = DEFAULT_SEED;
    double noiseScale = 1.0;    // times the factory profile's reading noise
    bool ownNoiseSeed = false;  // false: the noise comes from seed, as the device does
    uint64_t noiseSeed = 0;
    bool deadTemperatureSensor = false;
    bool jumperFitted[2] = {true, true};  // DAC0 to AIN0, DAC1 to AIN1
    bool ignoreWrites = false;            // a table write reports success and stores nothing
    uint64_t resetCall = 0;               // 0: no other program resets the state file
    std::string outputsPath;              // empty: the outputs are not published for the meter
    uint32_t ageDays = 0;                 // without a state file; with one, the file keeps the age
    bool shocks = true;                   // an ageing device's shocks in transport, with their steps
};

// lookup(name) returns the variable's text, or null when it is unset. An
// empty value counts as unset. Returns false, with *problem naming the first
// setting that cannot be understood; the settings that parse are kept in
// *settings even then, so that a trace can still be written.
using SettingLookup = const char *(*)(const char *name);
bool ReadSettings(SettingLookup lookup, Settings *settings, std::string *problem);
bool ReadSettingsFromEnvironment(Settings *settings, std::string *problem);

// Whether the trace, when there is one, can be appended to: a trace that
// cannot be written is a bad setting, never a silently missing record.
// Creates the file when absent; false, with *problem naming it, else.
bool CheckTrace(const Settings &settings, std::string *problem);

// For tests and in-process harnesses that run many sessions: sets a setting
// in this process's environment (null or "" clears it), and clears them all.
void SetSetting(const char *name, const char *value);
void ClearSettings();

}  // namespace vsim

#endif
