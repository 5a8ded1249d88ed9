#include "vantrel-device/verification/meter_default.h"

#include <math.h>
#include <stdio.h>

#include "vantrel-device/basics/number_text.h"
#include "vantrel-device/basics/problem.h"
#include "vantrel-device/record/record_text.h"
#include "vantrel-device/record/standard_terms.h"

namespace {

// Digits are powers of ten, held as doubles: a hair's room for their rounding.
bool AtMost(double digit, double limit) { return digit <= limit * (1.0 + 1e-9); }

void PrintDigits(const Measurements *measured, const MeterDigits *digits, const char *than) {
    const ReferenceReading *reading = &measured->meter[digits->at];
    int32_t decimals = SignificantDecimals(digits->coarsest, 1);
    printf("\nThe meter's readings show a last digit of %.*f V (%.*f V where DAC0 was set to %.6f V), coarser than %s",
           (int)decimals, digits->coarsest, (int)decimals, reading->value, measured->outputVolts[0][digits->at], than);
}

}  // namespace

int32_t ChooseMeterDefault(const Measurements *measured, MeterDigits *digits) {
    digits->coarsest = 0.0;
    digits->at = 0;
    digits->highest = 0.0;
    for (int32_t i = 0; i < VERIFY_VOLT_COUNT; i++) {
        const ReferenceReading *reading = &measured->meter[i];
        // A reading from an instrument has the resolution it was set to, not
        // a display's digits: its own check judges it where it is read.
        if (reading->count == 0 && reading->resolution > digits->coarsest) {
            digits->coarsest = reading->resolution;
            digits->at = i;
        }
        digits->highest = fmax(digits->highest, fabs(reading->value));
    }
    if (AtMost(digits->coarsest, SIX_AND_A_HALF_DIGIT))
        return METER_DEFAULT_SIX_AND_A_HALF;
    if (AtMost(digits->coarsest, FIVE_AND_A_HALF_DIGIT) && digits->highest >= DIGITS_TELL_FROM_VOLTS)
        return METER_DEFAULT_FIVE_AND_A_HALF;
    return METER_DEFAULT_NONE;
}

int TakeMeterDefault(const Measurements *measured, VerificationRecord *record) {
    if (record->meter.named)
        return 0;  // a standards file names it
    MeterDigits digits;
    int32_t chosen = ChooseMeterDefault(measured, &digits);
    if (chosen == METER_DEFAULT_SIX_AND_A_HALF)
        return 0;
    if (chosen == METER_DEFAULT_FIVE_AND_A_HALF) {
        DefaultFiveAndAHalfDigitMeter(&record->meter);
        char accuracy[STANDARD_RANGE_LIMIT * 200];
        FormatStandardAccuracy(&record->meter, false, "+/-", "degrees C", accuracy, sizeof accuracy);
        PrintDigits(measured, &digits, "a 6 1/2-digit meter shows on its 10 V range (0.00001 V)");
        // The conditions' line, next, starts on a line of its own.
        printf(": the reference meter is taken as a typical 5 1/2-digit bench meter on its 10 V DC range, one year: %s",
               accuracy);
        return 0;
    }
    PrintDigits(measured, &digits,
                AtMost(digits.coarsest, FIVE_AND_A_HALF_DIGIT)
                    ? "a 6 1/2-digit meter shows, and no reading reaches 2 V, where a 5 1/2-digit meter shows it and a "
                      "4 1/2-digit one 0.001 V"
                    : "a 5 1/2-digit meter shows on its 10 V range (0.0001 V)");
    printf(": no stated default fits that meter, so no uncertainty can be stated and nothing is decided\n");
    return SayProblem("name the meter and its accuracy in a standards file (--standards FILE) and verify again; "
                      "nothing recorded");
}
