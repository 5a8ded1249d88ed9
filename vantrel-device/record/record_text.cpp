/*
 * Turns the record model's enumerations and figures into the words and rounded numbers people
 * read. Names come from tables indexed by the enumeration's value; sentences are built with
 * snprintf into the caller's buffer, with the plus-minus sign and the degrees passed in so that
 * one function serves plain text and HTML. Volts stay volts in the model and become millivolts
 * during formatting. Nothing is kept between calls.
 */
#include "vantrel-device/record/record_text.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/basics/number_text.h"
#include "vantrel-device/record/decision.h"

namespace {

const double PERCENT = 100.0;
const double MILLI = 1000.0;

}  // namespace

// Indexed directly by the enumeration's value, so a new kind needs its name at the same position.
const char *const RECORD_KIND_NAMES[RECORD_KIND_COUNT] = {"as found", "as left", "verification"};

const char *const ACCURACY_KIND_NAMES[ACCURACY_KIND_COUNT] = {"specification", "expanded uncertainty"};
const char *const REFERENCE_SOURCE_NAMES[REFERENCE_SOURCE_COUNT] = {"none", "meter", "thermometer", "input"};
const char *const DISTRIBUTION_NAMES[DISTRIBUTION_COUNT] = {"normal", "rectangular"};

const char *KindName(RecordKind kind) {
    // A value outside the enumeration reads as "verification" instead of indexing past the table.
    return kind >= RECORD_AS_FOUND && kind < RECORD_KIND_COUNT ? RECORD_KIND_NAMES[kind] : "verification";
}

const char *const UNIT_NAMES[UNIT_NAME_COUNT] = {"V", "degrees C"};

const char *UnitName(bool celsius) { return UNIT_NAMES[celsius ? 1 : 0]; }

// The first match in record order wins. The pointer is into record itself, so it lives no longer
// than record does.
const RecordQuantity *FindQuantity(const VerificationRecord *record, int32_t option) {
    if (record == nullptr)
        return nullptr;
    for (int32_t i = 0; i < record->quantityCount; i++) {
        if (record->quantities[i].option == option)
            return &record->quantities[i];
    }
    return nullptr;
}

double QuantityLimit(const RecordQuantity *quantity, double device) {
    // The accuracy table's one formula, with the record's figures.
    const AccuracyEntry entry = {quantity->option, 0.0, quantity->limitFraction, quantity->limitFixed};
    return LimitOfError(&entry, device);
}

double OutputHalfCode(const ConstantsTable *table, Quantity output) {
    const QuantityFacts *entry = QuantityFactsOf(output);
    if (entry == nullptr || entry->kind != QUANTITY_OUTPUT)
        return 0.0;
    double slope = table->constants[entry->slopeSlot];  // codes per volt
    // An infinite slope would pass the first test and a NaN fails it, so both tests are needed. A
    // slope of 20 codes per volt gives 0.5 / 20 = 0.025 V.
    return slope > 0.0 && isfinite(slope) ? 0.5 / slope : 0.0;
}

ErrorUnit UnitOf(const RecordQuantity *quantity) {
    if (quantity->celsius)
        return ErrorUnit{1, "&#176;C", "degrees C", "&#176;C"};
    return ErrorUnit{MILLI, "mV", "mV", "V"};
}

void FormatLimit(const RecordQuantity *quantity, const char *plusMinus, const char *degrees, char *text,
                 size_t size) {
    if (quantity->celsius)
        snprintf(text, size, "%s%.4g %s", plusMinus, quantity->limitFixed, degrees);
    else if (quantity->limitFraction > 0)
        snprintf(text, size, "%s(%.4g %% of reading + %.4g mV)", plusMinus, quantity->limitFraction * PERCENT,
                 quantity->limitFixed * MILLI);
    else
        snprintf(text, size, "%s%.4g mV", plusMinus, quantity->limitFixed * MILLI);
}

