// A point's uncertainty from its budget's inputs: every component, u_c,
// and U, the half-width of the interval that holds the error with a
// probability of 95 %. verify computes it, and the reader computes it again
// from the record to refuse a U that does not follow.
#ifndef VANTREL_DEVICE_RECORD_BUDGET_H
#define VANTREL_DEVICE_RECORD_BUDGET_H

#include <stdint.h>

#include "vantrel-device/record/record_model.h"

// The coverage probability every U is stated for.
const double COVERAGE_PROBABILITY = 0.95;

// Fills budget's components, combined and coverageFactor from its inputs
// (samples, spread, count, typed, the reference's readings, reference) and
// returns U, rounded up to two significant digits. The components, each
// independent:
//   samples        normal, s/√N (Type A);
//   device count   rectangular, ±count/2, only while s < count/2: noisier
//                  samples dither the count, and s already holds it;
//   typed digit    rectangular, ±typed/2;
//   its readings   a reference read over SCPI: normal, s/√n of the
//                  standard's n readings (Type A), and its resolution,
//                  rectangular ±resolution/2, in the typed digit's place;
//   the standard   a specification: its part of the reading and its part of
//                  the range, two rectangular limits of two causes (gain
//                  and zero); an expanded uncertainty: normal, U/k;
//   an input       normal, its U/k (DAC1, read through the verified 0 V to
//                  +5 V range).
// U is not 2 u_c: it is the 95 % half-width of the components' own
// distribution (their whole convolution, coverage_interval.h), which is
// 1.96 u_c when the normal components dominate and 1.65 u_c when one
// rectangle does, so that U covers the error as often as it says wherever
// the meter's specification dominates (GUM G.6.5; JCGM 101).
// coverageFactor = that half-width / u_c.
double EvaluateBudget(PointBudget *budget);

// The 95 % half-width, not rounded, that verify gave the same inputs before
// it convolved every rectangle (former_coverage.h): what a record written
// then holds; the same as EvaluateBudget's with two rectangles or fewer.
double FormerBudgetHalfWidth(const PointBudget *budget);

// Rounded up to two significant digits; 0 and what is not finite as they are.
double RoundUpToTwoDigits(double value);

// TL / U.
double TestUncertaintyRatio(double limit, double expanded);

#endif
