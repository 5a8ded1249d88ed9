/*
 * Turns nonzero driver codes into a report and a -1. CheckDriverCall leaves the wording to the
 * reporter it is given, and PROGRAM_REPORTER leads back to ReportIfError, which prints the report
 * itself.
 */
#include "measure/report_if_error.h"

#include <stdio.h>

namespace {

// Drops the operation name, which the three lines do not show, and the -1, which CheckDriverCall
// returns on its own.
void ReportProgramFailure(int32_t code, int32_t line, const char *) { ReportIfError(code, line); }

}  // namespace

const DriverReporter PROGRAM_REPORTER = {ReportProgramFailure};

void DriverErrorText(int32_t code, char text[ERROR_TEXT_SIZE]) {
    // Starts empty, so that a driver that writes nothing still leaves a valid string.
    text[0] = '\0';
    ErrorToString(code, text);
    text[ERROR_TEXT_SIZE - 1] = '\0';  // a driver that forgets the terminator must not run us off the end
}

int ReportIfError(int32_t code, int32_t line) {
    if (code == 0)
        return 0;
    char text[ERROR_TEXT_SIZE];
    DriverErrorText(code, text);
    printf("Error number = %d\n", (int)code);
    printf("Error string = %s\n", text);
    printf("Source line number = %d\n", (int)line);
    return -1;
}

int CheckDriverCall(const DriverReporter *reporter, int32_t code, int32_t line, const char *operation) {
    if (code == 0)
        return 0;
    reporter->report(code, line, operation);
    return -1;
}
