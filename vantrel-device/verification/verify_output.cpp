/*
 * Prints the verification as text for the technician, from a record whose values are already
 * worked out; nothing here changes the record. The header, the conditions, each quantity's table
 * and the summary are separate calls, and the verdicts must be decided before the last two. Values
 * are held in volts or degrees C and scaled to millivolts only as a column is printed. The column
 * widths in PrintPointLine have to match the heading lines in PrintQuantity.
 */
#include "vantrel-device/verification/verify_output.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/basics/number_text.h"
#include "vantrel-device/record/record_text.h"
#include "vantrel-device/verification/meter_default.h"
#include "vantrel-device/verification/verify_points.h"

namespace {

// Millivolts in a volt, applied to errors, uncertainties, limits and half codes; nominal,
// reference and device values stay in volts.
const double MILLI = 1000.0;

void PrintLimit(const RecordQuantity *quantity) {
    char limit[128];
    FormatLimit(quantity, "+/-", "degrees C", limit, sizeof limit);
    printf("limit %s", limit);
}

// A standard read over SCPI: who it says it is, and how it is read.
void PrintInstrument(const char *what, const RecordStandard *standard) {
    const RecordInstrument *instrument = &standard->instrument;
    printf("%s read over SCPI: %s %s, serial %s", what, instrument->maker, instrument->model, instrument->serial);
    // An empty firmware text means there is none to show, and the phrase is left out.
    if (instrument->firmware[0] != '\0')
        printf(", firmware %s", instrument->firmware);
    // A range above zero marks a meter, whose range, resolution and settle time are worth stating;
    // otherwise only the number of readings is. The settle time is held in seconds, so 0.5 prints
    // as 500 ms.
    if (instrument->range > 0.0)
        printf("; DC volts on its %g V range at a resolution of %.*f V, the mean of %d readings %g ms after each "
               "voltage is set\n",
               instrument->range, (int)SignificantDecimals(instrument->resolution, 1), instrument->resolution,
               (int)instrument->readings, instrument->settle * 1000.0);
    else
        printf("; the mean of %d readings\n", (int)instrument->readings);
}

void PrintStandard(const char *what, const RecordStandard *standard, bool celsius) {
    if (standard->named)
        printf("%s: %s (certificate %s, due %s): ", what, standard->identification, standard->certificate,
               standard->due);
    else
        printf("%s %s: ", what, standard->identification);
    // The accuracy text can cover several ranges, so the buffer grows with STANDARD_RANGE_LIMIT,
    // at 200 characters for each.
    char accuracy[STANDARD_RANGE_LIMIT * 200];
    FormatStandardAccuracy(standard, celsius, "+/-", "degrees C", accuracy, sizeof accuracy);
    printf("%s\n", accuracy);
    if (standard->hasInstrument)
        PrintInstrument(what, standard);
}

// One column: a number in a fixed width and number of decimals, with a
// sign when asked; one that prints as zero has none; "-" for one that is
// not a number, as a reading that cannot be referred gives.
void PrintColumn(double value, int width, int decimals, bool sign) {
    // Tested first, because a NaN compares false with everything and would pass the rounding below
    // unchanged. The dash keeps the column's width, so the rest of the row stays in line.
    if (!isfinite(value)) {
        printf("  %*s", width, "-");
        return;
    }
    // Below half the last digit shown: 0, whatever its sign.
    double half = 0.5;
    // With 3 decimals half ends at 0.0005. An error of -0.0004 is then set to 0 and prints as
    // 0.000, not -0.000, while -0.0006 is left alone and prints as -0.001.
    for (int i = 0; i < decimals; i++)
        half /= 10.0;
    if (fabs(value) < half)
        value = 0.0;
    // Both formats take the same width, decimals and value, and begin with the two spaces that
    // part the columns.
    printf(sign && value != 0.0 ? "  %+*.*f" : "  %*.*f", width, decimals, value);
}

// Errors and U to U's last digit, the reference to the digits typed.
void PrintPointLine(const VerificationRecord *record, const RecordQuantity *quantity, const RecordPoint *point) {
    bool celsius = quantity->celsius;
    double scale = celsius ? 1.0 : MILLI;
    // The decimals are taken from the scaled value, in the unit that is printed; taken from volts,
    // they would be too many for a millivolt column.
    int decimals = SignificantDecimals(point->uncertainty * scale, 2);
    int limitDecimals = SignificantDecimals(point->limit * scale, 2);
    // The limit never has fewer decimals than the error beside it, so the two can be compared
    // digit by digit.
    if (limitDecimals < decimals)
        limitDecimals = decimals;
    int referenceDecimals = ReferenceDecimals(quantity, point);
    if (IsZeroReference(quantity, point))
        printf("  %8s", "zero ref");
    else
        PrintColumn(point->nominal, 8, celsius ? 2 : 3, false);
    PrintColumn(point->reference, 11, referenceDecimals, false);
    PrintColumn(point->device, 11, celsius ? 4 : 7, false);
    PrintColumn(point->error * scale, 9, decimals, true);
    PrintColumn(point->uncertainty * scale, 7, decimals, false);
    PrintColumn(point->limit * scale, 8, limitDecimals, false);
    char tur[TUR_TEXT_SIZE];
    FormatTur(point->tur, tur);
    printf("  %7s  %s", tur, VerdictName(point->verdict));
    // The record asks for simple acceptance, but PointRule chose the guarded rule for this point
    // because of its TUR. The note explains why an error inside the limit may still not pass.
    if (record->rule == DECISION_SIMPLE && point->rule == DECISION_GUARDED)
        printf(" (guarded: TUR below %d)", (int)SIMPLE_TUR_AT_LEAST);
    if (!point->decidable)
        printf(" (TUR below 1: no rule can pass it)");
    printf("\n");
}

// A reference that is not finite comes from InputReferenceAt, when two neighbouring points of the
// input range gave the same reading and the slope between them divides by zero. One such point is
// enough for false.
bool AllReferred(const RecordQuantity *quantity) {
    for (int32_t p = 0; p < quantity->pointCount; p++) {
        if (!isfinite(quantity->points[p].reference))
            return false;
    }
    return true;
}

}  // namespace

