#ifndef MEASURE_REPORT_IF_ERROR_H
#define MEASURE_REPORT_IF_ERROR_H

#include <stdint.h>

#include "driver/morvaneio.h"

// Returns 0 for a driver code of 0; otherwise prints the three-line report
// (code, the driver's text, the source line of the failing call) and
// returns -1, which every caller passes straight up.
int ReportIfError(int32_t code, int32_t line);

// How a failed driver call is told: the program prints its three lines with
// the source line, vantrel-device one line naming the operation. report is
// called only for a code other than 0.
struct DriverReporter {
    void (*report)(int32_t code, int32_t line, const char *operation);
};

// The program's own: ReportIfError's three lines.
extern const DriverReporter PROGRAM_REPORTER;

// Returns 0 for a driver code of 0; otherwise reports the call through
// reporter (its source line and what it was, e.g. "eGet REQ_CAL_READ") and
// returns -1.
int CheckDriverCall(const DriverReporter *reporter, int32_t code, int32_t line, const char *operation);

// The driver's text for code, always terminated.
void DriverErrorText(int32_t code, char text[ERROR_TEXT_SIZE]);

#endif
