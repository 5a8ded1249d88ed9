#include "simulator/sim_device.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vsim {

namespace {

constexpr const QuantityFacts &Facts(Quantity quantity) { return QUANTITIES[quantity - QUANTITY_PM_5V]; }

// A range with its resolution-17 slots and, where the Vantrel Apex has a
// pair of its own at resolution 18, that quantity's slots.
constexpr InputRange Range(Quantity range, const QuantityFacts *apex = nullptr) {
    const QuantityFacts &q = Facts(range);
    return {q.rangeCode,
            q.spanVolts,
            q.lowVolts,
            q.slopeSlot,
            q.offsetSlot,
            apex != nullptr ? apex->slopeSlot : NO_SLOT,
            apex != nullptr ? apex->offsetSlot : NO_SLOT};
}

const InputRange INPUT_RANGES[INPUT_RANGE_COUNT] = {
    Range(QUANTITY_PM_5V, &Facts(QUANTITY_PM_5V_APEX)),
    Range(QUANTITY_0_5V, &Facts(QUANTITY_0_5V_APEX)),
    Range(QUANTITY_0_2V5),
    Range(QUANTITY_0_1V25),
    Range(QUANTITY_0_0V625),
};

const int RANGE_INDEX_PM_5V = 0;
const int RANGE_INDEX_0_5V = 1;

// Outputs are checked over the span a user sets them to.
const double OUTPUT_CHECK_LOW = 0.5;
const double OUTPUT_CHECK_HIGH = 4.5;

// Reading noise (one standard deviation) in resolution-17 counts; the
// slower resolution 18 is quieter.
const double NOISE_COUNTS_COARSE = 1.2;
const double NOISE_COUNTS_FINE = 0.3;
// At the nominal 0.01 kelvin per count this is about 0.02 K.
const double NOISE_TEMPERATURE_COUNTS = 2.0;

const int32_t IDEAL_HUNDREDTHS = 2500;
// The sensor's drift is stated in degrees at this temperature.
const double SENSOR_DRIFT_KELVIN = 298.15;

// Distinguishes the drift stream from the noise stream of the same seed.
const uint64_t DRIFT_STREAM = 0x56414E5452454C44ull;

// Halves go up for negative values too: -2.5 gives -2, where std::round gives -3.
// WorstConversionError relies on this when it places each step at code + 0.5.
double Round(double x) { return std::floor(x + 0.5); }

struct SlotPair {
    size_t slope;
    size_t offset;
};

// At resolution 18 a range without a pair of its own reads through its
// resolution-17 pair, on the raw reading / 256 like the others.
SlotPair InputSlots(int range, int resolution) {
    const InputRange &r = INPUT_RANGES[range];
    // Range index 0 at resolution 18 gets slots 64 and 65; index 2 has no such pair and falls back
    // to 2 and 3. The test also keeps NO_SLOT from being cast to an index.
    bool own = resolution == 18 && r.fineSlopeSlot != NO_SLOT;
    return {static_cast<size_t>(own ? r.fineSlopeSlot : r.slopeSlot),
            static_cast<size_t>(own ? r.fineOffsetSlot : r.offsetSlot)};
}

SlotPair OutputSlots(int output) {
    const QuantityFacts &dac = Facts(output == 0 ? QUANTITY_DAC0 : QUANTITY_DAC1);
    return {static_cast<size_t>(dac.slopeSlot), static_cast<size_t>(dac.offsetSlot)};
}

// What a conversion from x to a held code and back to an answer looks like:
// the device makes code a*x + b, rounds it to a whole code when it rounds,
// keeps it within [minCode, maxCode], and answers alpha*code + beta.
struct Conversion {
    double a;
    double b;
    bool rounds;
    double minCode;
    double maxCode;
    double alpha;
    double beta;
};

// The worst |answer - x| over x in [low, high]. Between two steps of the
// code the error is linear in x, and the error at a step is linear in the
// code, so only the ends and the first and last steps need looking at.
double WorstConversionError(const Conversion &c, double low, double high) {
    auto held = [&](double x) {
        double code = c.a * x + c.b;
        if (c.rounds)
            code = Round(code);
        return std::clamp(code, c.minCode, c.maxCode);
    };
    auto error = [&](double x, double code) { return std::fabs(c.alpha * code + c.beta - x); };

    double codeLow = held(low);
    double codeHigh = held(high);
    double worst = std::max(error(low, codeLow), error(high, codeHigh));
    // A negative a makes the codes fall as x rises, so the two end codes are put in order before
    // the steps are located.
    double first = std::min(codeLow, codeHigh);
    double last = std::max(codeLow, codeHigh);
    // Without rounding there are no steps, equal end codes have none between them, and an a of
    // zero would be a divisor below.
    if (!c.rounds || c.a == 0.0 || last <= first)
        return worst;
    // With a = 10, b = 0 and x from 0.5 to 4.5 the codes run from 5 to 45, so the first step is at
    // 5.5 / 10 = 0.55 and the last at 44.5 / 10 = 4.45.
    for (double code : {first, last - 1.0}) {
        double step = (code + 0.5 - c.b) / c.a;
        // The held code jumps at the step, so the error is taken with the code on either side of
        // it.
        worst = std::max({worst, error(step, code), error(step, code + 1.0)});
    }
    return worst;
}

// Each range's largest magnitude, which scales the ageing's offsets.
struct FullScales {
    double volts[INPUT_RANGE_COUNT];
};

FullScales InputFullScales() {
    FullScales scales{};
    for (int i = 0; i < INPUT_RANGE_COUNT; i++)
        scales.volts[i] = std::max(std::fabs(INPUT_RANGES[i].lowVolts),
                                   std::fabs(INPUT_RANGES[i].lowVolts + INPUT_RANGES[i].spanVolts));
    return scales;
}

}  // namespace

