/*
 * Turns a record's JSON text into a VerificationRecord and refuses it at the first field that is
 * malformed or contradicts another. LoadRecord hands the file's text to ParseRecord, which zeroes
 * the record, parses the text and lets ReadRecord walk the tree. The header comes first, because
 * its format version picks the fields and readers for the rest; standards, points and cross-checks
 * then build on what is already in the record. All readers share one RecordChecker: Enter extends
 * its path, Leave restores it on success, and a failure returns -1 without Leave, so the path
 * still points at the field refused.
 */
#include "vantrel-device/record/record_read.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/basics/free_text.h"
#include "vantrel-device/basics/tool_files.h"
#include "vantrel-device/record/budget.h"
#include "vantrel-device/record/figure_bounds.h"
#include "vantrel-device/record/record_description.h"
#include "vantrel-device/record/record_fields.h"
#include "vantrel-device/record/record_read_instrument.h"
#include "vantrel-device/record/record_read_points.h"
#include "vantrel-device/record/record_text.h"

namespace {

// In characters, as CheckString is asked to count them. A dotted IPv4 address fits at its longest,
// four groups of three digits and three dots: 4 * 3 + 3 = 15.
enum { ADDRESS_CHARACTER_LIMIT = 15 };

// Overdue when due lies before the record's UTC day: the dates decide, not an edit.
int CheckOverdue(RecordChecker *checker, const RecordStandard *standard, const char *recordDay) {
    // The flag is worked out again from the two days and has to agree both ways: true with a due
    // day not yet past is refused, and so is false with one that has passed. A standard due on the
    // record's own day is not overdue.
    bool overdue = IsDayBefore(standard->due, recordDay);
    if (standard->overdue != overdue)
        return Refuse(checker, "says overdue is %s, but due %s and the record's day %s say %s",
                      standard->overdue ? "true" : "false", standard->due, recordDay, overdue ? "true" : "false");
    return 0;
}

// Format 1: a named standard with one accuracy for every reading, or null.
int ReadStandardOne(RecordChecker *checker, const Json &object, const RecordField *key, bool isMeter,
                    const char *recordDay, RecordStandard *standard) {
    // The position returned here goes back to Leave on success. The error returns skip Leave on
    // purpose, so that the path in the problem text still ends at this field.
    size_t at = Enter(checker, key->key);
    const Json &field = Field(object, key);
    memset(standard, 0, sizeof *standard);
    // Null is a valid answer here: the standard stays zeroed, with named false, and ReadStandards
    // then expects traceable to be false.
    if (field.is_null()) {
        Leave(checker, at);
        return 0;
    }
    const RecordObject *description = isMeter ? &METER_ONE_OBJECT : &THERMOMETER_ONE_OBJECT;
    if (CheckObject(checker, field, description, 1) != 0 || ReadKeptFields(checker, field, description, 1, standard) != 0)
        return -1;
    // Puts format 1's single accuracy into the shape of format 2's list, as a list of one, so that
    // code walking ranges up to rangeCount needs no case for the older format. The kind is set
    // here because format 1 does not choose between a specification and an expanded uncertainty.
    standard->named = true;
    standard->rangeCount = 1;
    standard->ranges[0].kind = ACCURACY_SPECIFICATION;
    if (CheckOverdue(checker, standard, recordDay) != 0)
        return -1;
    Leave(checker, at);
    return 0;
}

// Reads one entry of a standard's accuracy list. A range of 0 or less in the result stands for no
// range, an accuracy that holds for every reading; ReadStandardTwo leans on that when it checks
// the order of the list.
int ReadAccuracy(RecordChecker *checker, const Json &field, int32_t format, StandardAccuracy *accuracy) {
    const RecordField *fields = ACCURACY_FIELDS;
    if (CheckObject(checker, field, &ACCURACY_OBJECT, format) != 0)
        return -1;
    bool ranged = false;
    if (ReadOptionalNumber(checker, field, &fields[KEY_ACCURACY_RANGE], &ranged, &accuracy->range) != 0 ||
        ReadKeptFields(checker, field, &ACCURACY_OBJECT, format, accuracy) != 0)
        return -1;
    // A specification keeps 0 as its factor, so a reader of the record must look at kind before
    // dividing by it.
    accuracy->coverageFactor = 0.0;
    const RecordField *factor = &fields[KEY_ACCURACY_COVERAGE_FACTOR];
    size_t at = Enter(checker, factor->key);
    bool expanded = accuracy->kind == ACCURACY_EXPANDED;
    // Refuses two of the four cases: expanded with a null factor (true == true) and a
    // specification with a factor (false == false). Past this line, expanded means that there is a
    // factor to read.
    if (IsNull(field, factor) == expanded)
        return Refuse(checker, "%s", expanded ? "an expanded uncertainty needs its k" : "a specification has no k");
    Leave(checker, at);
    if (expanded && ReadNumber(checker, field, factor, &accuracy->coverageFactor) != 0)
        return -1;
    // A fraction of the range means nothing without a range to multiply. A fraction of 0 is
    // accepted, as it adds nothing.
    if (accuracy->range <= 0.0 && accuracy->rangeFraction != 0.0)
        return Refuse(checker, "%s", "range_fraction needs a range");
    return 0;
}

// Format 2: named or the stated default, with its accuracy on each range;
// format 3 adds the instrument read over SCPI, if it was.
int ReadStandardTwo(RecordChecker *checker, const Json &object, const RecordField *key, const char *recordDay,
                    int32_t format, RecordStandard *standard) {
    size_t at = Enter(checker, key->key);
    const Json &field = Field(object, key);
    // Clearing first matters in format 2, which skips the instrument below: hasInstrument then
    // stays false, and so does the standard's overdue flag until the kept fields are read.
    memset(standard, 0, sizeof *standard);
    const RecordField *fields = STANDARD_FIELDS;
    // Compares addresses, not key text: callers must pass the entry of STANDARDS_FIELDS itself, as
    // a copy of it would be taken for the thermometer.
    bool isMeter = key == &STANDARDS_FIELDS[KEY_STANDARDS_METER];
    if (CheckObject(checker, field, &STANDARD_OBJECT, format) != 0 ||
        (InFormat(&fields[KEY_STANDARD_INSTRUMENT], format) &&
         ReadStandardInstrument(checker, field, isMeter, format, standard) != 0) ||
        ReadKeptFields(checker, field, &STANDARD_OBJECT, format, standard) != 0)
        return -1;
    // named and overdue have been filled by ReadKeptFields above, so this branch cannot move
    // before it. Certificate and due date are left to this point because whether they must be
    // there or be null depends on named.
    if (standard->named) {
        if (ReadText(checker, field, &fields[KEY_STANDARD_CERTIFICATE], standard->certificate) != 0 ||
            ReadDay(checker, field, &fields[KEY_STANDARD_DUE], standard->due) != 0 ||
            CheckOverdue(checker, standard, recordDay) != 0)
            return -1;
    } else if (!IsNull(field, &fields[KEY_STANDARD_CERTIFICATE]) || !IsNull(field, &fields[KEY_STANDARD_DUE]) ||
               standard->overdue) {
        return Refuse(checker, "%s", "a standard not named has no certificate, no due date and is not overdue");
    }
    const RecordField *accuracies = &fields[KEY_STANDARD_ACCURACY];
    size_t listAt = Enter(checker, accuracies->key);
    const Json &list = Field(field, accuracies);
    // The loop below writes one entry of standard->ranges for each item, so the length is checked
    // against the description's limit before anything is stored. That limit must not exceed the
    // size of the array.
    if (!list.is_array() || list.empty() || list.size() > (size_t)accuracies->high)
        return Refuse(checker, "not a list of 1 to %d accuracies", (int)accuracies->high);
    standard->rangeCount = (int32_t)list.size();
    // Each entry is compared with the one before it. Ranges 0.1, 1, 10 pass, and so do 0.1, 1 and
    // then one without a range. 1 followed by 1 is refused, as equal is not increasing, and
    // anything after an entry without a range is refused because that entry already covers every
    // reading.
    for (size_t i = 0; i < list.size(); i++) {
        size_t itemAt = EnterItem(checker, i);
        if (ReadAccuracy(checker, list[i], format, &standard->ranges[i]) != 0)
            return -1;
        // Ranges in increasing order, one for every reading only alone and last.
        if (i > 0 && !(standard->ranges[i - 1].range > 0.0 &&
                       (standard->ranges[i].range <= 0.0 || standard->ranges[i].range > standard->ranges[i - 1].range)))
            return Refuse(checker, "%s", "the ranges are not in increasing order");
        Leave(checker, itemAt);
    }
    Leave(checker, listAt);
    Leave(checker, at);
    return 0;
}

// Needs record->date and record->formatVersion filled before the call: the day decides both
// overdue flags, and the version decides which pair of keys and which reader is used. Both
// standards must be read before the checks at the end, which compare them.
int ReadStandards(RecordChecker *checker, const Json &object, VerificationRecord *record) {
    const RecordField *key = &TOP_FIELDS[KEY_STANDARDS];
    size_t at = Enter(checker, key->key);
    const Json &field = Field(object, key);
    const RecordField *fields = STANDARDS_FIELDS;
    char day[DAY_TEXT_SIZE];
    // The first ten characters of the date are its day; the time of day after them plays no part
    // in whether a standard is overdue.
    snprintf(day, sizeof day, "%.10s", record->date);
    int32_t format = record->formatVersion;
    bool one = format == 1;
    bool three = format == RECORD_INSTRUMENT_FORMAT_VERSION;
    if (CheckObject(checker, field, &STANDARDS_OBJECT, format) != 0 ||
        ReadKeptFields(checker, field, &STANDARDS_OBJECT, format, record) != 0 ||
        (one ? ReadStandardOne(checker, field, &fields[KEY_STANDARDS_METER_ONE], true, day, &record->meter)
             : ReadStandardTwo(checker, field, &fields[KEY_STANDARDS_METER], day, format, &record->meter)) != 0 ||
        (one ? ReadStandardOne(checker, field, &fields[KEY_STANDARDS_THERMOMETER_ONE], false, day,
                               &record->thermometer)
             : ReadStandardTwo(checker, field, &fields[KEY_STANDARDS_THERMOMETER], day, format,
                               &record->thermometer)) != 0)
        return -1;
    // verify writes format 3 only for a standard read over SCPI.
    if (three && !record->meter.hasInstrument && !record->thermometer.hasInstrument)
        return Refuse(checker, "%s", "format 3 without a standard read over SCPI: format 2 holds such a record");
    // Traceable needs both standards named. One named and one not, or neither, requires false; a
    // record that claims less than its standards give is refused as well as one that claims more.
    bool both = record->meter.named && record->thermometer.named;
    if (record->traceable != both)
        return Refuse(checker, "traceable is %s, but the meter and the thermometer are %s",
                      record->traceable ? "true" : "false", both ? "both named" : "not both named");
    Leave(checker, at);
    return 0;
}

// Type and address are read together because each limits the other: Ethernet must have an address
// and USB must have null.
int ReadConnection(RecordChecker *checker, const Json &object, VerificationRecord *record) {
    const RecordField *key = &TOP_FIELDS[KEY_CONNECTION];
    size_t at = Enter(checker, key->key);
    const Json &field = Field(object, key);
    const RecordField *addressKey = &CONNECTION_FIELDS[KEY_CONNECTION_ADDRESS];
    int32_t type = 0;
    if (CheckObject(checker, field, &CONNECTION_OBJECT, record->formatVersion) != 0 ||
        ReadChoice(checker, field, &CONNECTION_FIELDS[KEY_CONNECTION_TYPE], &type) != 0)
        return -1;
    // ReadChoice gives the position in the description's list of choices, so this 1 depends on
    // Ethernet being the second one there.
    record->ethernet = type == 1;
    size_t addressAt = Enter(checker, addressKey->key);
    const Json &address = Field(field, addressKey);
    record->address[0] = '\0';
    if (!address.is_null()) {
        const std::string *value = nullptr;
        if (CheckString(checker, address, ADDRESS_CHARACTER_LIMIT, &value) != 0)
            return -1;
        // An address is shown on the certificate: no control character there either.
        if (HoldsControlCharacter(value->data(), value->size()))
            return Refuse(checker, "holds a control character");
        snprintf(record->address, sizeof record->address, "%s", value->c_str());
    }
    // True in the two contradictory cases: Ethernet with a null address (true != false) and USB
    // with an address (false != true). It comes before Leave, so the problem names the address and
    // not the type.
    if (record->ethernet != !address.is_null())
        return Refuse(checker, "%s", record->ethernet ? "Ethernet needs an address" : "USB has no address");
    Leave(checker, addressAt);
    Leave(checker, at);
    return 0;
}

// The table has to be complete: a missing or an extra slot refuses the record, as a slot's
// position is the only thing that says which constant it is. ReadRecord later computes the
// checksum over the values stored here.
int ReadConstants(RecordChecker *checker, const Json &object, VerificationRecord *record) {
    const RecordField *key = &TOP_FIELDS[KEY_CONSTANTS];
    size_t at = Enter(checker, key->key);
    const Json &field = Field(object, key);
    if (!field.is_array() || field.size() != (size_t)key->high)
        return Refuse(checker, "not a list of exactly %d numbers", (int)key->high);
    // The loop runs to CAL_CONSTANT_COUNT while the length was checked against the description's
    // limit. The two must stay equal, since indexing a constant JSON array past its end is
    // undefined.
    for (size_t slot = 0; slot < CAL_CONSTANT_COUNT; slot++) {
        const Json &item = field[slot];
        if (!item.is_number())
            return Refuse(checker, "slot %d is not a number", (int)slot);
        record->table.constants[slot] = item.get<double>();
        if (!isfinite(record->table.constants[slot]))
            return Refuse(checker, "slot %d is not a finite number", (int)slot);
    }
    Leave(checker, at);
    return 0;
}

// Reads the rule and its guard band as two separate choices and accepts them only as a pair.
int ReadDecisionRule(RecordChecker *checker, const Json &object, VerificationRecord *record) {
    const RecordField *key = &TOP_FIELDS[KEY_DECISION_RULE];
    size_t at = Enter(checker, key->key);
    const Json &field = Field(object, key);
    const RecordField *fields = DECISION_RULE_FIELDS;
    int32_t format = record->formatVersion;
    int32_t name = 0;
    int32_t band = 0;
    int64_t simpleTur = SIMPLE_TUR_AT_LEAST;
    if (CheckObject(checker, field, &DECISION_RULE_OBJECT, format) != 0 ||
        (InFormat(&fields[KEY_RULE_SIMPLE_TUR], format) &&
         ReadInteger(checker, field, &fields[KEY_RULE_SIMPLE_TUR], &simpleTur) != 0) ||
        ReadChoice(checker, field, &fields[KEY_RULE_NAME], &name) != 0 ||
        ReadChoice(checker, field, &fields[KEY_RULE_GUARD_BAND], &band) != 0 ||
        ReadKeptFields(checker, field, &DECISION_RULE_OBJECT, format, record) != 0)
        return -1;
    // DECISION_RULE_NAMES and GUARD_BAND_NAMES run in parallel, so a rule and its band share one
    // index: rule 1 with band 0 is refused. The index is also cast to DecisionRule below, so a new
    // rule goes to the same position in both lists and in the enum.
    if (name != band)
        return Refuse(checker, "the %s rule has a guard band of %s", DECISION_RULE_NAMES[name],
                      GUARD_BAND_NAMES[name]);
    record->rule = (DecisionRule)name;
    Leave(checker, at);
    return 0;
}

// An empty list is valid and gives a count of 0. The upper limit is checked before the loop, which
// writes one slot of record->exclusions for each item.
int ReadExclusions(RecordChecker *checker, const Json &object, VerificationRecord *record) {
    const RecordField *key = &TOP_FIELDS[KEY_EXCLUSIONS];
    size_t at = Enter(checker, key->key);
    const Json &field = Field(object, key);
    if (!field.is_array())
        return Refuse(checker, "not a list");
    if (field.size() > (size_t)key->high)
        return Refuse(checker, "more than %d exclusions", (int)key->high);
    record->exclusionCount = (int32_t)field.size();
    for (size_t i = 0; i < field.size(); i++) {
        size_t itemAt = EnterItem(checker, i);
        if (ReadTextField(checker, field[i], record->exclusions[i]) != 0)
            return -1;
        Leave(checker, itemAt);
    }
    Leave(checker, at);
    return 0;
}

// "1, 2 and 3": the formats this reader reads.
void FormatsRead(char text[32]) {
    // snprintf returns the length it wanted, not the length it wrote, so used can pass 32 when the
    // text is cut. The loop condition then stops before 32 - used wraps round to a huge size.
    size_t used = 0;
    text[0] = '\0';
    for (int32_t format = RECORD_OLDEST_FORMAT; format <= RECORD_NEWEST_FORMAT && used < 32; format++) {
        const char *joint = format == RECORD_OLDEST_FORMAT ? "" : format == RECORD_NEWEST_FORMAT ? " and " : ", ";
        int n = snprintf(text + used, 32 - used, "%s%d", joint, (int)format);
        used += n > 0 ? (size_t)n : 0;
    }
}

// Runs before CheckObject has seen the root, since the version read here selects the fields to
// check. It therefore tests types itself and relies on ReadRecord having found the three keys.
int ReadHeader(RecordChecker *checker, const Json &root, VerificationRecord *record) {
    const RecordField *formatKey = &TOP_FIELDS[KEY_FORMAT];
    size_t at = Enter(checker, formatKey->key);
    const Json &format = Field(root, formatKey);
    if (!format.is_string() || format.get_ref<const std::string &>() != formatKey->constantText)
        return Refuse(checker, "not \"%s\"", formatKey->constantText);
    Leave(checker, at);
    const RecordField *versionKey = &TOP_FIELDS[KEY_FORMAT_VERSION];
    at = Enter(checker, versionKey->key);
    const Json &version = Field(root, versionKey);
    char formats[32];
    FormatsRead(formats);
    double number = version.is_number() ? version.get<double>() : 0.0;
    if (!version.is_number())
        return Refuse(checker, "not a number: this vantrel-device reads records of format versions %s", formats);
    // Works on a double, so 2 and 2.0 are both format 2, while 2.5 fails the floor test. The
    // condition is written as a negated whole so that a value that compares false with everything
    // is refused too. After it the cast to int32_t loses nothing.
    if (!(number >= (double)RECORD_OLDEST_FORMAT && number <= (double)RECORD_NEWEST_FORMAT && floor(number) == number))
        return Refuse(checker, "%.17g is not a format this vantrel-device reads: it reads records of format versions "
                               "%s", number, formats);
    record->formatVersion = (int32_t)number;
    Leave(checker, at);
    const RecordField *toolKey = &TOP_FIELDS[KEY_TOOL_VERSION];
    at = Enter(checker, toolKey->key);
    const Json &tool = Field(root, toolKey);
    // Strictly less than the buffer's size, which leaves room for the terminating zero, so the
    // copy below is not cut short.
    bool versionFits = tool.is_string() && tool.get_ref<const std::string &>().size() < RECORD_VERSION_SIZE;
    if (versionFits) {
        const std::string &text = tool.get_ref<const std::string &>();
        size_t dot = text.find('.');
        // Needs a digit on each side of the first dot. For "1.4" the dot is at 1, and 1 > 0 and 2
        // < 3 hold; ".4" fails the first test and "1." the second. "1.4.2" passes here but fails
        // in the loop, where its second dot is neither the first one nor a digit.
        versionFits = dot != std::string::npos && dot > 0 && dot + 1 < text.size();
        for (size_t i = 0; i < text.size() && versionFits; i++)
            versionFits = i == dot || (text[i] >= '0' && text[i] <= '9');
        if (versionFits)
            snprintf(record->toolVersion, sizeof record->toolVersion, "%s", text.c_str());
    }
    if (!versionFits)
        return Refuse(checker, "%s", "not a version N.N");
    Leave(checker, at);
    return 0;
}

// The model is read as a choice and stored as the matching entry of EDITION_NAMES. ReadRecord
// compares it with the name the edition flag gives once the rest has been read.
int ReadItem(RecordChecker *checker, const Json &root, VerificationRecord *record) {
    const RecordField *key = &TOP_FIELDS[KEY_ITEM];
    size_t at = Enter(checker, key->key);
    const Json &field = Field(root, key);
    RecordItem *item = &record->item;
    int32_t model = 0;
    if (CheckObject(checker, field, &ITEM_OBJECT, record->formatVersion) != 0 ||
        ReadKeptFields(checker, field, &ITEM_OBJECT, record->formatVersion, item) != 0 ||
        ReadChoice(checker, field, &ITEM_FIELDS[KEY_ITEM_MODEL], &model) != 0)
        return -1;
    snprintf(item->model, sizeof item->model, "%s", EDITION_NAMES[model]);
    Leave(checker, at);
    return 0;
}

// A temperature where its field's window has it: the bench's (the
// thermometer's) or the device's own sensor's.
int CheckTemperature(RecordChecker *checker, const RecordField *field, double celsius) {
    FigureWindow window;
    FieldWindowOf(field, QUANTITY_TEMPERATURE, &window);
    size_t at = Enter(checker, field->key);
    // The window comes from the field's own description, so one function serves both the bench and
    // the device's sensor, and the message explains whichever limit was applied.
    if (!InWindow(window, celsius))
        return Refuse(checker, "%.17g is outside %g to %g degrees C, where %s", celsius, window.low, window.high,
                      field->window == WINDOW_SENSOR ? "any reading of the device's own sensor lies"
                                                     : "verify takes a bench temperature");
    Leave(checker, at);
    return 0;
}

int ReadConditions(RecordChecker *checker, const Json &root, VerificationRecord *record) {
    const RecordField *key = &TOP_FIELDS[KEY_CONDITIONS];
    size_t at = Enter(checker, key->key);
    const Json &field = Field(root, key);
    const RecordField *fields = CONDITIONS_FIELDS;
    RecordConditions *conditions = &record->conditions;
    if (CheckObject(checker, field, &CONDITIONS_OBJECT, record->formatVersion) != 0 ||
        ReadKeptFields(checker, field, &CONDITIONS_OBJECT, record->formatVersion, conditions) != 0)
        return -1;
    // The ambient temperature is optional and is held to its window only when it was given;
    // otherwise a value nobody recorded could refuse the record.
    if (CheckTemperature(checker, &fields[KEY_CONDITIONS_TEMPERATURE], conditions->temperature) != 0 ||
        (conditions->hasAmbientTemperature &&
         CheckTemperature(checker, &fields[KEY_CONDITIONS_AMBIENT], conditions->ambientTemperature) != 0) ||
        CheckTemperature(checker, &fields[KEY_CONDITIONS_DEVICE_START], conditions->deviceTemperatureStart) != 0 ||
        CheckTemperature(checker, &fields[KEY_CONDITIONS_DEVICE_END], conditions->deviceTemperatureEnd) != 0)
        return -1;
    // Set only here, after the checks. A format 1 record never gets this far and keeps the false
    // from ParseRecord's clearing.
    record->hasConditions = true;
    Leave(checker, at);
    return 0;
}

// The order of the calls carries meaning: header, then top-level fields, then the parts that use
// them, then the checks that compare parts. Moving a step up can make it compare against fields
// that are still zero.
int ReadRecord(RecordChecker *checker, const Json &root, VerificationRecord *record) {
    const RecordField *fields = TOP_FIELDS;
    if (!root.is_object())
        return Refuse(checker, "%s", "not an object");
    // The format first: its version says which fields there are.
    for (int32_t key : {KEY_FORMAT, KEY_FORMAT_VERSION, KEY_TOOL_VERSION}) {
        if (root.find(fields[key].key) == root.end())
            return Refuse(checker, "'%s' is missing", fields[key].key);
    }
    if (ReadHeader(checker, root, record) != 0)
        return -1;
    int32_t format = record->formatVersion;
    bool two = format >= 2;
    int32_t edition = 0;
    if (CheckObject(checker, root, &TOP_OBJECT, format) != 0 ||
        ReadKeptFields(checker, root, &TOP_OBJECT, format, record) != 0 ||
        ReadConnection(checker, root, record) != 0 ||
        ReadChoice(checker, root, &fields[KEY_EDITION], &edition) != 0 ||
        (InFormat(&fields[KEY_ITEM], format) && ReadItem(checker, root, record) != 0) ||
        ReadConstants(checker, root, record) != 0 || ReadStandards(checker, root, record) != 0)
        return -1;
    if (InFormat(&fields[KEY_CONDITIONS], format)) {
        if (ReadConditions(checker, root, record) != 0)
            return -1;
        const RecordField *probability = &fields[KEY_COVERAGE_PROBABILITY];
        size_t at = Enter(checker, probability->key);
        const Json &value = Field(root, probability);
        // Compared exactly, without a tolerance: the field is a constant of the format, and the
        // same decimal text reads to the same double.
        if (!value.is_number() || value.get<double>() != probability->constantNumber)
            return Refuse(checker, "not %.2f", probability->constantNumber);
        Leave(checker, at);
    } else {
        int64_t coverage = 0;
        RecordConditions *conditions = &record->conditions;
        if (ReadInteger(checker, root, &fields[KEY_COVERAGE_FACTOR], &coverage) != 0 ||
            CheckTemperature(checker, &fields[KEY_TEMPERATURE_START], conditions->deviceTemperatureStart) != 0 ||
            CheckTemperature(checker, &fields[KEY_TEMPERATURE_END], conditions->deviceTemperatureEnd) != 0)
            return -1;
        // What format 1 did not record: the item beyond its edition.
        snprintf(record->item.manufacturer, sizeof record->item.manufacturer, "%s", "Morvane");
        snprintf(record->item.model, sizeof record->item.model, "%s", EditionName(record->editionFlag));
    }
    record->hasBudget = two;
    if (ReadDecisionRule(checker, root, record) != 0 || ReadExclusions(checker, root, record) != 0 ||
        ReadQuantities(checker, root, record) != 0)
        return -1;
    // Asked from format 2 on, where the file states a model. In format 1 the model was just
    // derived from the flag, so comparing them would prove nothing.
    if (two && strcmp(record->item.model, EditionName(record->editionFlag)) != 0)
        return Refuse(checker, "item.model '%.60s' is not the edition's name, '%s'", record->item.model,
                      EditionName(record->editionFlag));
    // Format 1 has no bench temperature, so the reference of the first temperature point stands in
    // for it, or 0 without that quantity. This has to follow ReadQuantities, which supplies the
    // points; hasConditions stays false and tells such a value from a recorded one.
    if (!two) {
        const RecordQuantity *sensor = FindQuantity(record, QUANTITY_TEMPERATURE);
        record->conditions.temperature = sensor != nullptr ? sensor->points[0].reference : 0.0;
    }
    // The position in EDITION_NAMES decides here: 1 is the Apex. The edition's text and the
    // numeric flag are separate fields of the file, and both must name the same edition.
    record->apex = edition == 1;
    if (record->apex != IsApexEdition(record->editionFlag))
        return Refuse(checker, "edition '%s' is not that of edition flag %.17g", EDITION_NAMES[edition],
                      record->editionFlag);
    // Comparing text gives the order in time as long as both stamps have the same width with the
    // largest unit first. Equal stamps pass.
    if (strcmp(record->finished, record->date) < 0)
        return Refuse(checker, "finished %s lies before date %s", record->finished, record->date);
    size_t at = Enter(checker, fields[KEY_TABLE_CRC32].key);
    const Json &crc = Field(root, &fields[KEY_TABLE_CRC32]);
    // The length is settled first, so the loop can index eight characters. Upper-case digits are
    // refused here with their own message; otherwise the strcmp below would report a changed table
    // for a mere difference in case.
    bool hex = crc.is_string() && crc.get_ref<const std::string &>().size() == 8;
    for (size_t i = 0; hex && i < 8; i++) {
        char c = crc.get_ref<const std::string &>()[i];
        hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    }
    if (!hex)
        return Refuse(checker, "%s", "not 8 lower-case hex digits");
    snprintf(record->tableCrc32, sizeof record->tableCrc32, "%s", crc.get_ref<const std::string &>().c_str());
    // Computed from the parsed constants and not from the file's text: writing 1.0 as 1.00 changes
    // nothing, while a digit that changes the stored value does.
    char computed[RECORD_CHECKSUM_SIZE];
    FormatTableChecksum(&record->table, computed);
    if (strcmp(computed, record->tableCrc32) != 0)
        return Refuse(checker, "%s is not the checksum of the constants, %s: the table was changed", record->tableCrc32,
                      computed);
    Leave(checker, at);
    // The overall verdict must equal the worst one among the quantities, so a single quantity
    // edited without the overall verdict, or the reverse, is noticed. Both must be filled by now.
    Verdict worst = WorstVerdict(record->quantities, record->quantityCount);
    if (record->verdict != worst)
        return Refuse(checker, "verdict '%s' is not its worst quantity's, '%s'", VERDICT_NAMES[record->verdict],
                      VERDICT_NAMES[worst]);
    return 0;
}

}  // namespace

