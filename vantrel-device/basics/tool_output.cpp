/*
 * Tells whether standard output has lost text, and reports that at most once per run: the first
 * report sets a flag that makes later calls return silently.
 */
#include "vantrel-device/basics/tool_output.h"

#include <stdio.h>

#include "vantrel-device/basics/problem.h"

namespace {

bool reported = false;

}  // namespace

bool OutputIsLost(void) { return fflush(stdout) != 0 || ferror(stdout) != 0; }

bool LostOutputReported(void) { return reported; }

void ReportLostOutput(const char *consequence) {
    if (reported)
        return;
    reported = true;
    if (consequence != nullptr)
        SayProblem("its output cannot be written: %s", consequence);
    else
        SayProblem("its output cannot be written");
}
