#include "vantrel-device/store/interval_analysis.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "vantrel-device/basics/exact_math.h"
#include "vantrel-device/reports/history_reliability.h"

namespace {

const double DAYS_PER_MONTH = 30.4375;
enum { GROUP_FEWEST = 5, SEARCH_STEPS = 200 };

// e^u - 1 without the loss of 1 - e^-u near 0.
double ExpMinusOne(double u) {
    if (fabs(u) < 1e-5)
        return u * (1 + u * (0.5 + u / 6));
    return ExactExp(u) - 1;
}

// ln(1 - e^-u), u > 0.
double LogOneMinusExp(double u) { return NaturalLog(ExpMinusOne(u)) - u; }

// d/dlambda of the log-likelihood: it falls as lambda grows.
double Score(const IntervalGroup *g, int32_t count, double lambda) {
    double score = 0;
    for (int32_t i = 0; i < count; i++) {
        double out = g[i].results - g[i].inTolerance;
        score += -g[i].inTolerance * g[i].days;
        if (out > 0)
            score += out * g[i].days / ExpMinusOne(lambda * g[i].days);
    }
    return score;
}

// The lambda between low and high where f(lambda) changes sign, halving on
// the logarithm of lambda; f(low) and f(high) of opposite signs.
template <typename F>
double Halve(double low, double high, F f) {
    double fLow = f(low);
    for (int i = 0; i < SEARCH_STEPS; i++) {
        double middle = sqrt(low * high);
        double fMiddle = f(middle);
        if ((fMiddle > 0) == (fLow > 0)) {
            low = middle;
            fLow = fMiddle;
        } else {
            high = middle;
        }
    }
    return sqrt(low * high);
}

// z with Phi(z) = p, for p in (0.5, 1).
double NormalQuantile(double p) {
    double low = 0, high = 40;
    for (int i = 0; i < SEARCH_STEPS; i++) {
        double middle = (low + high) / 2;
        if (NormalCumulative(middle) < p)
            low = middle;
        else
            high = middle;
    }
    return (low + high) / 2;
}

double CubeRoot(double x) { return x > 0 ? ExactExp(NaturalLog(x) / 3) : 0; }

void Insufficient(S2Fit *fit, const char *why) {
    fit->stated = false;
    snprintf(fit->why, sizeof fit->why, "%s", why);
}

}  // namespace

double S2LogLikelihood(const IntervalGroup *g, int32_t count, double lambda) {
    double sum = 0;
    for (int32_t i = 0; i < count; i++) {
        double u = lambda * g[i].days;
        sum += -g[i].inTolerance * u;
        if (g[i].results > g[i].inTolerance)
            sum += (g[i].results - g[i].inTolerance) * LogOneMinusExp(u);
    }
    return sum;
}

double ChiSquareBeyond(double x, int32_t degrees) {
    if (x <= 0)
        return 1;
    double k = degrees;
    double z = (CubeRoot(x / k) - (1 - 2 / (9 * k))) / sqrt(2 / (9 * k));
    return 1 - NormalCumulative(z);
}

