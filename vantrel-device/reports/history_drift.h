#ifndef VANTREL_DEVICE_REPORTS_HISTORY_DRIFT_H
#define VANTREL_DEVICE_REPORTS_HISTORY_DRIFT_H

#include <stdint.h>

// A device's drift from its history: each as-found error against the
// as-left error of the calibration before it, over the time between them.

struct DriftSample {
    double years;   // from the as left to the as found
    double change;  // as-found error - as-left error
    double u;       // the standard uncertainty of change: both U / 2 in quadrature
};

struct DriftFit {
    int32_t count;
    double perYear;      // the drift, change per year
    double uncertainty;  // its standard uncertainty
    bool scatter;        // the samples' scatter, larger than their uncertainties say, widened it
};

// The weighted least-squares line through the origin: each calibration
// starts the drift afresh, weighted by 1 / u^2. Its uncertainty is that of
// the samples' uncertainties; with two samples or more, widened by the
// Birge ratio sqrt(chi^2 / (n - 1)) when the samples scatter more than
// their uncertainties allow. Returns -1 without a usable sample.
int FitDrift(const DriftSample *samples, int32_t count, DriftFit *fit);

enum DriftReach { DRIFT_NEVER, DRIFT_ALREADY, DRIFT_REACHES };

// When an error of start (|start| within limit) drifting at perYear
// reaches +-limit: DRIFT_REACHES with *years after the start, DRIFT_NEVER
// for no drift, DRIFT_ALREADY when |start| is at the limit or beyond.
int32_t DriftReachesLimit(double start, double limit, double perYear, double *years);

#endif
