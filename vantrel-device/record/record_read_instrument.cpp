/*
 * Reads what a record holds about a standard read over SCPI: the instrument itself, and the
 * readings behind a point's reference. ReadStandardInstrument fills the standard, and
 * ReadReferenceReadings later holds a point's readings against that instrument, so the standards
 * must be read first. Both treat null as an answer of its own, which must fit the rest of the
 * record.
 */
#include "vantrel-device/record/record_read_instrument.h"

#include <string.h>

#include "vantrel-device/record/record_description.h"
#include "vantrel-device/record/record_text.h"

namespace {

// A figure the meter states and the thermometer has not: a number above 0
// for the one, null for the other.
int ReadSetting(RecordChecker *checker, const Json &object, const RecordField *field, bool isMeter, double *value) {
    bool present = false;
    if (ReadOptionalNumber(checker, object, field, &present, value) != 0)
        return -1;
    // Presence must follow the kind of standard in both directions: a meter without the figure is
    // refused, and so is a thermometer with one.
    if (present != isMeter) {
        // The position is dropped because the next line fails and the path is not restored after a
        // failure; Enter only makes the problem name this setting.
        Enter(checker, field->key);
        return Refuse(checker, "%s", isMeter ? "the meter states it" : "a thermometer has none");
    }
    return 0;
}

}  // namespace

int ReadStandardInstrument(RecordChecker *checker, const Json &object, bool isMeter, int32_t format,
                           RecordStandard *standard) {
    const RecordField *key = &STANDARD_FIELDS[KEY_STANDARD_INSTRUMENT];
    size_t at = Enter(checker, key->key);
    const Json &field = Field(object, key);
    standard->hasInstrument = !field.is_null();
    // Cleared before the null test, so a standard without an instrument holds zeros, and a null
    // firmware leaves an empty text.
    memset(&standard->instrument, 0, sizeof standard->instrument);
    if (!standard->hasInstrument) {
        Leave(checker, at);
        return 0;
    }
    RecordInstrument *instrument = &standard->instrument;
    const RecordField *fields = INSTRUMENT_FIELDS;
    if (CheckObject(checker, field, &INSTRUMENT_OBJECT, format) != 0 ||
        ReadKeptFields(checker, field, &INSTRUMENT_OBJECT, format, instrument) != 0 ||
        (!IsNull(field, &fields[KEY_INSTRUMENT_FIRMWARE]) &&
         ReadIdentity(checker, field, &fields[KEY_INSTRUMENT_FIRMWARE], instrument->firmware) != 0) ||
        ReadSetting(checker, field, &fields[KEY_INSTRUMENT_RANGE], isMeter, &instrument->range) != 0 ||
        ReadSetting(checker, field, &fields[KEY_INSTRUMENT_RESOLUTION], isMeter, &instrument->resolution) != 0 ||
        ReadSetting(checker, field, &fields[KEY_INSTRUMENT_SETTLE], isMeter, &instrument->settle) != 0)
        return -1;
    Leave(checker, at);
    return 0;
}

// Takes budget->reference.source as already filled, since the source decides which standard, if
// any, the readings belong to.
int ReadReferenceReadings(RecordChecker *checker, const Json &object, const VerificationRecord *record,
                          PointBudget *budget) {
    const RecordField *key = &BUDGET_FIELDS[KEY_BUDGET_REFERENCE_READINGS];
    size_t at = Enter(checker, key->key);
    const Json &field = Field(object, key);
    ReferenceSource source = budget->reference.source;
    const RecordStandard *standard = source == REFERENCE_METER         ? &record->meter
                                     : source == REFERENCE_THERMOMETER ? &record->thermometer
                                                                       : nullptr;
    bool read = standard != nullptr && standard->hasInstrument;
    budget->referenceReadings = 0;
    budget->referenceSpread = 0.0;
    budget->referenceResolution = 0.0;
    // With an instrument, null is refused (true != false); without one, anything but null is
    // refused (false != true).
    if (field.is_null() != !read)
        return Refuse(checker, "%s",
                      read ? "the standard was read over SCPI: its readings are missing"
                           : "only a reference read over SCPI has readings");
    if (!read) {
        Leave(checker, at);
        return 0;
    }
    const RecordInstrument *instrument = &standard->instrument;
    const RecordField *fields = READINGS_FIELDS;
    // Each reference is the mean of as many readings as its instrument
    // states, which lies within the count's bounds already.
    const RecordField *countKey = &fields[KEY_READINGS_COUNT];
    double count = 0;
    if (CheckObject(checker, field, &READINGS_OBJECT, record->formatVersion) != 0 ||
        ReadNumber(checker, field, countKey, &count) != 0)
        return -1;
    // An instrument that states 10 readings needs a count of exactly 10; 9 and 10.5 are both
    // refused. Comparing as doubles keeps the fraction that a cast would drop.
    if (count != (double)instrument->readings) {
        Enter(checker, countKey->key);
        return Refuse(checker, "%.17g is not %d", count, (int)instrument->readings);
    }
    if (ReadKeptFields(checker, field, &READINGS_OBJECT, record->formatVersion, budget) != 0)
        return -1;
    budget->referenceReadings = instrument->readings;
    // Checked after ReadKeptFields has stored the point's resolution. Near is used instead of
    // equality, so the two figures need not match to the last bit.
    if (!Near(budget->referenceResolution, instrument->resolution))
        return Refuse(checker, "resolution %.17g is not the %s's, %.17g", budget->referenceResolution,
                      REFERENCE_SOURCE_NAMES[source], instrument->resolution);
    if (budget->typed != 0.0)
        return Refuse(checker, "%s", "a reference read over SCPI has no typed digit");
    Leave(checker, at);
    return 0;
}
