// The simulated Vantrel's ageing: over a population of seeds its trend,
// its random walk and its shocks' steps have the sizes simulator/README.md
// states, measured through the errors the device leaves (the bounds are
// each figure's mean or spread with four of their standard errors, worked
// out by hand from the stated figures); one seed is one device at every
// age, however it got there; age 0 is the device of old.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "simulator/sim_device.h"
#include "simulator/sim_settings.h"

namespace {

const int SEEDS = 2000;
const double DAYS_A_YEAR = 365.2425;

double Error(const vsim::DeviceModel &model, int option, double volts) {
    double error = 0.0;
    EXPECT_TRUE(model.TrueError(model.ProfileConstants(), option, 1, volts, &error));
    return error;
}

double Rate(const vsim::DeviceModel &model, int option, double volts) {
    double rate = 0.0;
    EXPECT_TRUE(model.TrendRate(model.ProfileConstants(), option, 1, volts, &rate));
    return rate;
}

struct Moments {
    int n = 0;
    double sum = 0.0, squares = 0.0, magnitudes = 0.0, positive = 0.0, least = 1e300, most = 0.0;
    void Add(double x) {
        n++;
        sum += x;
        squares += x * x;
        magnitudes += std::fabs(x);
        positive += x > 0;
        least = std::min(least, std::fabs(x));
        most = std::max(most, std::fabs(x));
    }
    double Mean() const { return sum / n; }
    double Variance() const { return (squares - sum * sum / n) / (n - 1); }
    double MeanMagnitude() const { return magnitudes / n; }
    double PositiveShare() const { return positive / n; }
};

// The trend of each offset and gain is drawn evenly in magnitude within
// its stated span, in either direction: over 2000 seeds a magnitude drawn
// evenly in [a, b] has a mean of (a + b) / 2 with a standard error of
// (b - a) / sqrt(12 * 2000), 0.0065 (b - a); the share upward 0.5 with
// 0.011. The error's rate carries the stored slope and the response's gain
// (1 +- 0.002), so the spans are widened by that much.
TEST(Ageing, TrendsHaveTheStatedSizes) {
    const struct {
        const char *what;
        int option;
        double scale;  // the offset figures' share of the 5 V ranges'
    } inputs[] = {{"0 to 5 V", 3, 1.0}, {"-5 to +5 V", 1, 1.0}, {"0 to 0.625 V", 7, 0.125}};
    for (const auto &input : inputs) {
        SCOPED_TRACE(input.what);
        Moments offset, gain;
        for (uint64_t seed = 1; seed <= SEEDS; seed++) {
            vsim::DeviceModel model(vsim::Profile::Factory, seed, false);
            double atZero = Rate(model, input.option, 0.0);
            double top = input.option == 7 ? 0.625 : 5.0;
            offset.Add(atZero / input.scale);
            gain.Add((Rate(model, input.option, top) - atZero) / top);
        }
        for (const Moments *m : {&offset, &gain}) {
            EXPECT_GE(m->least, 10e-6 * 0.998);
            EXPECT_LE(m->most, 50e-6 * 1.002);
            EXPECT_NEAR(m->MeanMagnitude(), 30e-6, 4 * 0.0065 * 40e-6);
            EXPECT_NEAR(m->PositiveShare(), 0.5, 4 * 0.011);
        }
    }
    // DAC0: its error is the setting less the output, so a rising offset is
    // a falling error; code 0 holds the offset alone.
    Moments output, sensor;
    for (uint64_t seed = 1; seed <= SEEDS; seed++) {
        vsim::DeviceModel model(vsim::Profile::Factory, seed, false);
        output.Add(Rate(model, 8, 0.0));
        sensor.Add(Rate(model, 10, 0.0));
    }
    EXPECT_GE(output.least, 10e-6 * 0.998);
    EXPECT_LE(output.most, 50e-6 * 1.002);
    EXPECT_NEAR(output.MeanMagnitude(), 30e-6, 4 * 0.0065 * 40e-6);
    // The sensor's drift is stated at 25 degrees C: at 20 to 30 it is up to
    // 1.7 % smaller or larger, and the factory sensor's own gain (0.35 to
    // 0.65 % off) carries it too.
    EXPECT_GE(sensor.least, 0.1 * 0.97);
    EXPECT_LE(sensor.most, 0.5 * 1.03);
    EXPECT_NEAR(sensor.MeanMagnitude(), 0.3, 4 * 0.0065 * 0.4 + 0.003);
    EXPECT_NEAR(sensor.PositiveShare(), 0.5, 4 * 0.011);
}

// The walk's size after a year, sigma, is drawn evenly in [a, b] for each
// seed, so that over the seeds the walk's part of the error after T years
// has the variance E[sigma^2] T, E[sigma^2] = (a^2 + ab + b^2) / 3: 108.3
// (uV)^2 for the offset of the 5 V ranges (5 to 15 uV), 28 ppm^2 for the
// gain (2 to 8 ppm). Its sample variance over 2000 seeds has a relative
// standard error of sqrt((kurtosis - 1) / 2000), the kurtosis being
// 3 E[sigma^4] / E[sigma^2]^2 (3.87 and 4.18): 3.8 % and 4.0 %. A walk's
// increments are its own: the second four years vary as much again,
// uncorrelated with the first (the standard error of the correlation,
// sqrt(E[sigma^4] / E[sigma^2]^2 / 2000), is 0.025 for the offset).
TEST(Ageing, TheWalkSpreadsAsARandomWalkOfTheStatedSize) {
    const uint32_t fourYears = 1461;
    double years = fourYears / DAYS_A_YEAR;
    Moments offsetFirst, offsetSecond, gainFirst, gainSecond;
    double crossed = 0.0;
    for (uint64_t seed = 1; seed <= SEEDS; seed++) {
        vsim::DeviceModel model(vsim::Profile::Factory, seed, false);
        double zero[3], top[3];
        double rateZero = Rate(model, 3, 0.0);
        double rateTop = Rate(model, 3, 5.0);
        for (int i = 0; i < 3; i++) {
            model.SetAge(i * fourYears, false);
            zero[i] = Error(model, 3, 0.0);
            top[i] = Error(model, 3, 5.0);
        }
        double walkFirst = zero[1] - zero[0] - rateZero * years;
        double walkSecond = zero[2] - zero[1] - rateZero * years;
        offsetFirst.Add(walkFirst);
        offsetSecond.Add(walkSecond);
        crossed += walkFirst * walkSecond;
        gainFirst.Add(((top[1] - top[0]) - (zero[1] - zero[0]) - (rateTop - rateZero) * years) / 5.0);
        gainSecond.Add(((top[2] - top[1]) - (zero[2] - zero[1]) - (rateTop - rateZero) * years) / 5.0);
    }
    const double offsetVariance = 108.33e-12 * years;
    const double gainVariance = 28e-12 * years;
    for (const Moments *m : {&offsetFirst, &offsetSecond}) {
        EXPECT_NEAR(m->Variance() / offsetVariance, 1.0, 4 * 0.038);
        EXPECT_NEAR(m->Mean(), 0.0, 4 * std::sqrt(offsetVariance / SEEDS));
    }
    for (const Moments *m : {&gainFirst, &gainSecond}) {
        EXPECT_NEAR(m->Variance() / gainVariance, 1.0, 4 * 0.040);
        EXPECT_NEAR(m->Mean(), 0.0, 4 * std::sqrt(gainVariance / SEEDS));
    }
    double correlation = crossed / SEEDS / std::sqrt(offsetFirst.Variance() * offsetSecond.Variance());
    EXPECT_NEAR(correlation, 0.0, 4 * 0.025);
}

// Shocks strike at 0.2 a year: 2000 devices over ten years expect 4000
// (Poisson, standard deviation 63). Each steps every quantity's offset and
// gain by a normal draw, 30 uV and 20 ppm on the 5 V ranges: the step is
// the day's change with shocks less the same day's change without them
// (the walk's alone), and the standard deviation of some 4000 such steps
// has a relative standard error of about 1.1 %.
TEST(Ageing, ShocksStrikeAtTheirRateWithStepsOfTheirSize) {
    const uint32_t tenYears = 3653;
    double expected = 0.2 * tenYears / DAYS_A_YEAR * SEEDS;
    size_t shocks = 0;
    Moments offsetSteps, gainSteps;
    for (uint64_t seed = 1; seed <= SEEDS; seed++) {
        vsim::DeviceModel shaken(vsim::Profile::Factory, seed, false);
        vsim::DeviceModel calm(vsim::Profile::Factory, seed, false);
        shaken.SetAge(tenYears, true);
        calm.SetAge(tenYears, false);
        EXPECT_TRUE(calm.ShockDays().empty());
        std::vector<uint32_t> days = shaken.ShockDays();
        shocks += days.size();
        for (uint32_t day : days) {
            double change[2][2];  // [shaken, calm][0 V, 5 V]
            for (int which = 0; which < 2; which++) {
                vsim::DeviceModel &model = which == 0 ? shaken : calm;
                model.SetAge(day - 1, which == 0);
                double before[2] = {Error(model, 3, 0.0), Error(model, 3, 5.0)};
                model.SetAge(day, which == 0);
                change[which][0] = Error(model, 3, 0.0) - before[0];
                change[which][1] = Error(model, 3, 5.0) - before[1];
            }
            double offsetStep = change[0][0] - change[1][0];
            offsetSteps.Add(offsetStep);
            gainSteps.Add((change[0][1] - change[1][1] - offsetStep) / 5.0);
        }
    }
    EXPECT_NEAR(static_cast<double>(shocks), expected, 4 * std::sqrt(expected));
    EXPECT_NEAR(std::sqrt(offsetSteps.Variance()) / 30e-6, 1.0, 4 * 0.011 + 0.003);
    EXPECT_NEAR(std::sqrt(gainSteps.Variance()) / 20e-6, 1.0, 4 * 0.011 + 0.003);
    EXPECT_NEAR(offsetSteps.Mean(), 0.0, 4 * 30e-6 / std::sqrt(expected));
}

// A device is its seed at its age: the same however many ages it was set
// to before, in whatever order, to the bit; another seed is another device.
TEST(Ageing, OneSeedIsOneDeviceAtEveryAge) {
    vsim::DeviceModel direct(vsim::Profile::Factory, 4242, false);
    vsim::DeviceModel wandering(vsim::Profile::Factory, 4242, false);
    vsim::DeviceModel other(vsim::Profile::Factory, 4243, false);
    direct.SetAge(5000, true);
    for (uint32_t days : {12345u, 77u, 65536u, 4999u, 5000u})
        wandering.SetAge(days, true);
    other.SetAge(5000, true);
    for (int option = 1; option <= 10; option++) {
        for (double volts : {0.0, 0.3, 2.4, 4.5}) {
            double a = Error(direct, option, volts), b = Error(wandering, option, volts);
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << option << " at " << volts;
            EXPECT_NE(a, Error(other, option, volts)) << option << " at " << volts;
        }
    }
    EXPECT_EQ(direct.TemperatureCelsius(), wandering.TemperatureCelsius());
    EXPECT_EQ(direct.ShockDays(), wandering.ShockDays());
}

// Age 0, whether a device was never aged or has been aged and set back,
// is the profile's device of old to the bit: its readings with the same
// noise, its errors and its temperature.
TEST(Ageing, AgeZeroChangesNothing) {
    for (vsim::Profile profile : {vsim::Profile::Factory, vsim::Profile::Ideal}) {
        vsim::DeviceModel fresh(profile, 31, false);
        vsim::DeviceModel back(profile, 31, false);
        back.SetAge(9000, true);
        back.SetAge(0, true);
        std::vector<vsim::QuantityError> a = fresh.WorstErrors(fresh.ProfileConstants(), 1);
        std::vector<vsim::QuantityError> b = back.WorstErrors(back.ProfileConstants(), 1);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); i++)
            EXPECT_EQ(std::memcmp(&a[i].worst, &b[i].worst, sizeof(double)), 0) << a[i].option;
        vsim::NoiseSource first(5), second(5);
        for (int range = 0; range < vsim::INPUT_RANGE_COUNT; range++)
            EXPECT_EQ(fresh.ReadInput(range, 17, 1.2, &first), back.ReadInput(range, 17, 1.2, &second));
        EXPECT_EQ(fresh.ReadTemperature(&first), back.ReadTemperature(&second));
        EXPECT_EQ(fresh.OutputVolts(1, 2000), back.OutputVolts(1, 2000));
        EXPECT_EQ(fresh.TemperatureCelsius(), back.TemperatureCelsius());
    }
    // The ideal profile is exact at every age.
    vsim::DeviceModel ideal(vsim::Profile::Ideal, 31, false);
    ideal.SetAge(20000, true);
    for (const vsim::QuantityError &e : ideal.WorstErrors(ideal.ProfileConstants(), 1))
        EXPECT_EQ(e.worst, 0.0) << e.option;
    EXPECT_EQ(ideal.TemperatureCelsius(), 25.0);
    EXPECT_TRUE(ideal.ShockDays().empty());
}

// The room: each day within a degree of the device's usual temperature, on
// the hundredths a thermometer shows (so that a typed temperature is exact).
TEST(Ageing, TheRoomVariesByADegreeOnTheHundredths) {
    vsim::DeviceModel model(vsim::Profile::Factory, 8, false);
    double usual = model.TemperatureCelsius();
    double least = 1e9, most = -1e9;
    for (uint32_t day = 1; day <= 3000; day++) {
        model.SetAge(day, true);
        double celsius = model.TemperatureCelsius();
        double hundredths = celsius * 100.0;
        ASSERT_NEAR(hundredths, std::round(hundredths), 1e-9) << day;
        least = std::min(least, celsius - usual);
        most = std::max(most, celsius - usual);
    }
    // 3000 days of 201 values each come within 0.02 of both ends but for a
    // chance of (198 / 201)^3000, about 1e-19.
    EXPECT_GE(least, -1.0 - 1e-9);
    EXPECT_LE(most, 1.0 + 1e-9);
    EXPECT_LT(least, -0.97);
    EXPECT_GT(most, 0.97);
}

}  // namespace
