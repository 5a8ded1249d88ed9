/*
 * Formats one row of an error table from figures the caller has already computed.
 */
#include "calibration/error_line.h"

#include <stdio.h>

void PrintErrorLine(double nominalVolts, double errorVolts, double errorPercent) {
    printf(" %lf V : %.10lf V error, %.10lf %% error\n", nominalVolts, errorVolts, errorPercent);
}