void PrintVerifyHeader(const VerificationRecord *record, const Quantity *ranges, int32_t rangeCount) {
    // Seventeen significant digits identify a double exactly, so the flag can be compared with
    // what the device holds.
    printf("Verifying a %s (edition flag %.17g) over %s: %s\n", EditionName(record->editionFlag), record->editionFlag,
           record->ethernet ? "Ethernet" : "USB", KindName(record->kind));
    printf("Decision rule: %s\n", record->ruleStatement);
    // A meter no file names and none reads: the readings' digits will tell
    // which default stands for it, so the header states the rule.
    if (!record->meter.named && !record->meter.hasInstrument)
        PrintMeterDefaultRule();
    else
        PrintStandard("Reference meter", &record->meter, false);
    // The thermometer has no default rule to state, so it is printed whether a file names it or
    // not.
    PrintStandard("Thermometer", &record->thermometer, true);
    if (!record->traceable)
        printf("The reference standards are not named (--standards FILE): the results are not traceable.\n");
    printf("Input ranges:");
    for (int32_t r = 0; r < rangeCount; r++)
        printf(" %d", (int)ranges[r]);
    printf("; DAC0 is set through its stored constants, and the meter read at each voltage.\n");
}

void PrintConditions(const VerificationRecord *record) {
    const RecordConditions *c = &record->conditions;
    printf("\nConditions: the thermometer read %.2f degrees C; ambient ", c->temperature);
    if (c->hasAmbientTemperature)
        printf("%.2f degrees C", c->ambientTemperature);
    else
        printf("temperature not stated");
    if (c->hasHumidity)
        printf(", %.1f %% relative humidity", c->relativeHumidity);
    else
        printf(", humidity not stated");
    printf("; the device's own sensor %.2f degrees C at the start, %.2f at the end\n", c->deviceTemperatureStart,
           c->deviceTemperatureEnd);
}

void PrintQuantity(const VerificationRecord *record, const RecordQuantity *quantity) {
    printf("\n%s (option %d", quantity->name, (int)quantity->option);
    // Worked out from the option and the edition flag by the function that also gives
    // VerifiedRanges its resolutions, so the two agree.
    if (QuantityFactsOf(quantity->option)->kind == QUANTITY_INPUT_RANGE)
        printf(", resolution %g", RangeResolution(quantity->option, record->editionFlag));
    printf("): ");
    PrintLimit(quantity);
    printf(", against %s\n", quantity->traceability);
    if (quantity->celsius)
        printf("   point C  reference C     device C    error C      U C   limit C      TUR  verdict\n");
    else
        printf("   point V  reference V     device V   error mV     U mV  limit mV      TUR  verdict\n");
    for (int32_t p = 0; p < quantity->pointCount; p++)
        PrintPointLine(record, quantity, &quantity->points[p]);
    // Dashes in the reference column would not explain themselves, so the likely cause is named.
    // It is asked of DAC1 alone, whose reference is derived from another quantity's points.
    if (quantity->option == QUANTITY_DAC1 && !AllReferred(quantity))
        printf("DAC1: what AIN1 reads cannot be referred to the 0V to +5V range, whose readings do not follow "
               "DAC0: is the DAC0 to AIN0 jumper fitted?\n");
    // Each point of an output carries the same half code, so the first one speaks for all. A half
    // code of 0.0006 V prints as 0.600 mV.
    if (quantity->option == QUANTITY_DAC0 || quantity->option == QUANTITY_DAC1)
        printf("decided with the error widened by half a code, %.3f mV: the rounding between codes\n",
               quantity->points[0].halfCode * MILLI);
    char exclusion[FREE_TEXT_SIZE];
    if (MethodExclusion(quantity, exclusion))
        printf("not verified: %s\n", exclusion);
    printf("verdict %s: %s\n", quantity->name, VerdictName(quantity->verdict));
}

void PrintSummary(const VerificationRecord *report) {
    printf("\nSummary, %s, %s acceptance:\n", KindName(report->kind), DecisionRuleName(report->rule));
    int32_t passing = 0;
    for (int32_t q = 0; q < report->quantityCount; q++) {
        const RecordQuantity *quantity = &report->quantities[q];
        printf("  %2d  %-26s %s\n", (int)quantity->option, quantity->name, VerdictName(quantity->verdict));
        if (quantity->verdict == VERDICT_PASS)
            passing++;
    }
    // Only VERDICT_PASS was counted, so any other verdict, undecided ones included, leads to the
    // second line.
    if (passing == report->quantityCount)
        printf("All %d quantities pass.\n", (int)report->quantityCount);
    else
        printf("%d of %d quantities pass; only a pass counts as one.\n", (int)passing, (int)report->quantityCount);
}
