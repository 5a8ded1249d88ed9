/*
 * Scans typed text under the one grammar for readings and gives its last digit's size, or 0 on
 * failure.
 */
#include "vantrel-device/verification/typed_reading.h"

const NumberGrammar TYPED_READING_GRAMMAR = {true, false, false, true};

double TypedResolution(const char *text, int32_t length) {
    double value = 0.0;
    double lastDigit = 0.0;
    if (length < 0 || ScanNumber(text, (size_t)length, &TYPED_READING_GRAMMAR, &value, &lastDigit) != NUMBER_SCAN_OK)
        return 0.0;
    return lastDigit;
}
