// Functions whose every digit the tool prints or records, computed with
// only correctly rounded operations (+, -, *, /, sqrt, floor and scaling
// by powers of two), so that every platform gives the same bits: libm's
// exp, log, pow and erf differ between them, and the Windows builds must
// print and record what Linux does.
#ifndef VANTREL_DEVICE_BASICS_EXACT_MATH_H
#define VANTREL_DEVICE_BASICS_EXACT_MATH_H

#include <stdint.h>

// x × 10^n.
double ScaleByPowerOfTen(double x, int64_t n);

// e^x, to within a few units in the last place; 0 below -745, infinity
// above 709.
double ExactExp(double x);

// The standard normal distribution's density and its cumulative
// distribution, the latter to about 1e-7 absolute.
double NormalDensity(double x);
double NormalCumulative(double x);

#endif