void FitS2(const IntervalGroup *groups, int32_t count, double target, double level, S2Fit *fit) {
    memset(fit, 0, sizeof *fit);
    int32_t in = 0;
    double shortest = 0, longest = 0;
    for (int32_t i = 0; i < count; i++) {
        fit->results += groups[i].results;
        in += groups[i].inTolerance;
        if (groups[i].results > 0) {
            fit->groups++;
            shortest = shortest == 0 || groups[i].days < shortest ? groups[i].days : shortest;
            longest = groups[i].days > longest ? groups[i].days : longest;
        }
    }
    char why[160];
    if (fit->results < S2_FEWEST_RESULTS || fit->groups < S2_FEWEST_GROUPS) {
        snprintf(why, sizeof why, "%d result%s in %d group%s of interval length; S2 needs %d or more in %d or more",
                 (int)fit->results, fit->results == 1 ? "" : "s", (int)fit->groups, fit->groups == 1 ? "" : "s",
                 (int)S2_FEWEST_RESULTS, (int)S2_FEWEST_GROUPS);
        return Insufficient(fit, why);
    }
    if (in == fit->results)
        return Insufficient(fit, "no result out of tolerance: these intervals set no bound");
    if (in == 0)
        return Insufficient(fit, "no result in tolerance: every interval was too long");
    // The score is positive near 0 and negative far beyond 1/shortest.
    double low = 1e-9 / longest, high = 1e3 / shortest;
    fit->lambda = Halve(low, high, [&](double l) { return Score(groups, count, l); });
    double best = S2LogLikelihood(groups, count, fit->lambda);
    double z = NormalQuantile((1 + level) / 2);
    double drop = z * z / 2;
    auto below = [&](double l) { return S2LogLikelihood(groups, count, l) - (best - drop); };
    fit->lambdaLow = Halve(low, fit->lambda, below);
    fit->lambdaHigh = Halve(fit->lambda, high, below);
    double lnTarget = -NaturalLog(target);
    fit->interval = lnTarget / fit->lambda;
    fit->intervalLow = lnTarget / fit->lambdaHigh;
    fit->intervalHigh = lnTarget / fit->lambdaLow;
    // The deviance against each group's own rate: 0 ln 0 is 0.
    for (int32_t i = 0; i < count; i++) {
        const IntervalGroup *g = &groups[i];
        if (g->results == 0)
            continue;
        double r = ExactExp(-fit->lambda * g->days);
        double n = g->results, x = g->inTolerance, out = n - x;
        if (x > 0)
            fit->deviance += 2 * x * NaturalLog(x / (n * r));
        if (out > 0)
            fit->deviance += 2 * out * NaturalLog(out / (n * (1 - r)));
    }
    fit->degrees = fit->groups - 1;
    fit->fitChance = ChiSquareBeyond(fit->deviance, fit->degrees);
    fit->stated = fit->fitChance >= S2_POOR_FIT;
    if (!fit->stated)
        snprintf(fit->why, sizeof fit->why,
                 "the exponential model fits poorly (deviance %.1f on %d degrees of freedom, chance %.3f)",
                 fit->deviance, (int)fit->degrees, fit->fitChance);
}

int32_t GroupIntervals(ModelInterval *intervals, int32_t count, IntervalGroup *groups) {
    // Insertion sort by length: a model's intervals are some thousands.
    for (int32_t i = 1; i < count; i++) {
        ModelInterval v = intervals[i];
        int32_t j = i;
        while (j > 0 && intervals[j - 1].days > v.days) {
            intervals[j] = intervals[j - 1];
            j--;
        }
        intervals[j] = v;
    }
    int32_t n = 0;
    double sums[S2_GROUP_LIMIT];
    for (int32_t i = 0; i < count; i++) {
        int64_t month = (int64_t)floor(intervals[i].days / DAYS_PER_MONTH + 0.5);
        bool same = n > 0 && (int64_t)floor(groups[n - 1].days / DAYS_PER_MONTH + 0.5) == month;
        // A group's days hold its first interval's until the sums are done.
        if (!same && n < S2_GROUP_LIMIT) {
            groups[n] = IntervalGroup{intervals[i].days, 0, 0};
            sums[n] = 0;
            n++;
        }
        groups[n - 1].results++;
        groups[n - 1].inTolerance += intervals[i].inTolerance;
        sums[n - 1] += intervals[i].days;
    }
    // Small groups into the next; the last, if small, into the one before.
    int32_t m = 0;
    for (int32_t i = 0; i < n; i++) {
        if (m > 0 && groups[m - 1].results < GROUP_FEWEST) {
            groups[m - 1].results += groups[i].results;
            groups[m - 1].inTolerance += groups[i].inTolerance;
            sums[m - 1] += sums[i];
        } else {
            groups[m] = groups[i];
            sums[m] = sums[i];
            m++;
        }
    }
    if (m > 1 && groups[m - 1].results < GROUP_FEWEST) {
        groups[m - 2].results += groups[m - 1].results;
        groups[m - 2].inTolerance += groups[m - 1].inTolerance;
        sums[m - 2] += sums[m - 1];
        m--;
    }
    for (int32_t i = 0; i < m; i++)
        groups[i].days = sums[i] / groups[i].results;
    return m;
}