void FormatStandardAccuracy(const RecordStandard *standard, bool celsius, const char *plusMinus, const char *degrees,
                            char *text, size_t size) {
    size_t used = 0;
    // Leaves an empty string for a standard without ranges; size must be at least 1 for this
    // write.
    text[0] = '\0';
    for (int32_t i = 0; i < standard->rangeCount && used < size; i++) {
        const StandardAccuracy *a = &standard->ranges[i];
        char range[48] = "", value[160], kind[64];
        if (a->range > 0.0)
            snprintf(range, sizeof range, "%.10g V range ", a->range);
        if (celsius)
            snprintf(value, sizeof value, "%s%.10g %s", plusMinus, a->fixed, degrees);
        else if (a->range > 0.0 && a->fixed == 0.0)
            snprintf(value, sizeof value, "%s(%.10g %% of reading + %.10g %% of range)", plusMinus,
                     a->readingFraction * PERCENT, a->rangeFraction * PERCENT);
        else
            snprintf(value, sizeof value, "%s(%.10g %% of reading + %.10g mV)", plusMinus, a->readingFraction * PERCENT,
                     (a->rangeFraction * a->range + a->fixed) * MILLI);
        if (a->kind == ACCURACY_EXPANDED)
            snprintf(kind, sizeof kind, ", an expanded uncertainty (k = %.10g)", a->coverageFactor);
        else
            snprintf(kind, sizeof kind, ", a specification");
        int n = snprintf(text + used, size - used, "%s%s%s%s", i == 0 ? "" : "; ", range, value, kind);
        if (n < 0)
            return;
        // snprintf returns the length it wanted, not what it wrote, so after a cut used reaches or
        // passes size. The loop condition then stops before size - used can wrap.
        used += (size_t)n;
    }
}

int32_t ReferenceDecimals(const RecordQuantity *quantity, const RecordPoint *point) {
    if (point->budget.typed > 0.0)
        return SignificantDecimals(point->budget.typed, 1);
    return quantity->celsius ? 2 : 6;
}

void FormatTur(double tur, char text[TUR_TEXT_SIZE]) {
    // Infinity is shown as "-" too, not only NaN.
    if (!isfinite(tur)) {
        snprintf(text, TUR_TEXT_SIZE, "-");
        return;
    }
    const double SIMPLE_FROM = (double)SIMPLE_TUR_AT_LEAST;
    if (tur >= 1.0) {
        snprintf(text, TUR_TEXT_SIZE, "%.1f", tur);
        // Rounded up, it would show the threshold the point lies below.
        char threshold[TUR_TEXT_SIZE];
        snprintf(threshold, sizeof threshold, "%.1f", SIMPLE_FROM);
        // Compares the printed texts, since rounding happens in printing: 3.96 prints as "4.0",
        // equals the threshold's text and becomes "3.9".
        if (tur < SIMPLE_FROM && strcmp(text, threshold) == 0)
            snprintf(text, TUR_TEXT_SIZE, "%.1f", SIMPLE_FROM - 0.1);
        return;
    }
    // Two significant digits: the scale that puts the first of them before the point.
    int32_t decimals = 2;
    double scale = 100.0;
    // For 0.0404 the scale goes from 100 to 1000, giving 40.4 and so "0.040". The limit of 12
    // decimals ends the loop for tiny values, and a zero skips it.
    while (tur > 0.0 && tur * scale < 10.0 && decimals < 12) {
        decimals++;
        scale *= 10.0;
    }
    // Down, but not past a digit a hair's rounding of limit / U took away
    // (0.29 is held as 0.28999...); never up to 1.
    double digits = floor(tur * scale * (1.0 + 1e-9));
    // The hair added above can lift a value just below 1 to a full scale: 0.9999999999 gives 100
    // at scale 100, and is put back to 99, "0.99".
    if (digits >= scale)
        digits = scale - 1.0;
    snprintf(text, TUR_TEXT_SIZE, "%.*f", (int)decimals, digits / scale);
}
