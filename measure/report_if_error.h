#ifndef MEASURE_REPORT_IF_ERROR_H
#define MEASURE_REPORT_IF_ERROR_H

#include <stdint.h>

// Returns 0 for a driver code of 0; otherwise prints the three-line report
// (code, the driver's text, the source line of the failing call) and
// returns -1, which every caller passes straight up.
int ReportIfError(int32_t code, int32_t line);

#endif
