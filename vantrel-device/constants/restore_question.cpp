#include "vantrel-device/constants/restore_question.h"

#include <stdio.h>

#include "frontend/console_input.h"

bool AskToWrite(int32_t beyondCalibration) {
    for (;;) {
        if (beyondCalibration == 0)
            printf("Write these constants into the device? (y or n) : ");
        else
            printf("Write these constants into the device, although %d %s beyond any calibration? (y or n) : ",
                   (int)beyondCalibration, beyondCalibration == 1 ? "is" : "are");
        DiscardPendingInput();
        char answer = 0;
        int read = ScanChar(&answer);
        if (read == CONSOLE_READ_ENDED) {
            printf("\n");
            return false;
        }
        if (read == CONSOLE_READ_OK && (answer == 'y' || answer == 'n')) {
            // The rest of the answer's line, such as the "\n" of "\r\n", is
            // part of it and must not be left for whatever reads next.
            DiscardPendingInput();
            return answer == 'y';
        }
        printf("Invalid answer.\n");
    }
}
