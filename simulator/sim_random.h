// Random numbers for the simulated Vantrel. Only integer operations and
// + - x / on doubles go into them, so a seed gives bit-identical noise and
// drift on every platform and compiler (no library distributions, no libm).
#ifndef SIMULATOR_SIM_RANDOM_H
#define SIMULATOR_SIM_RANDOM_H

#include <stdint.h>

namespace vsim {

// Expands one 64-bit seed into a stream; also seeds the noise generator.
class SplitMix64 {
public:
    explicit SplitMix64(uint64_t seed) : state_(seed) {}
    uint64_t Next();
    // Uniform in [0, 1), on a grid of 2^-53.
    double Uniform();
    // A magnitude uniform in [low, high] with a random sign.
    double SignedBetween(double low, double high);
    // Standard normal, as NoiseSource's: twelve uniforms less six.
    double Gaussian();

private:
    uint64_t state_;
};

// xoshiro256**: the reading noise.
class NoiseSource {
public:
    explicit NoiseSource(uint64_t seed);
    uint64_t Next();
    double Uniform();
    // Standard normal, approximated as the sum of twelve uniforms less six
    // (Irwin-Hall): mean 0, variance 1, bounded at +-6.
    double Gaussian();

private:
    uint64_t s_[4];
};

}  // namespace vsim

#endif
