/*
 * Prints verification results as text tables and supplies the wording for them. PrintQuantity
 * writes one quantity with its limit, points, exclusion and verdict, and PrintSummary lists the
 * verdicts of a whole report and counts the passes. Errors, limits and verdicts arrive already
 * worked out; the code here only scales and lays them out. IsTemperature chooses between the
 * degree layout and the voltage layout.
 */
#include "vantrel-device/verify_output.h"

#include <stdio.h>

#include "calibration/cal_option.h"

namespace {

const double MILLI = 1000.0;
const double PERCENT = 100.0;

bool IsTemperature(const VerifyQuantity *quantity) { return quantity->option == CAL_OPTION_TEMPERATURE; }

// A temperature limit is the fixed part alone, while a voltage limit adds a share of the reading.
// A fraction of 0.0002 and a fixed part of 0.001 V print as 0.02 % and 1 mV.
void PrintLimit(const VerifyQuantity *quantity) {
    const AccuracyEntry *accuracy = quantity->accuracy;
    if (IsTemperature(quantity))
        printf("limit +/-%g degrees C", accuracy->fixed);
    else
        printf("limit +/-(%g %% of reading + %g mV)", accuracy->fraction * PERCENT, accuracy->fixed * MILLI);
}

// The field widths must agree with the two heading lines in PrintQuantity; change them together.
void PrintPointLine(const VerifyQuantity *quantity, const VerifyPoint *point) {
    const char *flag = point->decidable ? "" : " (TUR below 1: cannot decide)";
    if (IsTemperature(quantity)) {
        printf("  %8.2f  %11.2f  %11.4f  %+9.4f  %7.4f  %8.4f  %7.1f  %s%s\n", point->nominal, point->reference,
               point->device, point->error, point->uncertainty, point->limit, point->tur,
               VerdictName(point->verdict), flag);
        return;
    }
    // The label is padded to the same eight characters as a nominal value, which keeps the later
    // columns in line.
    if (point->zeroReference)
        printf("  %8s", "zero ref");
    else
        printf("  %8.3f", point->nominal);
    // Only error, uncertainty and limit are scaled to millivolts: an error of 0.00125 V prints as
    // +1.25000, while reference and device stay in volts.
    printf("  %11.6f  %11.7f  %+9.5f  %7.5f  %8.5f  %7.1f  %s%s\n", point->reference, point->device,
           point->error * MILLI, point->uncertainty * MILLI, point->limit * MILLI, point->tur,
           VerdictName(point->verdict), flag);
}

}  // namespace

// VERIFY_PLAIN, like a value outside the enum, ends at the last return.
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
    // DAC1 is read back through the device's own AIN1, as MeasureVoltage does it, so its result
    // rests on that input and not directly on the meter.
    if (quantity->option == CAL_OPTION_DAC1)
        return "AIN1 on the 0V to +5V range, itself verified against the reference meter";
    if (IsTemperature(quantity))
        return "the thermometer";
    return "the reference meter";
}

// Returns nullptr when nothing is excluded, so a caller must test the result before printing it.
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
    // A quantity whose resolution is zero or less is printed without one.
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
        // Any other verdict, an undecided one included, keeps the quantity out of the count and so
        // rules out the "All" line below.
        if (quantity->verdict == VERDICT_PASS)
            passing++;
    }
    if (passing == report->quantityCount)
        printf("All %d quantities pass.\n", (int)report->quantityCount);
    else
        printf("%d of %d quantities pass; only a pass counts as one.\n", (int)passing, (int)report->quantityCount);
}
