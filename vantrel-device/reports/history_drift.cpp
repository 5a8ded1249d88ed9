#include "vantrel-device/reports/history_drift.h"

#include <math.h>

int FitDrift(const DriftSample *samples, int32_t count, DriftFit *fit) {
    double sumWxx = 0;
    double sumWxy = 0;
    int32_t used = 0;
    for (int32_t i = 0; i < count; i++) {
        const DriftSample *s = &samples[i];
        if (!(s->years > 0) || !(s->u > 0) || !isfinite(s->change))
            continue;
        double w = 1 / (s->u * s->u);
        sumWxx += w * s->years * s->years;
        sumWxy += w * s->years * s->change;
        used++;
    }
    if (used == 0 || !(sumWxx > 0) || !isfinite(sumWxx) || !isfinite(sumWxy))
        return -1;
    fit->count = used;
    fit->perYear = sumWxy / sumWxx;
    fit->uncertainty = 1 / sqrt(sumWxx);
    fit->scatter = false;
    if (used >= 2) {
        double chi2 = 0;
        for (int32_t i = 0; i < count; i++) {
            const DriftSample *s = &samples[i];
            if (!(s->years > 0) || !(s->u > 0) || !isfinite(s->change))
                continue;
            double r = (s->change - fit->perYear * s->years) / s->u;
            chi2 += r * r;
        }
        double birge = sqrt(chi2 / (used - 1));
        if (birge > 1) {
            fit->uncertainty *= birge;
            fit->scatter = true;
        }
    }
    return 0;
}

int32_t DriftReachesLimit(double start, double limit, double perYear, double *years) {
    if (fabs(start) >= limit)
        return DRIFT_ALREADY;
    if (perYear == 0 || !isfinite(perYear))
        return DRIFT_NEVER;
    double target = perYear > 0 ? limit : -limit;
    *years = (target - start) / perYear;
    return DRIFT_REACHES;
}
