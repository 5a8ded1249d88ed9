#include "vantrel-device/record/budget.h"

#include <math.h>
#include <stdio.h>

#include "vantrel-device/basics/exact_math.h"

namespace {

const double SQRT3 = 1.7320508075688772;
// Below this share of a rectangle's width a normal only rounds its edges, and
// the rectangle alone gives the interval; the same share of a normal's
// deviation makes a rectangle part of the normal.
const double NEGLIGIBLE = 1e-4;

double Phi1(double u) { return u * NormalCumulative(u) + NormalDensity(u); }

double Phi2(double u) { return 0.5 * ((u * u + 1.0) * NormalCumulative(u) + u * NormalDensity(u)); }

// P(R1 + R2 <= w) for w >= 0, R1 of half-width a, R2 of b, a >= b: a trapezoid.
double TrapezoidBelow(double w, double a, double b) {
    if (a <= 0.0)
        return 1.0;
    if (b <= 0.0)
        return w >= a ? 1.0 : 0.5 + w / (2.0 * a);
    if (w <= a - b)
        return 0.5 + w / (2.0 * a);
    if (w >= a + b)
        return 1.0;
    double beyond = a + b - w;
    return 1.0 - beyond * beyond / (8.0 * a * b);
}

// P(R1 + R2 + N <= w): the normal's distribution integrated twice over the
// trapezoid, in closed form.
double Below(double w, double a, double b, double s) {
    if (s <= NEGLIGIBLE * b || (b <= 0.0 && s <= NEGLIGIBLE * a))
        return TrapezoidBelow(w, a, b);
    if (a <= 0.0)
        return NormalCumulative(w / s);
    if (b <= 0.0)
        return s / (2.0 * a) * (Phi1((w + a) / s) - Phi1((w - a) / s));
    return s * s / (4.0 * a * b) *
           (Phi2((w + a + b) / s) - Phi2((w + a - b) / s) - Phi2((w - a + b) / s) + Phi2((w - a - b) / s));
}

void AddComponent(PointBudget *budget, const char *source, Distribution distribution, double u) {
    if (!(u > 0.0) || budget->componentCount >= BUDGET_COMPONENT_LIMIT)
        return;
    BudgetComponent *component = &budget->components[budget->componentCount++];
    snprintf(component->source, sizeof component->source, "%s", source);
    component->distribution = distribution;
    component->standardUncertainty = u;
}

const char *StandardName(ReferenceSource source) { return source == REFERENCE_THERMOMETER ? "thermometer" : "meter"; }

}  // namespace

double CoverageHalfWidth(const double *halfWidths, int32_t count, double normal, double probability) {
    double a = 0.0;
    double b = 0.0;
    double variance = normal * normal;
    for (int32_t i = 0; i < count; i++) {
        double width = halfWidths[i] > 0.0 ? halfWidths[i] : 0.0;
        // Keep the two widest; fold the narrowest of the three into the normal.
        double folded = width;
        if (width > a) {
            folded = b;
            b = a;
            a = width;
        } else if (width > b) {
            folded = b;
            b = width;
        }
        variance += folded * folded / 3.0;
    }
    double s = sqrt(variance);
    if (b < NEGLIGIBLE * s) {
        s = sqrt(variance + b * b / 3.0);
        b = 0.0;
    }
    if (a < NEGLIGIBLE * s) {
        s = sqrt(s * s + a * a / 3.0);
        a = 0.0;
    }
    if (a <= 0.0 && s <= 0.0)
        return 0.0;
    // P(|X| <= w) = 2 P(X <= w) - 1 grows with w: halve the interval that holds it.
    double low = 0.0;
    double high = a + b + 10.0 * s;
    for (int i = 0; i < 80; i++) {
        double middle = 0.5 * (low + high);
        if (2.0 * Below(middle, a, b, s) - 1.0 < probability)
            low = middle;
        else
            high = middle;
    }
    return high;
}

