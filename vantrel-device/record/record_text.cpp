#include "vantrel-device/record/record_text.h"

#include <stdio.h>

#include <math.h>

#include "calibration/accuracy.h"
#include "calibration/cal_option.h"

namespace {

const double PERCENT = 100.0;
const double MILLI = 1000.0;

}  // namespace

const char *const RECORD_KIND_NAMES[RECORD_KIND_COUNT] = {"as found", "as left", "verification"};

const char *const ACCURACY_KIND_NAMES[ACCURACY_KIND_COUNT] = {"specification", "expanded uncertainty"};
const char *const REFERENCE_SOURCE_NAMES[REFERENCE_SOURCE_COUNT] = {"none", "meter", "thermometer", "input"};
const char *const DISTRIBUTION_NAMES[DISTRIBUTION_COUNT] = {"normal", "rectangular"};

const char *KindName(RecordKind kind) {
    return kind >= RECORD_AS_FOUND && kind < RECORD_KIND_COUNT ? RECORD_KIND_NAMES[kind] : "verification";
}

const char *UnitName(bool celsius) { return celsius ? "degrees C" : "V"; }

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

double OutputHalfCode(const ConstantsTable *table, int32_t option) {
    const CalOptionEntry *entry = CalOptionEntryFor(option);
    if (entry == nullptr || entry->kind != CAL_KIND_OUTPUT)
        return 0.0;
    double slope = table->constants[entry->slopeSlot];  // codes per volt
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