int ParseRecord(const char *text, size_t length, VerificationRecord *record, char problem[PROBLEM_TEXT_SIZE]) {
    RecordChecker checker;
    checker.path[0] = '\0';
    checker.problem = problem;
    problem[0] = '\0';
    // Later steps count on zero as "not given", as with hasConditions in format 1. Clearing bytes
    // this way requires VerificationRecord to stay plain data, without strings or containers as
    // members.
    memset(record, 0, sizeof *record);
    Json root;
    if (ParseUniqueKeys(&checker, text, length, &root) != 0)
        return -1;
    return ReadRecord(&checker, root, record);
}

int LoadRecord(const char *path, VerificationRecord *record) {
    // Static because a megabyte is too much for many stacks. All calls share this buffer, so two
    // threads must not load records at the same time.
    static char text[RECORD_FILE_LIMIT + 1];
    return LoadToolFile(path, text, RECORD_FILE_LIMIT, "a record",
                        [](const char *whole, size_t length, void *parsed, char problem[PROBLEM_TEXT_SIZE]) {
                            // The lambda captures nothing; the record travels through the void
                            // pointer, so the cast must match the type of the last argument passed
                            // below.
                            return ParseRecord(whole, length, static_cast<VerificationRecord *>(parsed), problem);
                        },
                        record);
}
