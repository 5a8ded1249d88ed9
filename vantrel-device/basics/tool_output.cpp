#include "vantrel-device/basics/tool_output.h"

#include <stdio.h>

namespace {

bool reported = false;

}  // namespace

bool OutputIsLost(void) { return fflush(stdout) != 0 || ferror(stdout) != 0; }

void ReportLostOutput(const char *consequence) {
    if (reported)
        return;
    reported = true;
    if (consequence != nullptr)
        fprintf(stderr, "vantrel-device: its output cannot be written: %s\n", consequence);
    else
        fprintf(stderr, "vantrel-device: its output cannot be written\n");
}
