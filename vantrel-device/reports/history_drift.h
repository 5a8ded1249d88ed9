#ifndef VANTREL_DEVICE_REPORTS_HISTORY_DRIFT_H
#define VANTREL_DEVICE_REPORTS_HISTORY_DRIFT_H

#include <stdint.h>

// A test point's drift from its history: each as-found error against the
// as-left error of the same test value at the calibration before it, over
// the time between them. Only +, -, *, / and sqrt reach a figure here, so
// that every build states the same digits.

struct DriftSample {
    double years;   // from the as left to the as found
    double change;  // as-found error - as-left error
    double u;       // the standard uncertainty of change: both records' U over its k, in quadrature
};

struct DriftFit {
    int32_t count;     // the intervals used
    double perYear;    // the mean of their rates, change / years
    double expanded;   // its expanded uncertainty U
    double k;          // U's coverage factor
    int32_t degrees;   // of the rates' scatter: count - 1
    bool fromScatter;  // U is Student's t times the scatter; else twice the records' own
};

// The mean of the intervals' rates. Its U is the larger of two:
// t(95 %, n - 1) times the rates' standard deviation over sqrt(n), which
// holds the scatter between intervals (a rate that varies from one to the
// next as well as the measurements' own), and twice the mean's standard
// uncertainty from the records' U alone (k = 2), which keeps U from
// vanishing when a few rates happen to agree. One interval shows no
// scatter: its U is the records' alone, with 0 degrees. -1 without a
// usable sample.
int FitDrift(const DriftSample *samples, int32_t count, DriftFit *fit);

// Student's t for a two-sided 95 % interval at degrees (1 or more) of
// freedom: a table to 30, the Cornish-Fisher expansion in 1 / degrees
// beyond (within 3e-8 of the true value).
double StudentT95(int32_t degrees);

enum DriftReach { DRIFT_NEVER, DRIFT_ALREADY, DRIFT_REACHES };

// When an error of start, with its expanded uncertainty startU, drifting
// at perYear with U perYearU, may reach +-limit: the first years after the
// start at which |start + perYear t| + sqrt(startU^2 + (perYearU t)^2)
// meets limit, DRIFT_REACHES (*years at most 10000); DRIFT_ALREADY when
// it does at the start; DRIFT_NEVER with neither drift nor U.
int32_t DriftReachesLimit(double start, double startU, double limit, double perYear, double perYearU, double *years);

#endif
