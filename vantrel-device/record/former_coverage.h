// The 95 % half-width as verify computed it before it convolved every
// rectangle (records of formats 2 and 3 written then hold it): the two
// widest rectangles exactly, the others folded into the normal by their
// variance. The same as the whole convolution's with two rectangles or
// fewer; with three or more it can be a little narrower (three equal
// rectangles: k = 1.9326 against 1.9373). Kept only so that the reader takes
// the records written then.
#ifndef VANTREL_DEVICE_RECORD_FORMER_COVERAGE_H
#define VANTREL_DEVICE_RECORD_FORMER_COVERAGE_H

#include <stdint.h>

double FormerCoverageHalfWidth(const double *halfWidths, int32_t count, double normal, double probability);

#endif