// index is a row number as InputRangeIndex returns it, not a driver range code, and the -1 for an
// unknown code must be caught before this call.
const InputRange &InputRangeAt(int index) { return INPUT_RANGES[index]; }

int InputRangeIndex(int32_t code) {
    for (int i = 0; i < INPUT_RANGE_COUNT; i++) {
        if (INPUT_RANGES[i].code == code)
            return i;
    }
    return -1;
}

int OutputSlopeSlot(int output) { return Facts(output == 0 ? QUANTITY_DAC0 : QUANTITY_DAC1).slopeSlot; }

DeviceModel::DeviceModel(Profile profile, uint64_t seed, bool deadTemperatureSensor, double noiseScale)
    : rounds_(profile == Profile::Factory),
      ages_(profile == Profile::Factory),
      noiseScale_(profile == Profile::Factory ? noiseScale : 0.0),
      deadTemperatureSensor_(deadTemperatureSensor),
      profileConstants_{},
      kelvinPerCount_(NOMINAL_KELVIN_PER_COUNT),
      celsius_(IDEAL_HUNDREDTHS / 100.0),
      baseHundredths_(IDEAL_HUNDREDTHS),
      ageing_(seed, InputFullScales().volts) {
    for (int i = 0; i < INPUT_RANGE_COUNT; i++) {
        const InputRange &range = INPUT_RANGES[i];
        double nominalSlope = range.spanVolts / COUNTS_OVER_SPAN;
        profileConstants_[static_cast<size_t>(range.slopeSlot)] = nominalSlope;
        if (range.fineSlopeSlot != NO_SLOT)
            profileConstants_[static_cast<size_t>(range.fineSlopeSlot)] = nominalSlope;
        coarse_[i] = {1.0, 0.0};
        fine_[i] = {1.0, 0.0};
    }
    for (int output = 0; output < 2; output++) {
        profileConstants_[static_cast<size_t>(OutputSlopeSlot(output))] = DAC_CODE_SPAN / DAC_FULL_SCALE_V;
        outputs_[output] = {1.0, 0.0};
    }
    profileConstants_[TEMPERATURE_SLOPE_SLOT] = NOMINAL_KELVIN_PER_COUNT;
    if (profile == Profile::Ideal) {
        KeepAgeZero();
        return;
    }

    // A factory device: the constants it stores were right, give or take a
    // little, when it left the factory; its response has drifted since.
    SplitMix64 draw(seed ^ DRIFT_STREAM);
    for (int i = 0; i < INPUT_RANGE_COUNT; i++) {
        const InputRange &range = INPUT_RANGES[i];
        // The bipolar range counts in offset binary: mid-scale is 0 V.
        double nominalZero = range.lowVolts < 0.0 ? COUNTS_OVER_SPAN / 2.0 : 0.0;
        coarse_[i] = {1.0 + draw.SignedBetween(0.6e-3, 1.5e-3),
                      nominalZero + draw.SignedBetween(0.4e-3, 1.2e-3) * COUNTS_OVER_SPAN};
        fine_[i] = {coarse_[i].gain * (1.0 + draw.SignedBetween(0.0, 0.2e-3)),
                    coarse_[i].zeroCounts + draw.SignedBetween(0.0, 0.2e-3) * COUNTS_OVER_SPAN};
        for (int resolution : {17, 18}) {
            if (resolution == 18 && range.fineSlopeSlot == NO_SLOT)
                continue;
            SlotPair slots = InputSlots(i, resolution);
            profileConstants_[slots.slope] *= 1.0 + draw.SignedBetween(0.0, 0.1e-3);
            profileConstants_[slots.offset] =
                -nominalZero * profileConstants_[slots.slope] + draw.SignedBetween(0.0, 0.1e-3) * range.spanVolts;
        }
    }
    for (int output = 0; output < 2; output++) {
        SlotPair slots = OutputSlots(output);
        outputs_[output] = {1.0 + draw.SignedBetween(3e-3, 8e-3), draw.SignedBetween(5e-3, 25e-3)};
        profileConstants_[slots.slope] *= 1.0 + draw.SignedBetween(0.0, 0.2e-3);
        profileConstants_[slots.offset] = draw.SignedBetween(0.0, 0.5);
    }
    kelvinPerCount_ = NOMINAL_KELVIN_PER_COUNT * (1.0 + draw.SignedBetween(3.5e-3, 6.5e-3));
    profileConstants_[TEMPERATURE_SLOPE_SLOT] *= 1.0 + draw.SignedBetween(0.0, 0.2e-3);
    baseHundredths_ = static_cast<int32_t>(2000 + draw.Next() % 1001);  // 20.00 to 30.00 degrees
    celsius_ = static_cast<double>(baseHundredths_) / 100.0;
    KeepAgeZero();
}

