/*
 * Estimates how fast a test point's error drifts and how long it takes to meet a limit. FitDrift
 * averages the usable samples' rates and takes its coverage factor from StudentT95; the rate and U
 * it leaves in DriftFit have the form that DriftReachesLimit takes as perYear and perYearU. No
 * state is kept between calls.
 */
#include "vantrel-device/reports/history_drift.h"

#include <math.h>

namespace {

// A NaN fails these comparisons too. An infinite u passes, but makes FitDrift's variance infinite,
// so the whole fit is refused.
bool Usable(const DriftSample *s) { return s->years > 0 && s->u > 0 && isfinite(s->change) && isfinite(s->years); }

// t(0.975, degrees) for 1 to 30 degrees of freedom.
const double STUDENT_T95[30] = {
    12.706204736174705, 4.3026527297494639, 3.1824463052837096, 2.7764451051977944, 2.5705818356363155,
    2.44691185114497,   2.3646242515927853, 2.3060041352041667, 2.2621571627982055, 2.2281388519862747,
    2.2009851600916399, 2.1788128296672289, 2.1603686564627925, 2.1447866879178038, 2.1314495455597757,
    2.1199052992212547, 2.1098155778333171, 2.1009220402410385, 2.0930240544083098, 2.0859634472658648,
    2.0796138447276804, 2.0738730679040262, 2.0686576104190487, 2.0638985616280258, 2.0595385527532977,
    2.0555294386428732, 2.0518305164802856, 2.0484071417952452, 2.0452296421327043, 2.0422724563012383,
};

// The normal distribution's 97.5 % point.
const double Z975 = 1.959963984540054;

// The projected error's distance from zero, widened by its U, t years on.
double Reach(double start, double startU, double perYear, double perYearU, double t) {
    // With start 1, startU 3, perYear 0.5, perYearU 2 and t 2, spread is 4 and the result |1 + 1|
    // + sqrt(9 + 16) = 7.
    double spread = perYearU * t;
    return fabs(start + perYear * t) + sqrt(startU * startU + spread * spread);
}

const double REACH_YEARS_LIMIT = 10000;

}  // namespace

double StudentT95(int32_t degrees) {
    if (degrees < 1)
        return 0;
    if (degrees <= 30)
        return STUDENT_T95[degrees - 1];
    double z = Z975;
    double z2 = z * z;
    double z3 = z2 * z, z5 = z3 * z2, z7 = z5 * z2, z9 = z7 * z2;
    double v = degrees;
    double g1 = (z3 + z) / 4;
    double g2 = (5 * z5 + 16 * z3 + 3 * z) / 96;
    double g3 = (3 * z7 + 19 * z5 + 17 * z3 - 15 * z) / 384;
    double g4 = (79 * z9 + 776 * z7 + 1482 * z5 - 1920 * z3 - 945 * z) / 92160;
    // Nested from the highest power of 1 / v down. At 31 degrees g1 / v adds about 0.077 and the
    // sum is about 2.0395, just below the table's last entry.
    return z + (g1 + (g2 + (g3 + g4 / v) / v) / v) / v;
}

int FitDrift(const DriftSample *samples, int32_t count, DriftFit *fit) {
    int32_t used = 0;
    double sum = 0;
    double variance = 0;  // of the rates' sum, from the records' U
    for (int32_t i = 0; i < count; i++) {
        const DriftSample *s = &samples[i];
        if (!Usable(s))
            continue;
        double rate = s->change / s->years;
        double u = s->u / s->years;
        sum += rate;
        variance += u * u;
        used++;
    }
    if (used == 0 || !isfinite(sum) || !isfinite(variance))
        return -1;
    double mean = sum / used;
    fit->count = used;
    fit->perYear = mean;
    fit->degrees = used - 1;
    fit->fromScatter = false;
    fit->k = 2;
    // Two samples whose u / years are 3 and 4 give 2 * sqrt(25) / 2 = 5.
    fit->expanded = 2 * sqrt(variance) / used;
    if (used >= 2) {
        double squares = 0;
        for (int32_t i = 0; i < count; i++) {
            const DriftSample *s = &samples[i];
            if (!Usable(s))
                continue;
            double r = s->change / s->years - mean;
            squares += r * r;
        }
        double t = StudentT95(used - 1);
        // Rates 1 and 3 have mean 2 and squares 2, so the scatter is 12.706 * sqrt(2) / sqrt(2) =
        // 12.706.
        double scatter = t * sqrt(squares / (used - 1)) / sqrt((double)used);
        if (scatter > fit->expanded) {
            fit->expanded = scatter;
            fit->k = t;
            fit->fromScatter = true;
        }
    }
    // On this -1 the fit has already been written; on the earlier one it is untouched.
    return isfinite(fit->expanded) && isfinite(fit->perYear) ? 0 : -1;
}

int32_t DriftReachesLimit(double start, double startU, double limit, double perYear, double perYearU, double *years) {
    if (Reach(start, startU, perYear, perYearU, 0) >= limit)
        return DRIFT_ALREADY;
    // Without this the widened error would stay constant and the search would end at the year cap
    // as DRIFT_REACHES.
    if (perYear == 0 && perYearU == 0)
        return DRIFT_NEVER;
    // The widened error is convex in t: once it meets the limit it stays
    // there, so halving an interval that holds the first meeting finds it.
    double high = 1.0 / 64;
    while (high < REACH_YEARS_LIMIT && Reach(start, startU, perYear, perYearU, high) < limit)
        high *= 2;
    // Doubling from 1/64 steps from 8192 to 16384, past the cap, so the cap itself is tested. A
    // limit not met by then still returns DRIFT_REACHES, with 10000 years.
    if (high >= REACH_YEARS_LIMIT) {
        high = REACH_YEARS_LIMIT;
        if (Reach(start, startU, perYear, perYearU, high) < limit) {
            *years = high;
            return DRIFT_REACHES;
        }
    }
    // The error is below the limit at low and meets it at high throughout, so high is the answer.
    double low = 0;
    for (int32_t i = 0; i < 80; i++) {
        double middle = (low + high) / 2;
        if (Reach(start, startU, perYear, perYearU, middle) >= limit)
            high = middle;
        else
            low = middle;
    }
    *years = high;
    return DRIFT_REACHES;
}
