#include "vantrel-device/record/record_read.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "calibration/cal_option.h"
#include "vantrel-device/basics/edition_name.h"
#include "vantrel-device/basics/free_text.h"
#include "vantrel-device/basics/tool_files.h"
#include "vantrel-device/record/budget.h"
#include "vantrel-device/record/figure_bounds.h"
#include "vantrel-device/record/record_fields.h"
#include "vantrel-device/record/record_read_instrument.h"
#include "vantrel-device/record/record_read_points.h"
#include "vantrel-device/record/record_text.h"

namespace {

enum { ADDRESS_CHARACTER_LIMIT = 15 };

// Overdue when due lies before the record's UTC day: the dates decide, not an edit.
int CheckOverdue(RecordChecker *checker, const RecordStandard *standard, const char *recordDay) {
    bool overdue = IsDayBefore(standard->due, recordDay);
    if (standard->overdue != overdue)
        return Refuse(checker, "says overdue is %s, but due %s and the record's day %s say %s",
                      standard->overdue ? "true" : "false", standard->due, recordDay, overdue ? "true" : "false");
    return 0;
}

// A standard's range or fixed part below a million volts or degrees C.
int CheckStandardFigure(RecordChecker *checker, const char *key, double value) {
    size_t at = Enter(checker, key);
    if (!(value <= STANDARD_FIGURE_AT_MOST))
        return Refuse(checker, "%.17g is above %g: no bench standard reaches that far", value, STANDARD_FIGURE_AT_MOST);
    Leave(checker, at);
    return 0;
}

// Format 1: a named standard with one accuracy for every reading, or null.
int ReadStandardOne(RecordChecker *checker, const Json &object, const char *key, bool isMeter, const char *recordDay,
                    RecordStandard *standard) {
    size_t at = Enter(checker, key);
    const Json &field = Field(object, key);
    memset(standard, 0, sizeof *standard);
    if (field.is_null()) {
        Leave(checker, at);
        return 0;
    }
    const char *const meterKeys[] = {"identification", "certificate", "due", "overdue", "accuracy_fraction",
                                     "accuracy_fixed"};
    const char *const thermometerKeys[] = {"identification", "certificate", "due", "overdue", "accuracy"};
    if (isMeter ? CheckObject(checker, field, meterKeys, 6) : CheckObject(checker, field, thermometerKeys, 5))
        return -1;
    standard->named = true;
    standard->rangeCount = 1;
    StandardAccuracy *accuracy = &standard->ranges[0];
    accuracy->kind = ACCURACY_SPECIFICATION;
    if (ReadText(checker, field, "identification", standard->identification) != 0 ||
        ReadText(checker, field, "certificate", standard->certificate) != 0 ||
        ReadDay(checker, field, "due", standard->due) != 0 || ReadBool(checker, field, "overdue", &standard->overdue))
        return -1;
    if (isMeter) {
        if (ReadBoundedNumber(checker, field, "accuracy_fraction", BOUND_FRACTION, &accuracy->readingFraction) != 0 ||
            ReadBoundedNumber(checker, field, "accuracy_fixed", BOUND_AT_LEAST_ZERO, &accuracy->fixed) != 0 ||
            CheckStandardFigure(checker, "accuracy_fixed", accuracy->fixed) != 0)
            return -1;
    } else if (ReadBoundedNumber(checker, field, "accuracy", BOUND_AT_LEAST_ZERO, &accuracy->fixed) != 0 ||
               CheckStandardFigure(checker, "accuracy", accuracy->fixed) != 0) {
        return -1;
    }
    if (CheckOverdue(checker, standard, recordDay) != 0)
        return -1;
    Leave(checker, at);
    return 0;
}

int ReadAccuracy(RecordChecker *checker, const Json &field, StandardAccuracy *accuracy) {
    const char *const keys[] = {"range", "reading_fraction", "range_fraction", "fixed", "kind", "coverage_factor"};
    if (CheckObject(checker, field, keys, 6) != 0)
        return -1;
    accuracy->range = 0.0;
    int32_t kind = 0;
    if ((!Field(field, "range").is_null() &&
         ReadBoundedNumber(checker, field, "range", BOUND_ABOVE_ZERO, &accuracy->range) != 0) ||
        ReadBoundedNumber(checker, field, "reading_fraction", BOUND_FRACTION, &accuracy->readingFraction) != 0 ||
        ReadBoundedNumber(checker, field, "range_fraction", BOUND_FRACTION, &accuracy->rangeFraction) != 0 ||
        ReadBoundedNumber(checker, field, "fixed", BOUND_AT_LEAST_ZERO, &accuracy->fixed) != 0 ||
        ReadChoice(checker, field, "kind", ACCURACY_KIND_NAMES, ACCURACY_KIND_COUNT, &kind) != 0 ||
        CheckStandardFigure(checker, "range", accuracy->range) != 0 ||
        CheckStandardFigure(checker, "fixed", accuracy->fixed) != 0)
        return -1;
    accuracy->kind = (AccuracyKind)kind;
    accuracy->coverageFactor = 0.0;
    size_t at = Enter(checker, "coverage_factor");
    bool expanded = accuracy->kind == ACCURACY_EXPANDED;
    if (Field(field, "coverage_factor").is_null() == expanded)
        return Refuse(checker, "%s", expanded ? "an expanded uncertainty needs its k" : "a specification has no k");
    Leave(checker, at);
    if (expanded && ReadBoundedNumber(checker, field, "coverage_factor", BOUND_ABOVE_ZERO, &accuracy->coverageFactor) != 0)
        return -1;
    if (accuracy->range <= 0.0 && accuracy->rangeFraction != 0.0)
        return Refuse(checker, "%s", "range_fraction needs a range");
    return 0;
}

// Format 2: named or the stated default, with its accuracy on each range;
// format 3 adds the instrument read over SCPI, if it was.
int ReadStandardTwo(RecordChecker *checker, const Json &object, const char *key, const char *recordDay,
                    bool three, RecordStandard *standard) {
    size_t at = Enter(checker, key);
    const Json &field = Field(object, key);
    memset(standard, 0, sizeof *standard);
    const char *const keys[] = {"named", "identification", "certificate", "due", "overdue", "accuracy"};
    const char *const keysThree[] = {"named", "identification", "certificate", "due", "overdue", "instrument", "accuracy"};
    if ((three ? CheckObject(checker, field, keysThree, 7) : CheckObject(checker, field, keys, 6)) != 0 ||
        (three && ReadStandardInstrument(checker, field, strcmp(key, "meter") == 0, standard) != 0) ||
        ReadBool(checker, field, "named", &standard->named) != 0 ||
        ReadText(checker, field, "identification", standard->identification) != 0 ||
        ReadBool(checker, field, "overdue", &standard->overdue) != 0)
        return -1;
    if (standard->named) {
        if (ReadText(checker, field, "certificate", standard->certificate) != 0 ||
            ReadDay(checker, field, "due", standard->due) != 0 || CheckOverdue(checker, standard, recordDay) != 0)
            return -1;
    } else if (!Field(field, "certificate").is_null() || !Field(field, "due").is_null() || standard->overdue) {
        return Refuse(checker, "%s", "a standard not named has no certificate, no due date and is not overdue");
    }
    size_t listAt = Enter(checker, "accuracy");
    const Json &list = Field(field, "accuracy");
    if (!list.is_array() || list.empty() || list.size() > STANDARD_RANGE_LIMIT)
        return Refuse(checker, "not a list of 1 to %d accuracies", (int)STANDARD_RANGE_LIMIT);
    standard->rangeCount = (int32_t)list.size();
    for (size_t i = 0; i < list.size(); i++) {
        size_t itemAt = EnterItem(checker, i);
        if (ReadAccuracy(checker, list[i], &standard->ranges[i]) != 0)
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

int ReadStandards(RecordChecker *checker, const Json &object, VerificationRecord *record) {
    size_t at = Enter(checker, "standards");
    const Json &field = Field(object, "standards");
    const char *const keys[] = {"traceable", "allow_overdue", "meter", "thermometer"};
    char day[DAY_TEXT_SIZE];
    snprintf(day, sizeof day, "%.10s", record->date);
    bool one = record->formatVersion == 1;
    bool three = record->formatVersion == RECORD_INSTRUMENT_FORMAT_VERSION;
    if (CheckObject(checker, field, keys, 4) != 0 || ReadBool(checker, field, "traceable", &record->traceable) != 0 ||
        ReadBool(checker, field, "allow_overdue", &record->allowOverdue) != 0 ||
        (one ? ReadStandardOne(checker, field, "meter", true, day, &record->meter)
             : ReadStandardTwo(checker, field, "meter", day, three, &record->meter)) != 0 ||
        (one ? ReadStandardOne(checker, field, "thermometer", false, day, &record->thermometer)
             : ReadStandardTwo(checker, field, "thermometer", day, three, &record->thermometer)) != 0)
        return -1;
    // verify writes format 3 only for a standard read over SCPI.
    if (three && !record->meter.hasInstrument && !record->thermometer.hasInstrument)
        return Refuse(checker, "%s", "format 3 without a standard read over SCPI: format 2 holds such a record");
    bool both = record->meter.named && record->thermometer.named;
    if (record->traceable != both)
        return Refuse(checker, "traceable is %s, but the meter and the thermometer are %s",
                      record->traceable ? "true" : "false", both ? "both named" : "not both named");
    Leave(checker, at);
    return 0;
}

int ReadConnection(RecordChecker *checker, const Json &object, VerificationRecord *record) {
    size_t at = Enter(checker, "connection");
    const Json &field = Field(object, "connection");
    const char *const keys[] = {"type", "address"};
    const char *const types[] = {"USB", "Ethernet"};
    int32_t type = 0;
    if (CheckObject(checker, field, keys, 2) != 0 || ReadChoice(checker, field, "type", types, 2, &type) != 0)
        return -1;
    record->ethernet = type == 1;
    size_t addressAt = Enter(checker, "address");
    const Json &address = Field(field, "address");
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
    if (record->ethernet != !address.is_null())
        return Refuse(checker, "%s", record->ethernet ? "Ethernet needs an address" : "USB has no address");
    Leave(checker, addressAt);
    Leave(checker, at);
    return 0;
}

int ReadConstants(RecordChecker *checker, const Json &object, VerificationRecord *record) {
    size_t at = Enter(checker, "constants");
    const Json &field = Field(object, "constants");
    if (!field.is_array() || field.size() != CAL_CONSTANT_COUNT)
        return Refuse(checker, "not a list of exactly %d numbers", (int)CAL_CONSTANT_COUNT);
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

int ReadDecisionRule(RecordChecker *checker, const Json &object, VerificationRecord *record) {
    size_t at = Enter(checker, "decision_rule");
    const Json &field = Field(object, "decision_rule");
    const char *const keysOne[] = {"name", "guard_band", "statement"};
    const char *const keysTwo[] = {"name", "guard_band", "simple_tur_at_least", "statement"};
    bool two = record->formatVersion >= 2;
    int32_t name = 0;
    int32_t band = 0;
    int64_t simpleTur = SIMPLE_TUR_AT_LEAST;
    if ((two ? CheckObject(checker, field, keysTwo, 4) : CheckObject(checker, field, keysOne, 3)) != 0 ||
        (two && ReadInteger(checker, field, "simple_tur_at_least", SIMPLE_TUR_AT_LEAST, SIMPLE_TUR_AT_LEAST,
                            &simpleTur) != 0) ||
        ReadChoice(checker, field, "name", DECISION_RULE_NAMES, DECISION_RULE_COUNT, &name) != 0 ||
        ReadChoice(checker, field, "guard_band", GUARD_BAND_NAMES, DECISION_RULE_COUNT, &band) != 0 ||
        ReadText(checker, field, "statement", record->ruleStatement) != 0)
        return -1;
    if (name != band)
        return Refuse(checker, "the %s rule has a guard band of %s", DECISION_RULE_NAMES[name],
                      GUARD_BAND_NAMES[name]);
    record->rule = (DecisionRule)name;
    Leave(checker, at);
    return 0;
}

int ReadExclusions(RecordChecker *checker, const Json &object, VerificationRecord *record) {
    size_t at = Enter(checker, "exclusions");
    const Json &field = Field(object, "exclusions");
    if (!field.is_array())
        return Refuse(checker, "not a list");
    if (field.size() > RECORD_EXCLUSION_LIMIT)
        return Refuse(checker, "more than %d exclusions", (int)RECORD_EXCLUSION_LIMIT);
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

int ReadHeader(RecordChecker *checker, const Json &root, VerificationRecord *record) {
    size_t at = Enter(checker, "format");
    const Json &format = Field(root, "format");
    if (!format.is_string() || format.get_ref<const std::string &>() != "vantrel-device record")
        return Refuse(checker, "%s", "not \"vantrel-device record\"");
    Leave(checker, at);
    at = Enter(checker, "format_version");
    const Json &version = Field(root, "format_version");
    double number = version.is_number() ? version.get<double>() : 0.0;
    if (!version.is_number())
        return Refuse(checker, "%s", "not a number: this vantrel-device reads records of format versions 1, 2 and 3");
    if (!(number == 1 || number == 2 || number == (double)RECORD_INSTRUMENT_FORMAT_VERSION))
        return Refuse(checker, "%.17g is not a format this vantrel-device reads: it reads records of format versions "
                               "1, 2 and 3", number);
    record->formatVersion = (int32_t)number;
    Leave(checker, at);
    at = Enter(checker, "tool_version");
    const Json &tool = Field(root, "tool_version");
    bool versionFits = tool.is_string() && tool.get_ref<const std::string &>().size() < RECORD_VERSION_SIZE;
    if (versionFits) {
        const std::string &text = tool.get_ref<const std::string &>();
        size_t dot = text.find('.');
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

int ReadItem(RecordChecker *checker, const Json &root, VerificationRecord *record) {
    size_t at = Enter(checker, "item");
    const Json &field = Field(root, "item");
    const char *const keys[] = {"manufacturer", "model", "serial"};
    RecordItem *item = &record->item;
    if (CheckObject(checker, field, keys, 3) != 0 || ReadText(checker, field, "manufacturer", item->manufacturer) != 0 ||
        ReadText(checker, field, "model", item->model) != 0)
        return -1;
    size_t serialAt = Enter(checker, "serial");
    item->hasSerial = !Field(field, "serial").is_null();
    if (item->hasSerial && ReadTextField(checker, Field(field, "serial"), item->serial) != 0)
        return -1;
    Leave(checker, serialAt);
    Leave(checker, at);
    return 0;
}

int ReadReceipt(RecordChecker *checker, const Json &root, VerificationRecord *record) {
    size_t at = Enter(checker, "received");
    record->hasReceived = !Field(root, "received").is_null();
    Leave(checker, at);
    if (record->hasReceived && ReadDay(checker, root, "received", record->received) != 0)
        return -1;
    at = Enter(checker, "condition");
    record->hasCondition = !Field(root, "condition").is_null();
    if (record->hasCondition && ReadTextField(checker, Field(root, "condition"), record->condition) != 0)
        return -1;
    Leave(checker, at);
    return 0;
}

// A temperature where the bench's (the thermometer's) or the device's
// own sensor's can be.
int CheckTemperature(RecordChecker *checker, const char *key, double celsius, bool device) {
    FigureWindow window = device ? ReadingWindow(CAL_OPTION_TEMPERATURE) : StimulusWindow(CAL_OPTION_TEMPERATURE);
    size_t at = Enter(checker, key);
    if (!InWindow(window, celsius))
        return Refuse(checker, "%.17g is outside %g to %g degrees C, where %s", celsius, window.low, window.high,
                      device ? "any reading of the device's own sensor lies" : "verify takes a bench temperature");
    Leave(checker, at);
    return 0;
}

int CheckDeviceTemperatures(RecordChecker *checker, const char *startKey, const char *endKey,
                            const RecordConditions *conditions) {
    return CheckTemperature(checker, startKey, conditions->deviceTemperatureStart, true) != 0 ||
                   CheckTemperature(checker, endKey, conditions->deviceTemperatureEnd, true) != 0
               ? -1
               : 0;
}

int ReadConditions(RecordChecker *checker, const Json &root, VerificationRecord *record) {
    size_t at = Enter(checker, "conditions");
    const Json &field = Field(root, "conditions");
    const char *const keys[] = {"temperature", "device_temperature_start", "device_temperature_end",
                                "ambient_temperature", "relative_humidity"};
    RecordConditions *conditions = &record->conditions;
    if (CheckObject(checker, field, keys, 5) != 0 || ReadNumber(checker, field, "temperature", &conditions->temperature) != 0 ||
        ReadNumber(checker, field, "device_temperature_start", &conditions->deviceTemperatureStart) != 0 ||
        ReadNumber(checker, field, "device_temperature_end", &conditions->deviceTemperatureEnd) != 0 ||
        ReadOptionalNumber(checker, field, "ambient_temperature", BOUND_ANY, &conditions->hasAmbientTemperature,
                           &conditions->ambientTemperature) != 0 ||
        ReadOptionalNumber(checker, field, "relative_humidity", BOUND_AT_LEAST_ZERO, &conditions->hasHumidity,
                           &conditions->relativeHumidity) != 0)
        return -1;
    if (conditions->hasHumidity && conditions->relativeHumidity > 100.0) {
        Enter(checker, "relative_humidity");
        return Refuse(checker, "%.17g is above 100", conditions->relativeHumidity);
    }
    if (CheckTemperature(checker, "temperature", conditions->temperature, false) != 0 ||
        (conditions->hasAmbientTemperature &&
         CheckTemperature(checker, "ambient_temperature", conditions->ambientTemperature, false) != 0) ||
        CheckDeviceTemperatures(checker, "device_temperature_start", "device_temperature_end", conditions) != 0)
        return -1;
    record->hasConditions = true;
    Leave(checker, at);
    return 0;
}

int ReadRecord(RecordChecker *checker, const Json &root, VerificationRecord *record) {
    const char *const keysOne[] = {"format", "format_version", "kind", "asset", "technician", "date", "finished",
                                   "tool_version", "driver_version", "connection", "edition_flag", "edition",
                                   "constants", "table_crc32", "standards", "temperature_start", "temperature_end",
                                   "decision_rule", "coverage_factor", "exclusions", "quantities", "verdict"};
    const char *const keysTwo[] = {"format", "format_version", "kind", "asset", "technician", "date", "finished",
                                   "tool_version", "driver_version", "connection", "edition_flag", "edition", "item",
                                   "received", "condition", "constants", "table_crc32", "standards", "conditions",
                                   "decision_rule", "coverage_probability", "exclusions", "quantities", "verdict"};
    const char *const editions[] = {EditionName(0.0), EditionName(1.0)};
    if (!root.is_object())
        return Refuse(checker, "%s", "not an object");
    // The format first: its version says which fields there are.
    for (const char *key : {"format", "format_version", "tool_version"}) {
        if (root.find(key) == root.end())
            return Refuse(checker, "'%s' is missing", key);
    }
    if (ReadHeader(checker, root, record) != 0)
        return -1;
    bool two = record->formatVersion >= 2;
    int32_t kind = 0;
    if ((two ? CheckObject(checker, root, keysTwo, sizeof keysTwo / sizeof keysTwo[0])
             : CheckObject(checker, root, keysOne, sizeof keysOne / sizeof keysOne[0])) != 0 ||
        ReadChoice(checker, root, "kind", RECORD_KIND_NAMES, RECORD_KIND_COUNT, &kind) != 0 ||
        ReadText(checker, root, "asset", record->asset) != 0)
        return -1;
    record->kind = (RecordKind)kind;
    size_t at = Enter(checker, "technician");
    record->hasTechnician = !Field(root, "technician").is_null();
    if (record->hasTechnician && ReadTextField(checker, Field(root, "technician"), record->technician) != 0)
        return -1;
    Leave(checker, at);
    int32_t edition = 0;
    if (ReadUtc(checker, root, "date", record->date) != 0 || ReadUtc(checker, root, "finished", record->finished) != 0 ||
        ReadNumber(checker, root, "driver_version", &record->driverVersion) != 0 ||
        ReadConnection(checker, root, record) != 0 ||
        ReadNumber(checker, root, "edition_flag", &record->editionFlag) != 0 ||
        ReadChoice(checker, root, "edition", editions, 2, &edition) != 0 ||
        (two && (ReadItem(checker, root, record) != 0 || ReadReceipt(checker, root, record) != 0)) ||
        ReadConstants(checker, root, record) != 0 || ReadStandards(checker, root, record) != 0)
        return -1;
    if (two) {
        if (ReadConditions(checker, root, record) != 0)
            return -1;
        at = Enter(checker, "coverage_probability");
        const Json &probability = Field(root, "coverage_probability");
        if (!probability.is_number() || probability.get<double>() != COVERAGE_PROBABILITY)
            return Refuse(checker, "not %.2f", COVERAGE_PROBABILITY);
        Leave(checker, at);
    } else {
        int64_t coverage = 0;
        if (ReadNumber(checker, root, "temperature_start", &record->conditions.deviceTemperatureStart) != 0 ||
            ReadNumber(checker, root, "temperature_end", &record->conditions.deviceTemperatureEnd) != 0 ||
            ReadInteger(checker, root, "coverage_factor", 2, 2, &coverage) != 0 ||
            CheckDeviceTemperatures(checker, "temperature_start", "temperature_end", &record->conditions) != 0)
            return -1;
        // What format 1 did not record: the item beyond its edition.
        snprintf(record->item.manufacturer, sizeof record->item.manufacturer, "%s", "Morvane");
        snprintf(record->item.model, sizeof record->item.model, "%s", EditionName(record->editionFlag));
    }
    record->hasBudget = two;
    if (ReadDecisionRule(checker, root, record) != 0 || ReadExclusions(checker, root, record) != 0 ||
        ReadQuantities(checker, root, record) != 0 || ReadVerdict(checker, root, &record->verdict) != 0)
        return -1;
    if (two && strcmp(record->item.model, EditionName(record->editionFlag)) != 0)
        return Refuse(checker, "item.model '%.60s' is not the edition's name, '%s'", record->item.model,
                      EditionName(record->editionFlag));
    if (!two) {
        const RecordQuantity *sensor = FindQuantity(record, CAL_OPTION_TEMPERATURE);
        record->conditions.temperature = sensor != nullptr ? sensor->points[0].reference : 0.0;
    }
    record->apex = edition == 1;
    if (record->apex != IsApexEdition(record->editionFlag))
        return Refuse(checker, "edition '%s' is not that of edition flag %.17g", editions[edition],
                      record->editionFlag);
    if (strcmp(record->finished, record->date) < 0)
        return Refuse(checker, "finished %s lies before date %s", record->finished, record->date);
    at = Enter(checker, "table_crc32");
    const Json &crc = Field(root, "table_crc32");
    bool hex = crc.is_string() && crc.get_ref<const std::string &>().size() == 8;
    for (size_t i = 0; hex && i < 8; i++) {
        char c = crc.get_ref<const std::string &>()[i];
        hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    }
    if (!hex)
        return Refuse(checker, "%s", "not 8 lower-case hex digits");
    snprintf(record->tableCrc32, sizeof record->tableCrc32, "%s", crc.get_ref<const std::string &>().c_str());
    char computed[RECORD_CHECKSUM_SIZE];
    FormatTableChecksum(&record->table, computed);
    if (strcmp(computed, record->tableCrc32) != 0)
        return Refuse(checker, "%s is not the checksum of the constants, %s: the table was changed", record->tableCrc32,
                      computed);
    Leave(checker, at);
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
    memset(record, 0, sizeof *record);
    Json root;
    if (ParseUniqueKeys(&checker, text, length, &root) != 0)
        return -1;
    return ReadRecord(&checker, root, record);
}

int LoadRecord(const char *path, VerificationRecord *record) {
    static char text[RECORD_FILE_LIMIT + 1];
    return LoadToolFile(path, text, RECORD_FILE_LIMIT, "a record",
                        [](const char *whole, size_t length, void *parsed, char problem[PROBLEM_TEXT_SIZE]) {
                            return ParseRecord(whole, length, static_cast<VerificationRecord *>(parsed), problem);
                        },
                        record);
}