void DeviceModel::KeepAgeZero() {
    std::copy(coarse_, coarse_ + INPUT_RANGE_COUNT, baseCoarse_);
    std::copy(fine_, fine_ + INPUT_RANGE_COUNT, baseFine_);
    std::copy(outputs_, outputs_ + 2, baseOutputs_);
    baseKelvinPerCount_ = kelvinPerCount_;
}

void DeviceModel::SetAge(uint32_t days, bool shocks) {
    ageDays_ = days;
    shocks_ = shocks;
    drift_ = DeviceDrift{};
    if (days == 0 || !ages_) {
        // Age 0 is the responses of age 0 themselves, not a drift of zero
        // added to them, so that it stays the profile's device to the bit.
        std::copy(baseCoarse_, baseCoarse_ + INPUT_RANGE_COUNT, coarse_);
        std::copy(baseFine_, baseFine_ + INPUT_RANGE_COUNT, fine_);
        std::copy(baseOutputs_, baseOutputs_ + 2, outputs_);
        kelvinPerCount_ = baseKelvinPerCount_;
        celsius_ = static_cast<double>(baseHundredths_) / 100.0;
        return;
    }
    drift_ = ageing_.At(days, shocks);
    Apply(drift_, ageing_.RoomHundredths(days));
}

void DeviceModel::Apply(const DeviceDrift &drift, int32_t roomHundredths) {
    for (int i = 0; i < INPUT_RANGE_COUNT; i++) {
        const QuantityDrift &d = drift.quantity[i];
        double countsPerVolt = COUNTS_OVER_SPAN / INPUT_RANGES[i].spanVolts;
        // Both resolutions read through the same analog chain, so both drift alike.
        coarse_[i] = {baseCoarse_[i].gain * (1.0 + d.gain), baseCoarse_[i].zeroCounts + d.offset * countsPerVolt};
        fine_[i] = {baseFine_[i].gain * (1.0 + d.gain), baseFine_[i].zeroCounts + d.offset * countsPerVolt};
    }
    for (int output = 0; output < 2; output++) {
        const QuantityDrift &d = drift.quantity[AGEING_OUTPUT_FIRST + output];
        outputs_[output] = {baseOutputs_[output].gain * (1.0 + d.gain), baseOutputs_[output].offsetVolts + d.offset};
    }
    // The sensor reads kelvin / kelvin-per-count: a reading d degrees high
    // at 25 degrees C is a kelvin-per-count that many parts of 298.15 lower.
    kelvinPerCount_ = baseKelvinPerCount_ / (1.0 + drift.quantity[AGEING_SENSOR].offset / SENSOR_DRIFT_KELVIN);
    celsius_ = static_cast<double>(baseHundredths_ + roomHundredths) / 100.0;
}

