/*
 * Both generators step integer state in Next, scale one output in Uniform and sum twelve of those
 * in Gaussian, so each Gaussian moves the stream on by twelve and the order of calls decides the
 * values.
 */
#include "simulator/sim_random.h"

namespace vsim {

namespace {

// The top 53 bits are as many as a double holds exactly, so nothing rounds: the largest result is
// 1 - 2^-53, below 1.
double UnitFromBits(uint64_t bits) { return static_cast<double>(bits >> 11) * 0x1.0p-53; }

uint64_t RotateLeft(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

uint64_t SplitMix64::Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

double SplitMix64::Uniform() { return UnitFromBits(Next()); }

double SplitMix64::SignedBetween(double low, double high) {
    double magnitude = low + (high - low) * Uniform();
    return (Next() & 1) != 0 ? -magnitude : magnitude;
}

double SplitMix64::Gaussian() {
    double sum = 0.0;
    for (int i = 0; i < 12; i++)
        sum += Uniform();
    return sum - 6.0;
}

// An all-zero state would stay zero for good. Four successive SplitMix64 outputs differ from one
// another, so no seed, 0 included, can give one.
NoiseSource::NoiseSource(uint64_t seed) {
    SplitMix64 expand(seed);
    for (uint64_t &word : s_)
        word = expand.Next();
}

uint64_t NoiseSource::Next() {
    uint64_t result = RotateLeft(s_[1] * 5, 7) * 9;
    uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = RotateLeft(s_[3], 45);
    return result;
}

double NoiseSource::Uniform() { return UnitFromBits(Next()); }

double NoiseSource::Gaussian() {
    double sum = 0.0;
    for (int i = 0; i < 12; i++)
        sum += Uniform();
    return sum - 6.0;
}

}  // namespace vsim
