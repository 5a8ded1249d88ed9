#include "frontend/quit_program.h"

#include <stdio.h>
#include <stdlib.h>

#include "frontend/console_input.h"

void QuitProgram(void) {
    DiscardPendingInput();
    printf("\nExiting program.  Press the Enter key to quit.");
    char ignored = 0;
    ScanChar(&ignored);  // the end of input ends the wait as well
    exit(0);
}
