/*
 * Turns the inputs of a point's budget into its list of uncertainty components and into the
 * half-width of its 95 % interval. CollectTerms describes the same terms twice: as standard
 * uncertainties, whose root sum of squares is combined, and as rectangle half-widths plus one
 * normal variance, from which the coverage functions work. EvaluateBudget writes into the caller's
 * budget and returns a rounded U, while FormerBudgetHalfWidth runs the same collection on a copy
 * and leaves its result unrounded. A new term has to go into both descriptions, or coverageFactor
 * would relate a width and a combined uncertainty of different terms.
 */
#include "vantrel-device/record/budget.h"

#include <math.h>
#include <stdio.h>

#include "vantrel-device/basics/exact_math.h"
#include "vantrel-device/record/coverage_interval.h"
#include "vantrel-device/record/former_coverage.h"

namespace {

// A rectangle of half-width a has the standard deviation a/√3, so a full width w contributes
// w/(2√3).
const double SQRT3 = 1.7320508075688772;
void AddComponent(PointBudget *budget, const char *source, Distribution distribution, double u) {
    // The negated test also turns away a NaN, so a term of zero or of no number leaves no
    // component behind.
    if (!(u > 0.0) || budget->componentCount >= BUDGET_COMPONENT_LIMIT)
        return;
    BudgetComponent *component = &budget->components[budget->componentCount++];
    snprintf(component->source, sizeof component->source, "%s", source);
    component->distribution = distribution;
    component->standardUncertainty = u;
}

// Every source but the thermometer reads as "meter".
const char *StandardName(ReferenceSource source) { return source == REFERENCE_THERMOMETER ? "thermometer" : "meter"; }

// Fills budget's components and combined from its inputs, and hands back
// the rectangles' half-widths and the normal components' variance.
void CollectTerms(PointBudget *budget, double *halfWidths, int32_t *rectangleCount, double *variance) {
    // Starting from zero lets a budget be evaluated again without its old components piling up.
    budget->componentCount = 0;
    int32_t rectangles = 0;
    double normalVariance = 0.0;
    if (budget->samples > 0) {
        double typeA = budget->spread / sqrt((double)budget->samples);
        AddComponent(budget, "samples", DISTRIBUTION_NORMAL, typeA);
        normalVariance += typeA * typeA;
        // With count 0.01 and spread 0.002, 0.002 < 0.005 holds: a rectangle of half-width 0.005
        // joins, with u about 0.0029. From a spread of 0.005 on it is left out.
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
    // One buffer serves several names, because AddComponent copies the text into the component.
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
            // Both parts are added before the division: they are one expanded uncertainty, so they
            // give one normal component.
            double u = (reference->readingPart + reference->rangePart) / reference->coverageFactor;
            snprintf(source, sizeof source, "%s, its certificate", name);
            AddComponent(budget, source, DISTRIBUTION_NORMAL, u);
            normalVariance += u * u;
        } else {
            snprintf(source, sizeof source, "%s, of reading", name);
            AddComponent(budget, source, DISTRIBUTION_RECTANGULAR, reference->readingPart / SQRT3);
            snprintf(source, sizeof source, "%s, %s", name, reference->range > 0.0 ? "of range" : "fixed");
            AddComponent(budget, source, DISTRIBUTION_RECTANGULAR, reference->rangePart / SQRT3);
            // A part of 0 may be stored here though AddComponent skipped it: CoverageHalfWidth
            // passes over widths not above 0.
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
    // Independent components add in squares: 0.003 and 0.004 combine to 0.005.
    budget->combined = sqrt(sum);
    *rectangleCount = rectangles;
    *variance = normalVariance;
}

}  // namespace

double EvaluateBudget(PointBudget *budget) {
    double halfWidths[BUDGET_COMPONENT_LIMIT];
    int32_t rectangles = 0;
    double variance = 0.0;
    CollectTerms(budget, halfWidths, &rectangles, &variance);
    double width = CoverageHalfWidth(halfWidths, rectangles, sqrt(variance), COVERAGE_PROBABILITY);
    // The factor comes from the unrounded width, so the returned U divided by combined can be
    // slightly larger. An empty budget gets 0 instead of a division by zero.
    budget->coverageFactor = budget->combined > 0.0 ? width / budget->combined : 0.0;
    return RoundUpToTwoDigits(width);
}

double FormerBudgetHalfWidth(const PointBudget *budget) {
    // CollectTerms writes to its budget, so the const input is copied first. The copy is static
    // and shared between calls, which therefore must not overlap.
    static PointBudget terms;
    terms = *budget;
    double halfWidths[BUDGET_COMPONENT_LIMIT];
    int32_t rectangles = 0;
    double variance = 0.0;
    CollectTerms(&terms, halfWidths, &rectangles, &variance);
    return FormerCoverageHalfWidth(halfWidths, rectangles, sqrt(variance), COVERAGE_PROBABILITY);
}

double RoundUpToTwoDigits(double value) {
    // Zero, negative values, NaN and infinity have no two digits to scale to and would only run
    // the loops to their bounds.
    if (!(value > 0.0) || !isfinite(value))
        return value;
    // The power n that brings the value to two digits before the point.
    int64_t n = 0;
    while (n < 400 && ScaleByPowerOfTen(value, n) < 10.0)
        n++;
    // Only a value of 100 or more gets here with work left, at n = 0: 1234 ends at n = -2 as
    // 12.34, is raised to 13 and returns 1300.
    while (n > -400 && ScaleByPowerOfTen(value, n) >= 100.0)
        n--;
    double steps = ScaleByPowerOfTen(value, n);
    // A value already on two digits stays, whatever its last bit says.
    double nearest = floor(steps + 0.5);
    // Scaling may turn 0.013 into 13.000000000000002, which ceil alone would raise to 14; within a
    // relative 1e-9 the nearest integer is taken instead.
    double rounded = fabs(steps - nearest) < 1e-9 * steps ? nearest : ceil(steps);
    return ScaleByPowerOfTen(rounded, -n);
}

// A limit of 10 with a U of 2.5 gives 4, the least ratio at which simple acceptance may decide a
// point.
double TestUncertaintyRatio(double limit, double expanded) { return limit / expanded; }
