// How the simulated Vantrel ages: what its true response has moved by at an
// age in whole days. Each ageing quantity (the five input ranges, DAC0,
// DAC1, the temperature sensor) has a trend and a random walk of its offset
// and gain, and on the days a shock strikes (in transport) a step of each;
// the room the device sits in is a little warmer or cooler on each day. All
// of it comes from the seed, so that every process rebuilds the same device
// at the same age, whatever ages it was asked about before. The figures and
// why: simulator/README.md, "Ageing".
#ifndef SIMULATOR_SIM_AGEING_H
#define SIMULATOR_SIM_AGEING_H

#include <stdint.h>

#include <vector>

namespace vsim {

// The quantities that age, in this order: the input ranges in the order of
// the device's range table, then the outputs, then the sensor.
const int AGEING_INPUT_COUNT = 5;
const int AGEING_OUTPUT_FIRST = 5;
const int AGEING_SENSOR = 7;
const int AGEING_QUANTITY_COUNT = 8;

const double DAYS_PER_YEAR = 365.2425;

// What one quantity's true response has moved by since age 0.
struct QuantityDrift {
    double offset;  // volts at the input or output; for the sensor, degrees C at 25 degrees C
    double gain;    // relative (1e-6 is 1 ppm); 0 for the sensor
};

struct DeviceDrift {
    QuantityDrift quantity[AGEING_QUANTITY_COUNT];
};

class Ageing {
public:
    // inputFullScale: each input range's largest magnitude in volts (5 V for
    // the +-5 V and the 0-5 V range), which scales its offset's figures.
    Ageing(uint64_t seed, const double inputFullScale[AGEING_INPUT_COUNT]);

    // The drift at an age (0 to DEVICE_AGE_MOST_DAYS): trend, walk and,
    // with shocks, the steps of every shock up to that day.
    DeviceDrift At(uint32_t days, bool shocks) const;
    // The trend alone over one year: the device's true drift rate.
    const DeviceDrift &TrendPerYear() const { return trend_; }
    // The days, from 1 to days, on which a shock struck.
    std::vector<uint32_t> ShockDays(uint32_t days) const;
    // The room on a day from 1 on: hundredths of a degree about the
    // profile's temperature, -100 to +100.
    int32_t RoomHundredths(uint32_t day) const;

private:
    double Walk(int part, uint32_t days) const;
    // Extends the memo of shock days to cover days.
    void ScanShocks(uint32_t days) const;

    uint64_t key_;
    DeviceDrift trend_;  // per year
    DeviceDrift walk_;   // standard deviation after one year of each part's walk
    DeviceDrift step_;   // standard deviation of each part's step at a shock
    mutable std::vector<uint32_t> shockDays_;
    mutable uint32_t scannedDays_ = 0;
};

}  // namespace vsim

#endif