std::vector<uint32_t> DeviceModel::ShockDays() const {
    if (!ages_ || !shocks_)
        return {};
    return ageing_.ShockDays(ageDays_);
}

double DeviceModel::InputCounts(int range, int resolution, double volts) const {
    // Multiplying by the count span before dividing keeps the ideal
    // profile's counts exact for the volts a user types.
    double nominal = volts * COUNTS_OVER_SPAN / INPUT_RANGES[range].spanVolts;
    if (resolution == 18)
        return (nominal * fine_[range].gain + fine_[range].zeroCounts) * FINE_COUNTS;
    return nominal * coarse_[range].gain + coarse_[range].zeroCounts;
}

double DeviceModel::ReadInput(int range, int resolution, double volts, NoiseSource *noise) const {
    double counts = InputCounts(range, resolution, volts);
    if (!rounds_)
        return counts;
    double sigma = resolution == 18 ? NOISE_COUNTS_FINE * FINE_COUNTS : NOISE_COUNTS_COARSE;
    return Round(counts + noise->Gaussian() * sigma * noiseScale_);
}

double DeviceModel::HeldOutputCode(double requested) const {
    double code = rounds_ ? Round(requested) : requested;
    return std::clamp(code, 0.0, DAC_LAST_CODE);
}

double DeviceModel::OutputVolts(int output, double heldCode) const {
    return heldCode * DAC_FULL_SCALE_V / DAC_CODE_SPAN * outputs_[output].gain + outputs_[output].offsetVolts;
}

double DeviceModel::NoiseFreeTemperatureCounts() const {
    if (deadTemperatureSensor_)
        return 0.0;
    return (celsius_ + KELVIN_OFFSET) / kelvinPerCount_;
}

double DeviceModel::ReadTemperature(NoiseSource *noise) const {
    double counts = NoiseFreeTemperatureCounts();
    // A dead sensor reads exactly 0, with no noise that could make it look alive.
    if (!rounds_ || deadTemperatureSensor_)
        return counts;
    return Round(counts + noise->Gaussian() * NOISE_TEMPERATURE_COUNTS * noiseScale_);
}

double DeviceModel::InputWorstError(const CalTable &constants, int range, int resolution) const {
    const InputRange &r = INPUT_RANGES[range];
    bool fine = resolution == 18;
    const InputResponse &response = fine ? fine_[range] : coarse_[range];
    double scale = fine ? FINE_COUNTS : 1.0;
    SlotPair slots = InputSlots(range, resolution);
    const double unbounded = std::numeric_limits<double>::infinity();
    Conversion c = {COUNTS_OVER_SPAN / r.spanVolts * response.gain * scale,
                    response.zeroCounts * scale,
                    rounds_,
                    -unbounded,
                    unbounded,
                    constants[slots.slope] / scale,
                    constants[slots.offset]};
    return WorstConversionError(c, r.lowVolts, r.lowVolts + r.spanVolts);
}

double DeviceModel::OutputWorstError(const CalTable &constants, int output) const {
    SlotPair slots = OutputSlots(output);
    Conversion c = {constants[slots.slope],
                    constants[slots.offset],
                    rounds_,
                    0.0,
                    DAC_LAST_CODE,
                    DAC_FULL_SCALE_V / DAC_CODE_SPAN * outputs_[output].gain,
                    outputs_[output].offsetVolts};
    return WorstConversionError(c, OUTPUT_CHECK_LOW, OUTPUT_CHECK_HIGH);
}

double DeviceModel::TemperatureWorstError(const CalTable &constants) const {
    double counts = NoiseFreeTemperatureCounts();
    if (rounds_)
        counts = Round(counts);
    return std::fabs(RawToKelvin(constants, counts) - (celsius_ + KELVIN_OFFSET));
}

