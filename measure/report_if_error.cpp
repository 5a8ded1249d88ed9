#include "measure/report_if_error.h"

#include <stdio.h>

#include "driver/morvaneio.h"

int ReportIfError(int32_t code, int32_t line) {
    if (code == 0)
        return 0;
    char text[ERROR_TEXT_SIZE];
    text[0] = '\0';
    ErrorToString(code, text);
    text[ERROR_TEXT_SIZE - 1] = '\0';  // a driver that forgets the terminator must not run us off the end
    printf("Error number = %d\n", (int)code);
    printf("Error string = %s\n", text);
    printf("Source line number = %d\n", (int)line);
    return -1;
}
