// The simulated Vantrel's hardware: its true input and output responses,
// its temperature, and the constants its profile stores. Everything is
// derived from the profile and the seed, so a device can be rebuilt in any
// process; nothing here holds state between calls.
#ifndef SIMULATOR_SIM_DEVICE_H
#define SIMULATOR_SIM_DEVICE_H

#include <stdint.h>

#include <array>
#include <vector>

#include "device_facts/device_facts.h"
#include "driver/morvaneio.h"
#include "simulator/sim_ageing.h"
#include "simulator/sim_random.h"
#include "simulator/sim_settings.h"

namespace vsim {

using CalTable = std::array<double, CAL_CONSTANT_COUNT>;

// The device's scales, ranges and slots are its published facts
// (device_facts.h); what is the simulator's own is how far this device
// strays from them.
constexpr int TEMPERATURE_SLOPE_SLOT = QUANTITIES[QUANTITY_TEMPERATURE - QUANTITY_PM_5V].slopeSlot;

struct InputRange {
    int32_t code;
    double spanVolts;
    double lowVolts;
    int slopeSlot;
    int offsetSlot;
    int fineSlopeSlot;  // resolution 18, or NO_SLOT: the resolution-17 pair serves
    int fineOffsetSlot;
};

const int INPUT_RANGE_COUNT = 5;
const InputRange &InputRangeAt(int index);
// Index into the ranges for a range code, or -1.
int InputRangeIndex(int32_t code);

// The slope and offset slots of output 0 or 1.
int OutputSlopeSlot(int output);

// Worst error the stored constants leave for one calibration option.
struct QuantityError {
    int option;
    double worst;  // volts, or degrees for the temperature
};

class DeviceModel {
public:
    // noiseScale multiplies the factory profile's reading noise; the ideal
    // profile has none whatever it is.
    DeviceModel(Profile profile, uint64_t seed, bool deadTemperatureSensor, double noiseScale = 1.0);

    const CalTable &ProfileConstants() const { return profileConstants_; }

    // The device at an age in whole days (at most DEVICE_AGE_MOST_DAYS),
    // with or without its shocks' steps (sim_ageing.h). Age 0 is the
    // profile's device to the bit; the ideal profile never ages.
    void SetAge(uint32_t days, bool shocks);
    uint32_t AgeDays() const { return ageDays_; }
    // The days, up to the age, on which a shock struck (none without shocks).
    std::vector<uint32_t> ShockDays() const;

    // Noise-free counts, before any rounding, in the resolution's own units.
    double InputCounts(int range, int resolution, double volts) const;
    // One reading of volts: counts with noise, rounded to whole counts
    // (ideal profile: the exact counts).
    double ReadInput(int range, int resolution, double volts, NoiseSource *noise) const;

    // The code an output really holds when asked for requested.
    double HeldOutputCode(double requested) const;
    double OutputVolts(int output, double heldCode) const;

    double TemperatureCelsius() const { return celsius_; }
    double ReadTemperature(NoiseSource *noise) const;

    // Per option the edition has (options 1-10 on an Apex, else 1,3,5-10).
    std::vector<QuantityError> WorstErrors(const CalTable &constants, int32_t edition) const;

    // The error the stored constants leave at one value, without noise or
    // the input's rounding: an input range's reading of volts less volts
    // (options 2 and 4 at resolution 18 on an Apex, else 17); for an output
    // (8, 9) volts less what it gives when set to volts; for the
    // temperature (10) the reading less the true temperature, volts
    // unused. False for an option the edition does not have.
    bool TrueError(const CalTable &constants, int option, int32_t edition, double volts, double *error) const;
    // How fast, a year, the ageing's trend alone moves that error: the
    // device's true drift there, without its walk and its steps.
    bool TrendRate(const CalTable &constants, int option, int32_t edition, double volts, double *rate) const;

private:
    struct InputResponse {
        double gain;
        double zeroCounts;  // resolution-17 counts at 0 V
    };
    struct OutputResponse {
        double gain;
        double offsetVolts;
    };

    double InputWorstError(const CalTable &constants, int range, int resolution) const;
    double OutputWorstError(const CalTable &constants, int output) const;
    double TemperatureWorstError(const CalTable &constants) const;
    double NoiseFreeTemperatureCounts() const;
    // The responses of age 0 moved by drift, in a room roomHundredths
    // hundredths of a degree off the profile's temperature.
    void Apply(const DeviceDrift &drift, int32_t roomHundredths);
    // Keeps the responses just drawn as those of age 0.
    void KeepAgeZero();

    bool rounds_;
    bool ages_;  // the factory profile ages, the ideal one does not
    double noiseScale_;  // 0 on the ideal profile
    bool deadTemperatureSensor_;
    CalTable profileConstants_;
    InputResponse coarse_[INPUT_RANGE_COUNT];
    InputResponse fine_[INPUT_RANGE_COUNT];
    OutputResponse outputs_[2];
    double kelvinPerCount_;
    double celsius_;
    // The same at age 0, and the ageing that moves them on.
    InputResponse baseCoarse_[INPUT_RANGE_COUNT];
    InputResponse baseFine_[INPUT_RANGE_COUNT];
    OutputResponse baseOutputs_[2];
    double baseKelvinPerCount_;
    int32_t baseHundredths_;  // the temperature, in hundredths of a degree
    Ageing ageing_;
    uint32_t ageDays_ = 0;
    bool shocks_ = true;
    DeviceDrift drift_{};
};

// Conversions through stored constants, as the device's firmware makes them.
double RawToVolts(const CalTable &constants, int range, int resolution, double raw);
double RawToKelvin(const CalTable &constants, double raw);
double CodeForVolts(const CalTable &constants, int output, double volts);

}  // namespace vsim

#endif