// Each entry is numbered with the option that TrueError takes, in rising order. Options 2 and 4
// appear only for edition 1, giving ten entries instead of eight.
std::vector<QuantityError> DeviceModel::WorstErrors(const CalTable &constants, int32_t edition) const {
    bool apex = edition == 1;
    std::vector<QuantityError> errors;
    errors.push_back({1, InputWorstError(constants, RANGE_INDEX_PM_5V, 17)});
    if (apex)
        errors.push_back({2, InputWorstError(constants, RANGE_INDEX_PM_5V, 18)});
    errors.push_back({3, InputWorstError(constants, RANGE_INDEX_0_5V, 17)});
    if (apex)
        errors.push_back({4, InputWorstError(constants, RANGE_INDEX_0_5V, 18)});
    // Range indexes 2, 3 and 4 become options 5, 6 and 7.
    for (int range = 2; range < INPUT_RANGE_COUNT; range++)
        errors.push_back({3 + range, InputWorstError(constants, range, 17)});
    errors.push_back({8, OutputWorstError(constants, 0)});
    errors.push_back({9, OutputWorstError(constants, 1)});
    errors.push_back({10, TemperatureWorstError(constants)});
    return errors;
}

bool DeviceModel::TrendRate(const CalTable &constants, int option, int32_t edition, double volts,
                            double *rate) const {
    double now = 0.0;
    if (!TrueError(constants, option, edition, volts, &now))
        return false;
    if (!ages_) {
        *rate = 0.0;
        return true;
    }
    // The error is linear in each offset and gain, so a year of the trend
    // added to the drift of now moves it by the rate itself.
    DeviceModel later = *this;
    DeviceDrift drift = drift_;
    for (int q = 0; q < AGEING_QUANTITY_COUNT; q++) {
        drift.quantity[q].offset += ageing_.TrendPerYear().quantity[q].offset;
        drift.quantity[q].gain += ageing_.TrendPerYear().quantity[q].gain;
    }
    later.Apply(drift, ageDays_ == 0 ? 0 : ageing_.RoomHundredths(ageDays_));
    double then = 0.0;
    later.TrueError(constants, option, edition, volts, &then);
    *rate = then - now;
    return true;
}

bool DeviceModel::TrueError(const CalTable &constants, int option, int32_t edition, double volts,
                            double *error) const {
    bool apex = edition == 1;
    if (option == 8 || option == 9) {
        int output = option - 8;
        double held = HeldOutputCode(CodeForVolts(constants, output, volts));
        *error = volts - OutputVolts(output, held);
        return true;
    }
    if (option == 10) {
        *error = RawToKelvin(constants, NoiseFreeTemperatureCounts()) - (celsius_ + KELVIN_OFFSET);
        return true;
    }
    // Options 1 to 7: the range each calibrates, and its resolution.
    const int ranges[7] = {RANGE_INDEX_PM_5V, RANGE_INDEX_PM_5V, RANGE_INDEX_0_5V, RANGE_INDEX_0_5V, 2, 3, 4};
    if (option < 1 || option > 7)
        return false;
    bool apexOnly = option == 2 || option == 4;
    if (apexOnly && edition == 0)
        return false;
    int range = ranges[option - 1];
    int resolution = apexOnly && apex ? 18 : 17;
    *error = RawToVolts(constants, range, resolution, InputCounts(range, resolution, volts)) - volts;
    return true;
}

double RawToVolts(const CalTable &constants, int range, int resolution, double raw) {
    SlotPair slots = InputSlots(range, resolution);
    double scaled = resolution == 18 ? raw / FINE_COUNTS : raw;
    return scaled * constants[slots.slope] + constants[slots.offset];
}

// Temperature has a slope but no offset, so a raw 0 is 0 K.
double RawToKelvin(const CalTable &constants, double raw) { return raw * constants[TEMPERATURE_SLOPE_SLOT]; }

double CodeForVolts(const CalTable &constants, int output, double volts) {
    SlotPair slots = OutputSlots(output);
    // The result may be fractional or out of range; HeldOutputCode settles both.
    return volts * constants[slots.slope] + constants[slots.offset];
}

}  // namespace vsim