double EvaluateBudget(PointBudget *budget) {
    budget->componentCount = 0;
    double halfWidths[BUDGET_COMPONENT_LIMIT];
    int32_t rectangles = 0;
    double normalVariance = 0.0;
    if (budget->samples > 0) {
        double typeA = budget->spread / sqrt((double)budget->samples);
        AddComponent(budget, "samples", DISTRIBUTION_NORMAL, typeA);
        normalVariance += typeA * typeA;
        if (budget->spread < budget->count / 2.0 && budget->count > 0.0) {
            AddComponent(budget, "device count", DISTRIBUTION_RECTANGULAR, budget->count / (2.0 * SQRT3));
            halfWidths[rectangles++] = budget->count / 2.0;
        }
    }
    if (budget->typed > 0.0) {
        AddComponent(budget, "typed digit", DISTRIBUTION_RECTANGULAR, budget->typed / (2.0 * SQRT3));
        halfWidths[rectangles++] = budget->typed / 2.0;
    }
    const ReferenceTerms *reference = &budget->reference;
    char source[48];
    // A reference read over SCPI: its readings' Type A, and the resolution
    // it shows in place of a typed digit, whatever their spread: the
    // standard's rounding is not averaged away by readings it rounds alike.
    if (budget->referenceReadings > 0) {
        const char *name = StandardName(reference->source);
        double typeA = budget->referenceSpread / sqrt((double)budget->referenceReadings);
        snprintf(source, sizeof source, "%s, its readings", name);
        AddComponent(budget, source, DISTRIBUTION_NORMAL, typeA);
        normalVariance += typeA * typeA;
        if (budget->referenceResolution > 0.0) {
            snprintf(source, sizeof source, "%s, its resolution", name);
            AddComponent(budget, source, DISTRIBUTION_RECTANGULAR, budget->referenceResolution / (2.0 * SQRT3));
            halfWidths[rectangles++] = budget->referenceResolution / 2.0;
        }
    }
    if (reference->source == REFERENCE_METER || reference->source == REFERENCE_THERMOMETER) {
        const char *name = StandardName(reference->source);
        if (reference->kind == ACCURACY_EXPANDED) {
            double u = (reference->readingPart + reference->rangePart) / reference->coverageFactor;
            snprintf(source, sizeof source, "%s, its certificate", name);
            AddComponent(budget, source, DISTRIBUTION_NORMAL, u);
            normalVariance += u * u;
        } else {
            snprintf(source, sizeof source, "%s, of reading", name);
            AddComponent(budget, source, DISTRIBUTION_RECTANGULAR, reference->readingPart / SQRT3);
            snprintf(source, sizeof source, "%s, %s", name, reference->range > 0.0 ? "of range" : "fixed");
            AddComponent(budget, source, DISTRIBUTION_RECTANGULAR, reference->rangePart / SQRT3);
            halfWidths[rectangles++] = reference->readingPart;
            halfWidths[rectangles++] = reference->rangePart;
        }
    } else if (reference->source == REFERENCE_INPUT && reference->coverageFactor > 0.0) {
        double u = reference->inputUncertainty / reference->coverageFactor;
        AddComponent(budget, "the input it is read through", DISTRIBUTION_NORMAL, u);
        normalVariance += u * u;
    }
    double sum = 0.0;
    for (int32_t i = 0; i < budget->componentCount; i++)
        sum += budget->components[i].standardUncertainty * budget->components[i].standardUncertainty;
    budget->combined = sqrt(sum);
    double width = CoverageHalfWidth(halfWidths, rectangles, sqrt(normalVariance), COVERAGE_PROBABILITY);
    budget->coverageFactor = budget->combined > 0.0 ? width / budget->combined : 0.0;
    return RoundUpToTwoDigits(width);
}

double RoundUpToTwoDigits(double value) {
    if (!(value > 0.0) || !isfinite(value))
        return value;
    // The power n that brings the value to two digits before the point.
    int64_t n = 0;
    while (n < 400 && ScaleByPowerOfTen(value, n) < 10.0)
        n++;
    while (n > -400 && ScaleByPowerOfTen(value, n) >= 100.0)
        n--;
    double steps = ScaleByPowerOfTen(value, n);
    // A value already on two digits stays, whatever its last bit says.
    double nearest = floor(steps + 0.5);
    double rounded = fabs(steps - nearest) < 1e-9 * steps ? nearest : ceil(steps);
    return ScaleByPowerOfTen(rounded, -n);
}

double TestUncertaintyRatio(double limit, double expanded) { return limit / expanded; }
