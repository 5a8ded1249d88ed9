#include "vantrel-device/record/record_read.h"

#include <math.h>
#include <initializer_list>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <nlohmann/json.hpp>

#include "vantrel-device/basics/crc32.h"
#include "vantrel-device/basics/tool_files.h"
#include "vantrel-device/basics/number_text.h"

using Json = nlohmann::json;

namespace {

enum { PATH_SIZE = 96, TEXT_CHARACTER_LIMIT = 200, ADDRESS_CHARACTER_LIMIT = 15 };

// Where in the record the check is, for the message: "quantities[2].points[0].error".
struct Checker {
    char path[PATH_SIZE];
    char *problem;
};

#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
int Refuse(Checker *checker, const char *format, ...) {
    char reason[256];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(reason, sizeof reason, format, arguments);
    va_end(arguments);
    if (checker->path[0] != '\0')
        snprintf(checker->problem, PROBLEM_TEXT_SIZE, "%s: %s", checker->path, reason);
    else
        snprintf(checker->problem, PROBLEM_TEXT_SIZE, "%s", reason);
    return -1;
}

// Enters a field of the object at the current path; Leave restores it.
size_t Enter(Checker *checker, const char *key) {
    size_t length = strlen(checker->path);
    snprintf(checker->path + length, PATH_SIZE - length, "%s%s", length > 0 ? "." : "", key);
    return length;
}

size_t EnterItem(Checker *checker, size_t index) {
    size_t length = strlen(checker->path);
    snprintf(checker->path + length, PATH_SIZE - length, "[%d]", (int)index);
    return length;
}

void Leave(Checker *checker, size_t length) { checker->path[length] = '\0'; }

// An object holding exactly the keys listed, no other.
int CheckObject(Checker *checker, const Json &value, const char *const *keys, size_t keyCount) {
    if (!value.is_object())
        return Refuse(checker, "not an object");
    for (auto item = value.begin(); item != value.end(); ++item) {
        bool known = false;
        for (size_t i = 0; i < keyCount; i++)
            known = known || item.key() == keys[i];
        if (!known)
            return Refuse(checker, "holds '%.60s', which a record has not", item.key().c_str());
    }
    for (size_t i = 0; i < keyCount; i++) {
        if (value.find(keys[i]) == value.end())
            return Refuse(checker, "'%s' is missing", keys[i]);
    }
    return 0;
}

// Every key is present: CheckObject has seen to it.
const Json &Field(const Json &object, const char *key) { return *object.find(key); }

int ReadNumber(Checker *checker, const Json &object, const char *key, double *value) {
    size_t at = Enter(checker, key);
    const Json &field = Field(object, key);
    // nlohmann takes true for no number; the schema's number is no boolean.
    if (!field.is_number())
        return Refuse(checker, "not a number");
    *value = field.get<double>();
    if (!isfinite(*value))
        return Refuse(checker, "not a finite number");
    Leave(checker, at);
    return 0;
}

enum Bound { ANY, AT_LEAST_ZERO, ABOVE_ZERO };

int ReadBoundedNumber(Checker *checker, const Json &object, const char *key, Bound bound, double *value) {
    if (ReadNumber(checker, object, key, value) != 0)
        return -1;
    size_t at = Enter(checker, key);
    if (bound == AT_LEAST_ZERO && !(*value >= 0))
        return Refuse(checker, "%.17g is below 0", *value);
    if (bound == ABOVE_ZERO && !(*value > 0))
        return Refuse(checker, "%.17g is not above 0", *value);
    Leave(checker, at);
    return 0;
}

// The schema's integer: any number without a fraction (3 and 3.0 alike).
int ReadInteger(Checker *checker, const Json &object, const char *key, int64_t low, int64_t high, int64_t *value) {
    double number = 0;
    if (ReadNumber(checker, object, key, &number) != 0)
        return -1;
    size_t at = Enter(checker, key);
    if (floor(number) != number)
        return Refuse(checker, "%.17g is not a whole number", number);
    if (low == high && number != (double)low)
        return Refuse(checker, "%.17g is not %lld", number, (long long)low);
    if (number < (double)low || number > (double)high)
        return Refuse(checker, "%.17g is not %lld to %lld", number, (long long)low, (long long)high);
    *value = (int64_t)number;
    Leave(checker, at);
    return 0;
}

int ReadBool(Checker *checker, const Json &object, const char *key, bool *value) {
    size_t at = Enter(checker, key);
    const Json &field = Field(object, key);
    if (!field.is_boolean())
        return Refuse(checker, "not true or false");
    *value = field.get<bool>();
    Leave(checker, at);
    return 0;
}

// The characters of UTF-8 text, as the schema counts them.
size_t CharacterCount(const std::string &text) {
    size_t count = 0;
    for (char c : text)
        count += ((unsigned char)c & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

int CheckString(Checker *checker, const Json &field, size_t limit, const std::string **text) {
    if (!field.is_string())
        return Refuse(checker, "not a text");
    const std::string &value = field.get_ref<const std::string &>();
    if (value.empty())
        return Refuse(checker, "empty");
    if (CharacterCount(value) > limit)
        return Refuse(checker, "longer than %d characters", (int)limit);
    *text = &value;
    return 0;
}

// The schema's text: 1 to 200 characters, none of them a control character.
int ReadTextField(Checker *checker, const Json &field, char out[RECORD_TEXT_SIZE]) {
    const std::string *value = nullptr;
    if (CheckString(checker, field, TEXT_CHARACTER_LIMIT, &value) != 0)
        return -1;
    for (char c : *value) {
        if ((unsigned char)c < 0x20 || c == 0x7F)
            return Refuse(checker, "holds a control character");
    }
    // 200 characters of 4 bytes fit; the check keeps a fault from overrunning.
    if (value->size() >= RECORD_TEXT_SIZE)
        return Refuse(checker, "too long");
    memcpy(out, value->c_str(), value->size() + 1);
    return 0;
}

int ReadText(Checker *checker, const Json &object, const char *key, char out[RECORD_TEXT_SIZE]) {
    size_t at = Enter(checker, key);
    if (ReadTextField(checker, Field(object, key), out) != 0)
        return -1;
    Leave(checker, at);
    return 0;
}

// One of names, its index in *choice.
int ReadChoice(Checker *checker, const Json &object, const char *key, const char *const *names, size_t count,
               int32_t *choice) {
    size_t at = Enter(checker, key);
    const Json &field = Field(object, key);
    if (!field.is_string())
        return Refuse(checker, "not a text");
    const std::string &value = field.get_ref<const std::string &>();
    for (size_t i = 0; i < count; i++) {
        if (value == names[i]) {
            *choice = (int32_t)i;
            Leave(checker, at);
            return 0;
        }
    }
    return Refuse(checker, "'%.60s' is none of the values a record may hold", value.c_str());
}

// A text that the pattern dddd-dd-dd... (d a digit) fits; the calendar is checked apart.
bool FitsDigits(const std::string &text, const char *pattern) {
    if (text.size() != strlen(pattern))
        return false;
    for (size_t i = 0; i < text.size(); i++) {
        if (pattern[i] == 'd' ? !(text[i] >= '0' && text[i] <= '9') : text[i] != pattern[i])
            return false;
    }
    return true;
}

int ReadUtc(Checker *checker, const Json &object, const char *key, char out[UTC_TEXT_SIZE]) {
    size_t at = Enter(checker, key);
    const Json &field = Field(object, key);
    if (!field.is_string() || !FitsDigits(field.get_ref<const std::string &>(), "dddd-dd-ddTdd:dd:ddZ"))
        return Refuse(checker, "not a UTC time YYYY-MM-DDTHH:MM:SSZ");
    const std::string &value = field.get_ref<const std::string &>();
    if (!IsUtcTimeText(value.c_str(), value.size()))
        return Refuse(checker, "%s is no time of the calendar", value.c_str());
    memcpy(out, value.c_str(), value.size() + 1);
    Leave(checker, at);
    return 0;
}

int ReadDay(Checker *checker, const Json &object, const char *key, char out[RECORD_DAY_SIZE]) {
    size_t at = Enter(checker, key);
    const Json &field = Field(object, key);
    if (!field.is_string() || !FitsDigits(field.get_ref<const std::string &>(), "dddd-dd-dd"))
        return Refuse(checker, "not a day YYYY-MM-DD");
    const std::string &value = field.get_ref<const std::string &>();
    std::string noon = value + "T12:00:00Z";
    if (!IsUtcTimeText(noon.c_str(), noon.size()))
        return Refuse(checker, "%s is no day of the calendar", value.c_str());
    memcpy(out, value.c_str(), value.size() + 1);
    Leave(checker, at);
    return 0;
}

const char *const VERDICT_NAMES[] = {"pass", "conditional pass", "conditional fail", "fail"};
const char *const KIND_NAMES[] = {"as found", "as left", "verification"};

int ReadVerdict(Checker *checker, const Json &object, int32_t *verdict) {
    return ReadChoice(checker, object, "verdict", VERDICT_NAMES, 4, verdict);
}

int ReadStandard(Checker *checker, const Json &object, const char *key, bool isMeter, const char *recordDay,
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
    standard->present = true;
    if (ReadText(checker, field, "identification", standard->identification) != 0 ||
        ReadText(checker, field, "certificate", standard->certificate) != 0 ||
        ReadDay(checker, field, "due", standard->due) != 0 || ReadBool(checker, field, "overdue", &standard->overdue))
        return -1;
    if (isMeter) {
        if (ReadBoundedNumber(checker, field, "accuracy_fraction", AT_LEAST_ZERO, &standard->accuracyFraction) != 0 ||
            ReadBoundedNumber(checker, field, "accuracy_fixed", AT_LEAST_ZERO, &standard->accuracyFixed) != 0)
            return -1;
    } else if (ReadBoundedNumber(checker, field, "accuracy", AT_LEAST_ZERO, &standard->accuracy) != 0) {
        return -1;
    }
    // Overdue when due lies before the record's UTC day: the dates decide, not an edit.
    bool overdue = strcmp(standard->due, recordDay) < 0;
    if (standard->overdue != overdue)
        return Refuse(checker, "says overdue is %s, but due %s and the record's day %s say %s",
                      standard->overdue ? "true" : "false", standard->due, recordDay, overdue ? "true" : "false");
    Leave(checker, at);
    return 0;
}

int ReadStandards(Checker *checker, const Json &object, VerificationRecord *record) {
    size_t at = Enter(checker, "standards");
    const Json &field = Field(object, "standards");
    const char *const keys[] = {"traceable", "allow_overdue", "meter", "thermometer"};
    char day[RECORD_DAY_SIZE];
    snprintf(day, sizeof day, "%.10s", record->date);
    if (CheckObject(checker, field, keys, 4) != 0 || ReadBool(checker, field, "traceable", &record->traceable) != 0 ||
        ReadBool(checker, field, "allow_overdue", &record->allowOverdue) != 0 ||
        ReadStandard(checker, field, "meter", true, day, &record->meter) != 0 ||
        ReadStandard(checker, field, "thermometer", false, day, &record->thermometer) != 0)
        return -1;
    if (record->traceable != (record->meter.present && record->thermometer.present))
        return Refuse(checker, "traceable is %s, but the meter and the thermometer are %s",
                      record->traceable ? "true" : "false",
                      record->meter.present && record->thermometer.present ? "both named" : "not both named");
    Leave(checker, at);
    return 0;
}

int ReadConnection(Checker *checker, const Json &object, VerificationRecord *record) {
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
        for (char c : *value) {
            if ((unsigned char)c < 0x20 || c == 0x7F)
                return Refuse(checker, "holds a control character");
        }
        snprintf(record->address, sizeof record->address, "%s", value->c_str());
    }
    if (record->ethernet != !address.is_null())
        return Refuse(checker, "%s", record->ethernet ? "Ethernet needs an address" : "USB has no address");
    Leave(checker, addressAt);
    Leave(checker, at);
    return 0;
}

int ReadConstants(Checker *checker, const Json &object, VerificationRecord *record) {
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

// The checksum a saved constants file gives the same table.
uint32_t TableChecksum(const ConstantsTable *table) {
    static char text[CONSTANTS_FILE_LIMIT];
    size_t used = 0;
    for (int32_t slot = 0; slot < CAL_CONSTANT_COUNT; slot++) {
        char number[NUMBER_TEXT_SIZE];
        FormatExactNumber(table->constants[slot], number);
        int written = snprintf(text + used, sizeof text - used, "slot %d %s\n", (int)slot, number);
        if (written > 0 && (size_t)written < sizeof text - used)
            used += (size_t)written;
    }
    return Crc32(text, used);
}

bool Near(double a, double b) { return fabs(a - b) <= 1e-9 * (fabs(a) + fabs(b)) + 1e-300; }

// Does the rule give verdict at this point? At a boundary, within rounding,
// either neighbour is right.
bool VerdictFits(bool guarded, const RecordPoint *point) {
    double slack = 1e-9 * (point->limit + point->uncertainty);
    double magnitude = fabs(point->error);
    for (double nudge : {0.0, -slack, slack}) {
        double shifted = magnitude + nudge;
        if (RecordDecideVerdict(guarded, shifted < 0 ? 0 : shifted, point->limit, point->uncertainty) ==
            point->verdict)
            return true;
    }
    return false;
}

int ReadPoint(Checker *checker, const Json &field, bool guarded, const RecordQuantity *quantity, RecordPoint *point) {
    const char *const keys[] = {"nominal", "reference", "device", "error", "limit",
                                "uncertainty", "tur", "decidable", "verdict"};
    if (CheckObject(checker, field, keys, 9) != 0 || ReadNumber(checker, field, "nominal", &point->nominal) != 0 ||
        ReadNumber(checker, field, "reference", &point->reference) != 0 ||
        ReadNumber(checker, field, "device", &point->device) != 0 ||
        ReadNumber(checker, field, "error", &point->error) != 0 ||
        ReadBoundedNumber(checker, field, "limit", ABOVE_ZERO, &point->limit) != 0 ||
        ReadBoundedNumber(checker, field, "uncertainty", ABOVE_ZERO, &point->uncertainty) != 0 ||
        ReadBoundedNumber(checker, field, "tur", ABOVE_ZERO, &point->tur) != 0 ||
        ReadBool(checker, field, "decidable", &point->decidable) != 0 || ReadVerdict(checker, field, &point->verdict))
        return -1;
    // What a hand edit of one figure leaves behind.
    if (!Near(point->error, point->device - point->reference))
        return Refuse(checker, "error %.17g is not device - reference", point->error);
    if (!Near(point->limit, quantity->limitFraction * fabs(point->device) + quantity->limitFixed))
        return Refuse(checker, "limit %.17g is not the quantity's limit at %.17g", point->limit, point->device);
    if (!Near(point->tur, point->limit / point->uncertainty))
        return Refuse(checker, "tur %.17g is not limit / uncertainty", point->tur);
    if (point->decidable != (point->tur >= 1))
        return Refuse(checker, "decidable is %s with a tur of %.17g", point->decidable ? "true" : "false", point->tur);
    if (!VerdictFits(guarded, point))
        return Refuse(checker, "the verdict '%s' is not what the decision rule gives", VERDICT_NAMES[point->verdict]);
    return 0;
}

int ReadQuantity(Checker *checker, const Json &field, bool guarded, RecordQuantity *quantity) {
    const char *const keys[] = {"option", "name", "unit", "limit_fraction", "limit_fixed",
                                "traceability", "verdict", "points"};
    const char *const units[] = {"V", "degrees C"};
    int64_t option = 0;
    int32_t unit = 0;
    if (CheckObject(checker, field, keys, 8) != 0 || ReadInteger(checker, field, "option", 1, 10, &option) != 0 ||
        ReadText(checker, field, "name", quantity->name) != 0 ||
        ReadChoice(checker, field, "unit", units, 2, &unit) != 0 ||
        ReadBoundedNumber(checker, field, "limit_fraction", AT_LEAST_ZERO, &quantity->limitFraction) != 0 ||
        ReadBoundedNumber(checker, field, "limit_fixed", AT_LEAST_ZERO, &quantity->limitFixed) != 0 ||
        ReadText(checker, field, "traceability", quantity->traceability) != 0 ||
        ReadVerdict(checker, field, &quantity->verdict) != 0)
        return -1;
    quantity->option = (int32_t)option;
    quantity->celsius = unit == 1;
    size_t at = Enter(checker, "points");
    const Json &points = Field(field, "points");
    if (!points.is_array() || points.empty())
        return Refuse(checker, "not a list of one point or more");
    if (points.size() > RECORD_POINT_LIMIT)
        return Refuse(checker, "more than %d points, more than verify measures", (int)RECORD_POINT_LIMIT);
    quantity->pointCount = (int32_t)points.size();
    int32_t worst = RECORD_PASS;
    for (size_t i = 0; i < points.size(); i++) {
        size_t itemAt = EnterItem(checker, i);
        if (ReadPoint(checker, points[i], guarded, quantity, &quantity->points[i]) != 0)
            return -1;
        if (quantity->points[i].verdict > worst)
            worst = quantity->points[i].verdict;
        Leave(checker, itemAt);
    }
    Leave(checker, at);
    if (quantity->verdict != worst)
        return Refuse(checker, "verdict '%s' is not its worst point's, '%s'", VERDICT_NAMES[quantity->verdict],
                      VERDICT_NAMES[worst]);
    return 0;
}

int ReadQuantities(Checker *checker, const Json &object, VerificationRecord *record) {
    size_t at = Enter(checker, "quantities");
    const Json &field = Field(object, "quantities");
    if (!field.is_array() || field.empty())
        return Refuse(checker, "not a list of one quantity or more");
    if (field.size() > RECORD_QUANTITY_LIMIT)
        return Refuse(checker, "more than %d quantities", (int)RECORD_QUANTITY_LIMIT);
    record->quantityCount = (int32_t)field.size();
    for (size_t i = 0; i < field.size(); i++) {
        size_t itemAt = EnterItem(checker, i);
        RecordQuantity *quantity = &record->quantities[i];
        if (ReadQuantity(checker, field[i], record->guarded, quantity) != 0)
            return -1;
        for (size_t j = 0; j < i; j++) {
            if (record->quantities[j].option == quantity->option)
                return Refuse(checker, "option %d is there twice", (int)quantity->option);
        }
        Leave(checker, itemAt);
    }
    Leave(checker, at);
    return 0;
}

int ReadDecisionRule(Checker *checker, const Json &object, VerificationRecord *record) {
    size_t at = Enter(checker, "decision_rule");
    const Json &field = Field(object, "decision_rule");
    const char *const keys[] = {"name", "guard_band", "statement"};
    const char *const names[] = {"guarded", "simple"};
    const char *const bands[] = {"U", "0"};
    int32_t name = 0;
    int32_t band = 0;
    if (CheckObject(checker, field, keys, 3) != 0 || ReadChoice(checker, field, "name", names, 2, &name) != 0 ||
        ReadChoice(checker, field, "guard_band", bands, 2, &band) != 0 ||
        ReadText(checker, field, "statement", record->ruleStatement) != 0)
        return -1;
    if (name != band)
        return Refuse(checker, "the %s rule has a guard band of %s", names[name], bands[name]);
    record->guarded = name == 0;
    Leave(checker, at);
    return 0;
}

int ReadExclusions(Checker *checker, const Json &object, VerificationRecord *record) {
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

int ReadHeader(Checker *checker, const Json &root, VerificationRecord *record) {
    size_t at = Enter(checker, "format");
    const Json &format = Field(root, "format");
    if (!format.is_string() || format.get_ref<const std::string &>() != "vantrel-device record")
        return Refuse(checker, "%s", "not \"vantrel-device record\"");
    Leave(checker, at);
    int64_t version = 0;
    if (ReadInteger(checker, root, "format_version", 1, 1, &version) != 0)
        return -1;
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

int ReadRecord(Checker *checker, const Json &root, VerificationRecord *record) {
    const char *const keys[] = {"format", "format_version", "kind", "asset", "technician", "date", "finished",
                                "tool_version", "driver_version", "connection", "edition_flag", "edition",
                                "constants", "table_crc32", "standards", "temperature_start", "temperature_end",
                                "decision_rule", "coverage_factor", "exclusions", "quantities", "verdict"};
    const char *const editions[] = {"Vantrel", "Vantrel Apex"};
    if (CheckObject(checker, root, keys, sizeof keys / sizeof keys[0]) != 0 || ReadHeader(checker, root, record) != 0 ||
        ReadChoice(checker, root, "kind", KIND_NAMES, 3, &record->kind) != 0 ||
        ReadText(checker, root, "asset", record->asset) != 0)
        return -1;
    size_t at = Enter(checker, "technician");
    record->hasTechnician = !Field(root, "technician").is_null();
    if (record->hasTechnician && ReadTextField(checker, Field(root, "technician"), record->technician) != 0)
        return -1;
    Leave(checker, at);
    int32_t edition = 0;
    int64_t coverage = 0;
    if (ReadUtc(checker, root, "date", record->date) != 0 || ReadUtc(checker, root, "finished", record->finished) != 0 ||
        ReadNumber(checker, root, "driver_version", &record->driverVersion) != 0 ||
        ReadConnection(checker, root, record) != 0 ||
        ReadNumber(checker, root, "edition_flag", &record->editionFlag) != 0 ||
        ReadChoice(checker, root, "edition", editions, 2, &edition) != 0 ||
        ReadConstants(checker, root, record) != 0 || ReadStandards(checker, root, record) != 0 ||
        ReadNumber(checker, root, "temperature_start", &record->temperatureStart) != 0 ||
        ReadNumber(checker, root, "temperature_end", &record->temperatureEnd) != 0 ||
        ReadDecisionRule(checker, root, record) != 0 ||
        ReadInteger(checker, root, "coverage_factor", 2, 2, &coverage) != 0 ||
        ReadExclusions(checker, root, record) != 0 || ReadQuantities(checker, root, record) != 0 ||
        ReadVerdict(checker, root, &record->verdict) != 0)
        return -1;
    record->apex = edition == 1;
    if (record->apex != (record->editionFlag != 0))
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
    char computed[9];
    snprintf(computed, sizeof computed, "%08lx", (unsigned long)TableChecksum(&record->table));
    if (strcmp(computed, record->tableCrc32) != 0)
        return Refuse(checker, "%s is not the checksum of the constants, %s: the table was changed", record->tableCrc32,
                      computed);
    Leave(checker, at);
    int32_t worst = RECORD_PASS;
    for (int32_t i = 0; i < record->quantityCount; i++) {
        if (record->quantities[i].verdict > worst)
            worst = record->quantities[i].verdict;
    }
    if (record->verdict != worst)
        return Refuse(checker, "verdict '%s' is not its worst quantity's, '%s'", VERDICT_NAMES[record->verdict],
                      VERDICT_NAMES[worst]);
    return 0;
}

}  // namespace

int ParseRecord(const char *text, size_t length, VerificationRecord *record, char problem[PROBLEM_TEXT_SIZE]) {
    Checker checker;
    checker.path[0] = '\0';
    checker.problem = problem;
    problem[0] = '\0';
    memset(record, 0, sizeof *record);
    Json root = Json::parse(text, text + length, nullptr, false);
    if (root.is_discarded())
        return Refuse(&checker, "%s", "not JSON (damaged or cut short)");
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

const char *RecordKindName(int32_t kind) { return kind >= 0 && kind < 3 ? KIND_NAMES[kind] : "?"; }

const char *RecordVerdictName(int32_t verdict) { return verdict >= 0 && verdict < 4 ? VERDICT_NAMES[verdict] : "?"; }

int32_t RecordDecideVerdict(bool guarded, double error, double limit, double uncertainty) {
    double magnitude = fabs(error);
    if (!guarded)
        return magnitude <= limit ? RECORD_PASS : RECORD_FAIL;
    if (magnitude <= limit - uncertainty)
        return RECORD_PASS;
    if (magnitude <= limit)
        return RECORD_CONDITIONAL_PASS;
    if (magnitude <= limit + uncertainty)
        return RECORD_CONDITIONAL_FAIL;
    return RECORD_FAIL;
}

// Days from the civil date (proleptic Gregorian), after H. Hinnant's algorithm.
int64_t RecordDayNumber(const char *text) {
    int64_t year = 0;
    int64_t month = 0;
    int64_t day = 0;
    for (int i = 0; i < 4; i++)
        year = year * 10 + (text[i] - '0');
    month = (text[5] - '0') * 10 + (text[6] - '0');
    day = (text[8] - '0') * 10 + (text[9] - '0');
    year -= month <= 2 ? 1 : 0;
    int64_t era = (year >= 0 ? year : year - 399) / 400;
    int64_t yearOfEra = year - era * 400;
    int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

int64_t RecordUtcSeconds(const char *text) {
    int64_t hours = (text[11] - '0') * 10 + (text[12] - '0');
    int64_t minutes = (text[14] - '0') * 10 + (text[15] - '0');
    int64_t seconds = (text[17] - '0') * 10 + (text[18] - '0');
    return RecordDayNumber(text) * 86400 + hours * 3600 + minutes * 60 + seconds;
}

int RecordFormatDay(int64_t day, char text[RECORD_DAY_SIZE]) {
    int64_t z = day + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t dayOfEra = z - era * 146097;
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t year = yearOfEra + era * 400;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    int64_t dayOfMonth = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    int64_t month = monthIndex + (monthIndex < 10 ? 3 : -9);
    year += month <= 2 ? 1 : 0;
    if (year < 0 || year > 9999)
        return -1;
    snprintf(text, RECORD_DAY_SIZE, "%04d-%02d-%02d", (int)year, (int)month, (int)dayOfMonth);
    return 0;
}
