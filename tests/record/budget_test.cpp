// A point's U from its budget: each component by its rule, and U the 95 %
// half-width of their distribution, worked out here by hand or by an
// integration of the test's own, never by the program's routine.
#include <math.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "vantrel-device/record/budget.h"

namespace {

const double SQRT3 = 1.7320508075688772;
const double Z975 = 1.959963984540054;  // the normal's 97.5 % point

PointBudget Inputs(int32_t samples, double spread, double count, double typed) {
    PointBudget budget;
    memset(&budget, 0, sizeof budget);
    budget.samples = samples;
    budget.spread = spread;
    budget.count = count;
    budget.typed = typed;
    budget.reference.source = REFERENCE_NONE;
    return budget;
}

void MeterTerms(PointBudget *budget, double readingPart, double rangePart, AccuracyKind kind, double k) {
    budget->reference.source = REFERENCE_METER;
    budget->reference.range = 10.0;
    budget->reference.readingPart = readingPart;
    budget->reference.rangePart = rangePart;
    budget->reference.kind = kind;
    budget->reference.coverageFactor = k;
}

std::string Sources(const PointBudget &budget) {
    std::string names;
    for (int32_t i = 0; i < budget.componentCount; i++)
        names += std::string(i > 0 ? ", " : "") + budget.components[i].source;
    return names;
}

// P(|R + N| <= w) for a rectangle of half-width a and a normal of deviation
// s, by the midpoint rule over the rectangle with the normal's own erf.
double RectangleAndNormal(double w, double a, double s) {
    const int STEPS = 20000;
    double sum = 0.0;
    for (int i = 0; i < STEPS; i++) {
        double r = -a + (i + 0.5) * 2.0 * a / STEPS;
        sum += 0.5 * (erf((w - r) / (s * sqrt(2.0))) - erf((-w - r) / (s * sqrt(2.0))));
    }
    return sum / STEPS;
}

TEST(Budget, NormalComponentsAloneGiveTheNormalsNinetyFivePercentPoint) {
    // Samples of spread 12e-6·√32: u = 12 µV; U = 1.96 · 12 = 23.52 µV, up to 24 µV.
    PointBudget budget = Inputs(32, 12e-6 * sqrt(32.0), 0.0, 0.0);
    EXPECT_DOUBLE_EQ(EvaluateBudget(&budget), 24e-6);
    EXPECT_EQ(Sources(budget), "samples");
    EXPECT_NEAR(budget.combined, 12e-6, 1e-18);
    EXPECT_NEAR(budget.coverageFactor, Z975, 1e-6);
    // A certificate's U and an input's U count as normal too, by their k.
    MeterTerms(&budget, 6e-6, 10e-6, ACCURACY_EXPANDED, 2.0);  // u = 8 µV
    budget.samples = 32;
    budget.spread = 6e-6 * sqrt(32.0);                        // u = 6 µV: u_c = 10 µV
    EXPECT_DOUBLE_EQ(EvaluateBudget(&budget), 2e-5);          // 19.6 µV up to 20 µV
    EXPECT_EQ(Sources(budget), "samples, meter, its certificate");
    budget.reference = ReferenceTerms{};
    budget.reference.source = REFERENCE_INPUT;
    budget.reference.inputUncertainty = 16e-6;
    budget.reference.coverageFactor = 2.0;  // u = 8 µV
    EXPECT_DOUBLE_EQ(EvaluateBudget(&budget), 2e-5);
    EXPECT_EQ(Sources(budget), "samples, the input it is read through");
}

TEST(Budget, OneRectangleAloneIsCoveredByNinetyFivePercentOfItsHalfWidth) {
    // A typed digit of 0.1 mV alone: ±0.05 mV; 95 % of it is 0.0475 mV, up to 0.048 mV.
    PointBudget budget = Inputs(0, 0.0, 0.0, 1e-4);
    EXPECT_DOUBLE_EQ(EvaluateBudget(&budget), 4.8e-5);
    EXPECT_NEAR(budget.combined, 1e-4 / (2 * SQRT3), 1e-18);
    EXPECT_NEAR(budget.coverageFactor, 0.95 * SQRT3, 1e-6);  // 1.645, not 2
}

TEST(Budget, TwoEqualRectanglesMakeATriangle) {
    // A specification's two parts of 50 µV each: their sum is triangular on
    // ±100 µV, P(|T| <= w) = 1 - (1 - w/100 µV)^2, which is 0.95 at
    // w = 100 µV (1 - √0.05) = 77.64 µV, up to 78 µV.
    PointBudget budget = Inputs(0, 0.0, 0.0, 0.0);
    MeterTerms(&budget, 50e-6, 50e-6, ACCURACY_SPECIFICATION, 0.0);
    EXPECT_DOUBLE_EQ(EvaluateBudget(&budget), 7.8e-5);
    EXPECT_EQ(Sources(budget), "meter, of reading, meter, of range");
    double w = 100e-6 * (1.0 - sqrt(0.05));
    EXPECT_NEAR(budget.coverageFactor * budget.combined, w, 1e-9 * w);
}

TEST(Budget, ARectangleWithANormalAsTheIntegralSays) {
    // A thermometer's ±0.2 degrees C specification and samples of u = 0.1:
    // the 95 % point found by integrating the normal over the rectangle.
    PointBudget budget = Inputs(32, 0.1 * sqrt(32.0), 0.0, 0.0);
    budget.reference.source = REFERENCE_THERMOMETER;
    budget.reference.rangePart = 0.2;
    budget.reference.kind = ACCURACY_SPECIFICATION;
    double expanded = EvaluateBudget(&budget);
    double w = budget.coverageFactor * budget.combined;
    EXPECT_NEAR(RectangleAndNormal(w, 0.2, 0.1), 0.95, 2e-5);
    EXPECT_EQ(Sources(budget), "samples, thermometer, fixed");
    // Between the rectangle's 1.645 and the normal's 1.96.
    EXPECT_GT(budget.coverageFactor, 1.645);
    EXPECT_LT(budget.coverageFactor, Z975);
    EXPECT_GE(expanded, w);
    EXPECT_LT(expanded, w * 1.1);
}

// 0 V to +5 V at 2.4 V as doc/verification.md works it: 32 samples of
// spread 49.45 µV, a count of 38.1 µV (dithered by the noise), a typed digit
// of 1 µV, the default meter at ±(0.0035 % of 2.399679 V + 0.0005 % of 10 V).
TEST(Budget, TheWorkedPointOfTheGuide) {
    PointBudget budget = Inputs(32, 49.45e-6, 5.0 / 131072.0, 1e-6);
    MeterTerms(&budget, 35e-6 * 2.399679, 50e-6, ACCURACY_SPECIFICATION, 0.0);
    double expanded = EvaluateBudget(&budget);
    EXPECT_EQ(Sources(budget), "samples, typed digit, meter, of reading, meter, of range");
    // u_c = √(8.742² + 0.289² + (83.99/√3)² + (50/√3)²) µV = 57.11 µV.
    EXPECT_NEAR(budget.combined, 57.107e-6, 0.002e-6);
    // The two parts alone: P(|T| <= w) = 1 - (133.99 µV - w)² / (4 · 83.99 · 50)
    // = 0.95 at w = 105.01 µV; the normal rest, s_n² = 8.742² + 0.289² µV²,
    // makes the slopes' square (133.99 - w)² + s_n² to second order:
    // w = 133.99 - √(839.9 - 76.5) = 106.36 µV; U rounded up, 0.11 mV.
    double sum = 35e-6 * 2.399679 + 50e-6;
    double noise = (49.45e-6 * 49.45e-6) / 32 + 1e-12 / 12;
    double second = sum - sqrt(0.05 * 4 * 35e-6 * 2.399679 * 50e-6 - noise);
    double w = budget.coverageFactor * budget.combined;
    EXPECT_NEAR(w, second, 0.01e-6);
    EXPECT_NEAR(budget.coverageFactor, 106.36 / 57.107, 0.001);
    EXPECT_DOUBLE_EQ(expanded, 1.1e-4);
}

// The same point with the meter read over SCPI: 10 readings of spread
// 3 µV (their mean's u = 3/√10 = 0.949 µV) and its resolution of 1 µV
// (±0.5 µV, u = 0.289 µV) in the typed digit's place.
TEST(Budget, AMeterReadOverScpiBringsItsReadingsAndItsResolution) {
    PointBudget budget = Inputs(32, 49.45e-6, 5.0 / 131072.0, 0.0);
    budget.referenceReadings = 10;
    budget.referenceSpread = 3e-6;
    budget.referenceResolution = 1e-6;
    MeterTerms(&budget, 35e-6 * 2.399679, 50e-6, ACCURACY_SPECIFICATION, 0.0);
    double expanded = EvaluateBudget(&budget);
    EXPECT_EQ(Sources(budget),
              "samples, meter, its readings, meter, its resolution, meter, of reading, meter, of range");
    EXPECT_EQ(budget.components[1].distribution, DISTRIBUTION_NORMAL);
    EXPECT_NEAR(budget.components[1].standardUncertainty, 0.94868e-6, 0.00001e-6);
    EXPECT_EQ(budget.components[2].distribution, DISTRIBUTION_RECTANGULAR);
    EXPECT_NEAR(budget.components[2].standardUncertainty, 0.288675e-6, 0.000001e-6);
    // u_c = √(8.742² + 0.949² + 0.289² + 48.49² + 28.87²) µV = 57.115 µV.
    EXPECT_NEAR(budget.combined, 57.115e-6, 0.002e-6);
    // As the guide's point, with the readings' variance in the normal rest.
    double sum = 35e-6 * 2.399679 + 50e-6;
    double noise = (49.45e-6 * 49.45e-6) / 32 + 9e-12 / 10 + 1e-12 / 12;
    double second = sum - sqrt(0.05 * 4 * 35e-6 * 2.399679 * 50e-6 - noise);
    EXPECT_NEAR(budget.coverageFactor * budget.combined, second, 0.01e-6);
    EXPECT_DOUBLE_EQ(expanded, 1.1e-4);
    // A thermometer states no resolution: its readings alone.
    PointBudget sensor = Inputs(32, 0.0, 0.0, 0.0);
    sensor.referenceReadings = 5;
    sensor.referenceSpread = 0.02;
    sensor.reference.source = REFERENCE_THERMOMETER;
    sensor.reference.rangePart = 0.2;
    EvaluateBudget(&sensor);
    EXPECT_EQ(Sources(sensor), "thermometer, its readings, thermometer, fixed");
    EXPECT_NEAR(sensor.components[0].standardUncertainty, 0.02 / sqrt(5.0), 1e-15);
}

// Three equal rectangles, a typed digit and a specification's two parts of
// 46.5 µV each: beyond 46.5 µV their sum's tail is (139.5 µV - w)³ / (48 ·
// 46.5³ µV³), so w = 46.5 µV (3 - 1.2^(1/3)) = 90.09 µV and k = 1.9373, U
// up to 91 µV. Folding the third into the normal, as verify did before,
// gave k = 1.9326, 89.87 µV and U = 90 µV.
TEST(Budget, ThreeEqualRectanglesAsTheirWholeConvolution) {
    PointBudget budget = Inputs(0, 0.0, 0.0, 93e-6);
    MeterTerms(&budget, 46.5e-6, 46.5e-6, ACCURACY_SPECIFICATION, 0.0);
    EXPECT_DOUBLE_EQ(EvaluateBudget(&budget), 9.1e-5);
    EXPECT_EQ(Sources(budget), "typed digit, meter, of reading, meter, of range");
    EXPECT_NEAR(budget.combined, 46.5e-6, 1e-18);
    EXPECT_NEAR(budget.coverageFactor, 3.0 - cbrt(1.2), 1e-7);
    EXPECT_NEAR(FormerBudgetHalfWidth(&budget), 1.9326 * 46.5e-6, 0.0001 * 46.5e-6);
}

// Option 1 at 1.2 V on the ideal device, as verify recorded it with the
// bench's meter: no noise, so the count's ±38.15 µV, the typed digit's
// ±0.5 µV and the meter's ±41.99 µV of reading and ±50 µV of range, four
// rectangles. Their sum's 95 % half-width, worked out in exact rational
// arithmetic over the corners of their box, is 84.330038 µV (k =
// 1.93158377), so U = 85 µV. The record the former verify wrote holds k =
// 1.9222880693737188 and U = 84 µV: FormerBudgetHalfWidth gives it again.
TEST(Budget, FourRectanglesOfTheIdealDeviceAtOnePointTwoVolts) {
    PointBudget budget = Inputs(32, 0.0, 7.62939453125e-05, 1e-06);
    MeterTerms(&budget, 4.198512500000001e-05, 5e-05, ACCURACY_SPECIFICATION, 0.0);
    EXPECT_DOUBLE_EQ(EvaluateBudget(&budget), 8.5e-5);
    EXPECT_EQ(Sources(budget), "device count, typed digit, meter, of reading, meter, of range");
    EXPECT_NEAR(budget.combined, 4.3658493805529264e-05, 1e-18);
    EXPECT_NEAR(budget.coverageFactor * budget.combined, 84.330038e-6, 1e-7 * 84.33e-6);
    EXPECT_NEAR(FormerBudgetHalfWidth(&budget) / budget.combined, 1.9222880693737188, 1e-12);
    EXPECT_DOUBLE_EQ(RoundUpToTwoDigits(FormerBudgetHalfWidth(&budget)), 8.4e-5);
}

// Samples quieter than half a count keep its rounding; noisier ones dither it.
TEST(Budget, TheDevicesCountCountsOnlyWhileTheSamplesDoNotDitherIt) {
    PointBudget budget = Inputs(32, 0.0, 38e-6, 0.0);
    EvaluateBudget(&budget);
    EXPECT_EQ(Sources(budget), "device count");
    EXPECT_NEAR(budget.combined, 38e-6 / (2 * SQRT3), 1e-18);
    budget.spread = 38e-6;
    EvaluateBudget(&budget);
    EXPECT_EQ(Sources(budget), "samples");
    EXPECT_NEAR(budget.combined, 38e-6 / sqrt(32.0), 1e-18);
    // Without samples (an output set, not read) the count is none of the budget.
    budget.samples = 0;
    EXPECT_EQ(EvaluateBudget(&budget), 0.0);
    EXPECT_EQ(budget.componentCount, 0);
}

TEST(Budget, ExpandedUncertaintyIsRoundedUpToTwoDigits) {
    const struct {
        double value;
        double rounded;
    } cases[] = {{2.71e-5, 2.8e-5}, {2.7e-5, 2.7e-5}, {0.00058, 0.00058}, {0.000577, 0.00058},
                 {1.0, 1.0},        {0.951, 0.96},    {99.1, 100.0},       {0.1, 0.1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_NEAR(RoundUpToTwoDigits(c.value), c.rounded, c.rounded * 1e-12);
    }
    EXPECT_EQ(RoundUpToTwoDigits(0.0), 0.0);
    EXPECT_DOUBLE_EQ(TestUncertaintyRatio(0.25e-3, 0.05e-3), 5.0);
}

}  // namespace
