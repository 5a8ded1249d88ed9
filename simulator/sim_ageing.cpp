#include "simulator/sim_ageing.h"

#include <cmath>

#include "simulator/sim_random.h"
#include "simulator/sim_settings.h"

namespace vsim {

namespace {

// Keeps the ageing's draws apart from the profile's drift and the noise of
// the same seed, so that a device of age 0 is the profile's to the bit.
const uint64_t AGEING_STREAM = 0x4147494E47564E54ull;
// What each kind of draw is keyed by, beside the seed.
const uint64_t WALK_TAG = 1;
const uint64_t SHOCK_TAG = 2;
const uint64_t STEP_TAG = 3;
const uint64_t ROOM_TAG = 4;

// The figures, at a full scale of 5 V for offsets (simulator/README.md says
// why each is what it is).
const double OFFSET_TREND_LOW = 10e-6, OFFSET_TREND_HIGH = 50e-6;  // V a year
const double GAIN_TREND_LOW = 10e-6, GAIN_TREND_HIGH = 50e-6;      // a year
const double SENSOR_TREND_LOW = 0.1, SENSOR_TREND_HIGH = 0.5;      // degrees C a year
const double OFFSET_WALK_LOW = 5e-6, OFFSET_WALK_HIGH = 15e-6;     // V after a year
const double GAIN_WALK_LOW = 2e-6, GAIN_WALK_HIGH = 8e-6;
const double SENSOR_WALK_LOW = 0.02, SENSOR_WALK_HIGH = 0.08;      // degrees C after a year
const double SHOCKS_PER_YEAR = 0.2;
const double OFFSET_STEP = 30e-6;  // standard deviations of a shock's step
const double GAIN_STEP = 20e-6;
const double SENSOR_STEP = 0.1;
const double FULL_SCALE_OF_FIGURES = 5.0;
const int32_t ROOM_MOST_HUNDREDTHS = 100;

// The walk is a Brownian motion built by midpoint refinement (Levy's
// construction) over 2^16 days: its value at a day takes 16 draws, each
// keyed by the point it refines, so any day is the same whatever was asked
// before. In units of the square root of a day.
const int WALK_LEVELS = 16;
const double ROOT_TWO = 1.4142135623730951;
const double ROOT_DAYS_PER_YEAR = 19.111318635824166;

uint64_t Key(uint64_t key, uint64_t a, uint64_t b, uint64_t c) {
    SplitMix64 mix(key ^ a);
    mix = SplitMix64(mix.Next() ^ b);
    mix = SplitMix64(mix.Next() ^ c);
    return mix.Next();
}

double Normal(uint64_t key, uint64_t a, uint64_t b, uint64_t c) { return SplitMix64(Key(key, a, b, c)).Gaussian(); }

// The square root of 2^e, exactly as a double holds it.
double RootOfPowerOfTwo(int e) { return e % 2 == 0 ? std::ldexp(1.0, e / 2) : std::ldexp(ROOT_TWO, (e - 1) / 2); }

double Between(SplitMix64 *draw, double low, double high) { return low + (high - low) * draw->Uniform(); }

}  // namespace

Ageing::Ageing(uint64_t seed, const double inputFullScale[AGEING_INPUT_COUNT]) : key_(seed ^ AGEING_STREAM) {
    SplitMix64 draw(key_);
    for (int q = 0; q < AGEING_QUANTITY_COUNT; q++) {
        if (q == AGEING_SENSOR) {
            trend_.quantity[q] = {draw.SignedBetween(SENSOR_TREND_LOW, SENSOR_TREND_HIGH), 0.0};
            walk_.quantity[q] = {Between(&draw, SENSOR_WALK_LOW, SENSOR_WALK_HIGH), 0.0};
            step_.quantity[q] = {SENSOR_STEP, 0.0};
            continue;
        }
        // The outputs span 4.86 V: the 5 V ranges' figures.
        double scale = q < AGEING_INPUT_COUNT ? inputFullScale[q] / FULL_SCALE_OF_FIGURES : 1.0;
        trend_.quantity[q] = {scale * draw.SignedBetween(OFFSET_TREND_LOW, OFFSET_TREND_HIGH),
                              draw.SignedBetween(GAIN_TREND_LOW, GAIN_TREND_HIGH)};
        walk_.quantity[q] = {scale * Between(&draw, OFFSET_WALK_LOW, OFFSET_WALK_HIGH),
                             Between(&draw, GAIN_WALK_LOW, GAIN_WALK_HIGH)};
        step_.quantity[q] = {scale * OFFSET_STEP, GAIN_STEP};
    }
}

double Ageing::Walk(int part, uint32_t days) const {
    if (days == 0)
        return 0.0;
    uint32_t left = 0;
    uint32_t right = DEVICE_AGE_MOST_DAYS;
    double atLeft = 0.0;
    double atRight = RootOfPowerOfTwo(WALK_LEVELS) * Normal(key_, WALK_TAG, static_cast<uint64_t>(part), right);
    for (int level = 1; level <= WALK_LEVELS && days != left && days != right; level++) {
        uint32_t middle = left + (right - left) / 2;
        // Given both ends, the middle of a span of L days lies about their
        // mean with a standard deviation of sqrt(L) / 2.
        double spread = RootOfPowerOfTwo(WALK_LEVELS - level + 1) / 2.0;
        double atMiddle = (atLeft + atRight) / 2.0 + spread * Normal(key_, WALK_TAG, static_cast<uint64_t>(part), middle);
        if (days < middle) {
            right = middle;
            atRight = atMiddle;
        } else {
            left = middle;
            atLeft = atMiddle;
        }
    }
    return days == left ? atLeft : atRight;
}

void Ageing::ScanShocks(uint32_t days) const {
    // Each day's chance of a shock: the rate a year over the days of a year.
    const double chance = SHOCKS_PER_YEAR / DAYS_PER_YEAR;
    for (; scannedDays_ < days; scannedDays_++) {
        uint32_t day = scannedDays_ + 1;
        if (SplitMix64(Key(key_, SHOCK_TAG, day, 0)).Uniform() < chance)
            shockDays_.push_back(day);
    }
}

std::vector<uint32_t> Ageing::ShockDays(uint32_t days) const {
    ScanShocks(days);
    std::vector<uint32_t> until;
    for (uint32_t day : shockDays_) {
        if (day <= days)
            until.push_back(day);
    }
    return until;
}

DeviceDrift Ageing::At(uint32_t days, bool shocks) const {
    double years = static_cast<double>(days) / DAYS_PER_YEAR;
    DeviceDrift drift{};
    for (int q = 0; q < AGEING_QUANTITY_COUNT; q++) {
        QuantityDrift &d = drift.quantity[q];
        d.offset = trend_.quantity[q].offset * years + walk_.quantity[q].offset * Walk(2 * q, days) / ROOT_DAYS_PER_YEAR;
        d.gain = trend_.quantity[q].gain * years + walk_.quantity[q].gain * Walk(2 * q + 1, days) / ROOT_DAYS_PER_YEAR;
    }
    if (!shocks)
        return drift;
    for (uint32_t day : ShockDays(days)) {
        for (int q = 0; q < AGEING_QUANTITY_COUNT; q++) {
            drift.quantity[q].offset += step_.quantity[q].offset * Normal(key_, STEP_TAG, day, static_cast<uint64_t>(2 * q));
            drift.quantity[q].gain += step_.quantity[q].gain * Normal(key_, STEP_TAG, day, static_cast<uint64_t>(2 * q + 1));
        }
    }
    return drift;
}

int32_t Ageing::RoomHundredths(uint32_t day) const {
    uint64_t bits = SplitMix64(Key(key_, ROOM_TAG, day, 0)).Next();
    return static_cast<int32_t>(bits % (2 * ROOM_MOST_HUNDREDTHS + 1)) - ROOM_MOST_HUNDREDTHS;
}

}  // namespace vsim
