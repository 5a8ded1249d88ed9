#include "vantrel-device/verification/verify_output.h"

#include <math.h>
#include <stdio.h>

#include "calibration/cal_option.h"

namespace {

const double MILLI = 1000.0;
const double PERCENT = 100.0;

bool IsTemperature(const VerifyQuantity *quantity) { return quantity->option == CAL_OPTION_TEMPERATURE; }

void PrintLimit(const VerifyQuantity *quantity) {
    const AccuracyEntry *accuracy = quantity->accuracy;
    if (IsTemperature(quantity))
        printf("limit +/-%g degrees C", accuracy->fixed);
    else
        printf("limit +/-(%g %% of reading + %g mV)", accuracy->fraction * PERCENT, accuracy->fixed * MILLI);
}

// One column: a number in a fixed width and number of decimals, with a
// sign when asked; one that prints as zero has none; "-" for one that is
// not a number, as a reading that cannot be referred gives.
void PrintColumn(double value, int width, int decimals, bool sign) {
    if (!isfinite(value)) {
        printf("  %*s", width, "-");
        return;
    }
    // Below half the last digit shown: 0, whatever its sign.
    double half = 0.5;
    for (int i = 0; i < decimals; i++)
        half /= 10.0;
    if (fabs(value) < half)
        value = 0.0;
    printf(sign && value != 0.0 ? "  %+*.*f" : "  %*.*f", width, decimals, value);
}

void PrintPointLine(const VerifyQuantity *quantity, const VerifyPoint *point) {
    bool celsius = IsTemperature(quantity);
    double scale = celsius ? 1.0 : MILLI;
    if (point->zeroReference)
        printf("  %8s", "zero ref");
    else
        PrintColumn(point->nominal, 8, celsius ? 2 : 3, false);
    PrintColumn(point->reference, 11, celsius ? 2 : 6, false);
    PrintColumn(point->device, 11, celsius ? 4 : 7, false);
    PrintColumn(point->error * scale, 9, celsius ? 4 : 5, true);
    PrintColumn(point->uncertainty * scale, 7, celsius ? 4 : 5, false);
    PrintColumn(point->limit * scale, 8, celsius ? 4 : 5, false);
    PrintColumn(point->tur, 7, 1, false);
    printf("  %s%s\n", VerdictName(point->verdict), point->decidable ? "" : " (TUR below 1: cannot decide)");
}

bool AllReferred(const VerifyQuantity *quantity) {
    for (int32_t p = 0; p < quantity->pointCount; p++) {
        if (!isfinite(quantity->points[p].reference))
            return false;
    }
    return true;
}

}  // namespace

const char *VerifyKindName(VerifyKind kind) {
    switch (kind) {
    case VERIFY_AS_FOUND:
        return "as found";
    case VERIFY_AS_LEFT:
        return "as left";
    case VERIFY_PLAIN:
        break;
    }
    return "verification";
}

const char *QuantityName(const VerifyQuantity *quantity) { return CalOptionName(quantity->option); }

const char *QuantityUnit(const VerifyQuantity *quantity) { return IsTemperature(quantity) ? "degrees C" : "V"; }

const char *QuantityTraceability(const VerifyQuantity *quantity) {
    if (quantity->option == CAL_OPTION_DAC1)
        return "AIN1 on the 0V to +5V range, itself verified against the reference meter";
    if (IsTemperature(quantity))
        return "the thermometer";
    return "the reference meter";
}

const char *QuantityExclusion(const VerifyQuantity *quantity) {
    if (!quantity->negativeHalfExcluded)
        return nullptr;
    if (quantity->option == CAL_OPTION_PM_5V_APEX)
        return "-5V to +5V (Vantrel Apex): the negative half, -5 V to 0 V, is not verified: DAC0 gives no "
               "negative voltage";
    return "-5V to +5V: the negative half, -5 V to 0 V, is not verified: DAC0 gives no negative voltage";
}

void PrintQuantity(const VerifyQuantity *quantity) {
    printf("\n%s (option %d", QuantityName(quantity), (int)quantity->option);
    if (quantity->resolution > 0)
        printf(", resolution %g", quantity->resolution);
    printf("): ");
    PrintLimit(quantity);
    printf(", against %s\n", QuantityTraceability(quantity));
    if (IsTemperature(quantity))
        printf("   point C  reference C     device C    error C      U C   limit C      TUR  verdict\n");
    else
        printf("   point V  reference V     device V   error mV     U mV  limit mV      TUR  verdict\n");
    for (int32_t p = 0; p < quantity->pointCount; p++)
        PrintPointLine(quantity, &quantity->points[p]);
    if (quantity->option == CAL_OPTION_DAC1 && !AllReferred(quantity))
        printf("DAC1: what AIN1 reads cannot be referred to the 0V to +5V range, whose readings do not follow "
               "DAC0: is the DAC0 to AIN0 jumper fitted?\n");
    if (QuantityExclusion(quantity) != nullptr)
        printf("not verified: %s\n", QuantityExclusion(quantity));
    printf("verdict %s: %s\n", QuantityName(quantity), VerdictName(quantity->verdict));
}

void PrintSummary(const VerifyReport *report) {
    printf("\nSummary, %s, %s acceptance:\n", VerifyKindName(report->kind), DecisionRuleName(report->rule));
    int32_t passing = 0;
    for (int32_t q = 0; q < report->quantityCount; q++) {
        const VerifyQuantity *quantity = &report->quantities[q];
        printf("  %2d  %-26s %s\n", (int)quantity->option, QuantityName(quantity), VerdictName(quantity->verdict));
        if (quantity->verdict == VERDICT_PASS)
            passing++;
    }
    if (passing == report->quantityCount)
        printf("All %d quantities pass.\n", (int)report->quantityCount);
    else
        printf("%d of %d quantities pass; only a pass counts as one.\n", (int)passing, (int)report->quantityCount);
}
