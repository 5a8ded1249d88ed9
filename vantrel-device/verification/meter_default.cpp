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

// Leaves its line open: the caller must end the sentence, with SayTaken or a printf of its own.
void PrintDigits(const Measurements *measured, const MeterDigits *digits, const char *than) {
    const ReferenceReading *reading = &measured->meter[digits->at];
    int32_t decimals = SignificantDecimals(digits->coarsest, 1);
    printf("\nThe meter's readings show a last digit of %.*f V (%.*f V where DAC0 was set to %.6f V), %s",
           (int)decimals, digits->coarsest, (int)decimals, reading->value, measured->outputVolts[0][digits->at], than);
}

// A default's figures as the console states them.
void FormatDefault(void (*fill)(RecordStandard *), char accuracy[STANDARD_RANGE_LIMIT * 200]) {
    // One static record serves both defaults in turn, so fill must set every field the text shows,
    // or the previous default's would remain.
    static RecordStandard meter;
    fill(&meter);
    FormatStandardAccuracy(&meter, false, "+/-", "degrees C", accuracy, STANDARD_RANGE_LIMIT * 200);
}

// "The reference meter is taken as ..." after the readings.
void SayTaken(const char *meter, void (*fill)(RecordStandard *)) {
    char accuracy[STANDARD_RANGE_LIMIT * 200];
    FormatDefault(fill, accuracy);
    // The conditions' line, next, starts on a line of its own.
    printf(": the reference meter is taken as a typical %s bench meter on its 10 V DC range, one year: %s", meter,
           accuracy);
}

}  // namespace

// With 0.0001 V as the coarsest typed digit, a highest reading of 5 V gives the 5 1/2-digit
// default, while 1.5 V gives none.
int32_t ChooseMeterDefault(const Measurements *measured, MeterDigits *digits) {
    // Stays zero when no reading was typed, which then passes the first test below as 6 1/2
    // digits.
    digits->coarsest = 0.0;
    digits->at = 0;
    digits->highest = 0.0;
    for (int32_t i = 0; i < VERIFY_VOLT_COUNT; i++) {
        const ReferenceReading *reading = &measured->meter[i];
        // A reading from an instrument has the resolution it was set to, not
        // a display's digits: its own check judges it where it is read.
        if (reading->count == 0 && reading->resolution > digits->coarsest) {
            // Only a strictly coarser digit replaces it, so the first of equals is the reading
            // quoted to the user.
            digits->coarsest = reading->resolution;
            digits->at = i;
        }
        // Instrument readings count here too, and negative ones by their size.
        digits->highest = fmax(digits->highest, fabs(reading->value));
    }
    if (AtMost(digits->coarsest, SIX_AND_A_HALF_DIGIT))
        return METER_DEFAULT_SIX_AND_A_HALF;
    if (AtMost(digits->coarsest, FIVE_AND_A_HALF_DIGIT) && digits->highest >= DIGITS_TELL_FROM_VOLTS)
        return METER_DEFAULT_FIVE_AND_A_HALF;
    return METER_DEFAULT_NONE;
}

void PrintMeterDefaultRule(void) {
    char six[STANDARD_RANGE_LIMIT * 200], five[STANDARD_RANGE_LIMIT * 200];
    FormatDefault(DefaultMeter, six);
    FormatDefault(DefaultFiveAndAHalfDigitMeter, five);
    printf("Reference meter not named: taken by the last digit its typed readings show, as a typical bench meter on "
           "its 10 V DC range, one year:\n");
    printf("  %.5f V or finer: a 6 1/2-digit meter, %s\n", SIX_AND_A_HALF_DIGIT, six);
    printf("  %.4f V, with a reading of %g V or more: a 5 1/2-digit meter, %s\n", FIVE_AND_A_HALF_DIGIT,
           DIGITS_TELL_FROM_VOLTS, five);
    printf("  coarser, or %.4f V with no reading of %g V: none fits, so no uncertainty can be stated and nothing is "
           "decided\n",
           FIVE_AND_A_HALF_DIGIT, DIGITS_TELL_FROM_VOLTS);
}

// Nonzero stops the run before anything is judged or recorded.
int TakeMeterDefault(const Measurements *measured, VerificationRecord *record) {
    if (record->meter.named)
        return 0;  // a standards file names it
    MeterDigits digits;
    int32_t chosen = ChooseMeterDefault(measured, &digits);
    if (chosen == METER_DEFAULT_SIX_AND_A_HALF) {
        // Read over SCPI, none is typed: the header named the meter.
        if (digits.coarsest > 0.0) {
            PrintDigits(measured, &digits, "no coarser than a 6 1/2-digit meter shows on its 10 V range (0.00001 V)");
            SayTaken("6 1/2-digit", DefaultMeter);
        }
        // The record's meter is left as it was; only the 5 1/2-digit case overwrites it.
        return 0;
    }
    if (chosen == METER_DEFAULT_FIVE_AND_A_HALF) {
        DefaultFiveAndAHalfDigitMeter(&record->meter);
        PrintDigits(measured, &digits, "coarser than a 6 1/2-digit meter shows on its 10 V range (0.00001 V)");
        SayTaken("5 1/2-digit", DefaultFiveAndAHalfDigitMeter);
        return 0;
    }
    // A digit within the 5 1/2-digit limit gets here only because the readings were too low. The
    // volts in these messages are literal text, so they must follow any change to the limits.
    PrintDigits(measured, &digits,
                AtMost(digits.coarsest, FIVE_AND_A_HALF_DIGIT)
                    ? "coarser than a 6 1/2-digit meter shows, and no reading reaches 2 V, where a 5 1/2-digit meter "
                      "shows it and a 4 1/2-digit one 0.001 V"
                    : "coarser than a 5 1/2-digit meter shows on its 10 V range (0.0001 V)");
    printf(": no stated default fits that meter, so no uncertainty can be stated and nothing is decided\n");
    return SayProblem("name the meter and its accuracy in a standards file (--standards FILE) and verify again; "
                      "nothing recorded");
}
