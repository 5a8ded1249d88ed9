#include "frontend/quit_program.h"

#include <stdio.h>
#include <stdlib.h>

#include "frontend/console_input.h"

void QuitProgram(void) {
    DiscardPendingInput();
    printf("\nExiting program.  Press the Enter key to quit.");
    char ignored = 0;
    ScanChar(&ignored);  // the end of input ends the wait as well
    // The rest of that line, such as the "\n" of a console's "\r\n", is part
    // of this answer and must not be left for whatever reads next.
    DiscardPendingInput();
    exit(0);
}
