/*
 * Reads what format 3 adds to a record: the instrument behind a standard, and the readings behind
 * a point's reference. ReadStandardInstrument fills the standard first; ReadReferenceReadings
 * later compares a point's budget with that same instrument, so the standards must be read before
 * the points. Both take null as "not read over SCPI" and leave zeros in that case.
 */
#include "vantrel-device/record/record_read_instrument.h"

#include <string.h>

#include "vantrel-device/record/record_text.h"

namespace {

// More readings than any instrument's one request gives.
const int64_t READINGS_LIMIT = 1000;

// Reads into a buffer of the general text size first, then applies the tighter limit, so that a
// long field gets a message of its own. The length is in bytes, so a character of several bytes
// counts more than once.
int ReadIdentity(RecordChecker *checker, const Json &object, const char *key, char out[RECORD_IDENTITY_SIZE]) {
    char text[FREE_TEXT_SIZE];
    if (ReadText(checker, object, key, text) != 0)
        return -1;
    size_t length = strlen(text);
    if (length >= RECORD_IDENTITY_SIZE) {
        size_t at = Enter(checker, key);
        Refuse(checker, "longer than %d bytes, more than *IDN? gives a field", (int)RECORD_IDENTITY_SIZE - 1);
        Leave(checker, at);
        return -1;
    }
    // One more than the length, to take the ending zero along.
    memcpy(out, text, length + 1);
    return 0;
}

// A figure the meter states and the thermometer has not: a number above 0
// for the one, null for the other.
int ReadSetting(RecordChecker *checker, const Json &object, const char *key, bool isMeter, double *value) {
    bool present = false;
    if (ReadOptionalNumber(checker, object, key, BOUND_ABOVE_ZERO, &present, value) != 0)
        return -1;
    // The two must match: a meter with null is refused, and so is a thermometer with a number.
    if (present != isMeter) {
        Enter(checker, key);
        return Refuse(checker, "%s", isMeter ? "the meter states it" : "a thermometer has none");
    }
    return 0;
}

}  // namespace

int ReadStandardInstrument(RecordChecker *checker, const Json &object, bool isMeter, RecordStandard *standard) {
    size_t at = Enter(checker, "instrument");
    const Json &field = Field(object, "instrument");
    standard->hasInstrument = !field.is_null();
    // Clears the identity and settings before the null test, so a standard without an instrument
    // has none left over, and a null firmware stays an empty text.
    memset(&standard->instrument, 0, sizeof standard->instrument);
    if (!standard->hasInstrument) {
        Leave(checker, at);
        return 0;
    }
    RecordInstrument *instrument = &standard->instrument;
    const char *const keys[] = {"maker", "model", "serial", "firmware", "range", "resolution", "readings", "settle"};
    int64_t readings = 0;
    if (CheckObject(checker, field, keys, 8) != 0 || ReadIdentity(checker, field, "maker", instrument->maker) != 0 ||
        ReadIdentity(checker, field, "model", instrument->model) != 0 ||
        ReadIdentity(checker, field, "serial", instrument->serial) != 0 ||
        (!Field(field, "firmware").is_null() && ReadIdentity(checker, field, "firmware", instrument->firmware) != 0) ||
        ReadSetting(checker, field, "range", isMeter, &instrument->range) != 0 ||
        ReadSetting(checker, field, "resolution", isMeter, &instrument->resolution) != 0 ||
        ReadInteger(checker, field, "readings", 1, READINGS_LIMIT, &readings) != 0 ||
        ReadSetting(checker, field, "settle", isMeter, &instrument->settle) != 0)
        return -1;
    instrument->readings = (int32_t)readings;
    Leave(checker, at);
    return 0;
}

int ReadReferenceReadings(RecordChecker *checker, const Json &object, const VerificationRecord *record,
                          PointBudget *budget) {
    size_t at = Enter(checker, "reference_readings");
    const Json &field = Field(object, "reference_readings");
    ReferenceSource source = budget->reference.source;
    // A reference from any other source has no standard here, so read becomes false and the field
    // must be null.
    const RecordStandard *standard = source == REFERENCE_METER         ? &record->meter
                                     : source == REFERENCE_THERMOMETER ? &record->thermometer
                                                                       : nullptr;
    bool read = standard != nullptr && standard->hasInstrument;
    budget->referenceReadings = 0;
    budget->referenceSpread = 0.0;
    budget->referenceResolution = 0.0;
    // Refused when null and read are both true or both false: readings missing for an instrument
    // that was read, or given for a reference that was not.
    if (field.is_null() != !read)
        return Refuse(checker, "%s",
                      read ? "the standard was read over SCPI: its readings are missing"
                           : "only a reference read over SCPI has readings");
    if (!read) {
        Leave(checker, at);
        return 0;
    }
    const RecordInstrument *instrument = &standard->instrument;
    const char *const keys[] = {"count", "spread", "resolution"};
    int64_t count = 0;
    if (CheckObject(checker, field, keys, 3) != 0 ||
        ReadInteger(checker, field, "count", instrument->readings, instrument->readings, &count) != 0 ||
        ReadBoundedNumber(checker, field, "spread", BOUND_AT_LEAST_ZERO, &budget->referenceSpread) != 0 ||
        ReadBoundedNumber(checker, field, "resolution", BOUND_AT_LEAST_ZERO, &budget->referenceResolution) != 0)
        return -1;
    budget->referenceReadings = (int32_t)count;
    // Compared with Near rather than exactly, as both are floating-point numbers stored separately
    // in the record.
    if (!Near(budget->referenceResolution, instrument->resolution))
        return Refuse(checker, "resolution %.17g is not the %s's, %.17g", budget->referenceResolution,
                      REFERENCE_SOURCE_NAMES[source], instrument->resolution);
    // Needs budget->typed from the reference terms, which the caller reads beforehand.
    if (budget->typed != 0.0)
        return Refuse(checker, "%s", "a reference read over SCPI has no typed digit");
    Leave(checker, at);
    return 0;
}
