#include "vantrel-device/record/record_read.h"

#include <math.h>
#include <initializer_list>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <nlohmann/json.hpp>

#include "calibration/cal_option.h"
#include "vantrel-device/basics/edition_name.h"
#include "vantrel-device/basics/tool_files.h"
#include "vantrel-device/record/budget.h"
#include "vantrel-device/record/record_text.h"
#include "vantrel-device/record/standard_terms.h"

using Json = nlohmann::json;

namespace {

enum { PATH_SIZE = 96, ADDRESS_CHARACTER_LIMIT = 15 };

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
        return ::Refuse(checker->problem, "%s: %s", checker->path, reason);
    return ::Refuse(checker->problem, "%s", reason);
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

int CheckString(Checker *checker, const Json &field, size_t limit, const std::string **text) {
    if (!field.is_string())
        return Refuse(checker, "not a text");
    const std::string &value = field.get_ref<const std::string &>();
    if (value.empty())
        return Refuse(checker, "empty");
    if (CharacterCount(value.data(), value.size()) > limit)
        return Refuse(checker, "longer than %d characters", (int)limit);
    *text = &value;
    return 0;
}

// The tool's free text (the JSON parser has already refused what is not
// UTF-8); the check says which part of the rule a text breaks.
int ReadTextField(Checker *checker, const Json &field, char out[FREE_TEXT_SIZE]) {
    const std::string *value = nullptr;
    if (CheckString(checker, field, FREE_TEXT_CHARACTERS, &value) != 0)
        return -1;
    for (char c : *value) {
        if ((unsigned char)c < 0x20 || c == 0x7F)
            return Refuse(checker, "holds a control character");
    }
    if (!IsFreeText(value->data(), value->size()))
        return Refuse(checker, "too long");
    memcpy(out, value->c_str(), value->size() + 1);
    return 0;
}

int ReadText(Checker *checker, const Json &object, const char *key, char out[FREE_TEXT_SIZE]) {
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

int ReadDay(Checker *checker, const Json &object, const char *key, char out[DAY_TEXT_SIZE]) {
    size_t at = Enter(checker, key);
    const Json &field = Field(object, key);
    if (!field.is_string() || !FitsDigits(field.get_ref<const std::string &>(), "dddd-dd-dd"))
        return Refuse(checker, "not a day YYYY-MM-DD");
    const std::string &value = field.get_ref<const std::string &>();
    if (!IsDayText(value.c_str(), value.size()))
        return Refuse(checker, "%s is no day of the calendar", value.c_str());
    memcpy(out, value.c_str(), value.size() + 1);
    Leave(checker, at);
    return 0;
}

int ReadVerdict(Checker *checker, const Json &object, Verdict *verdict) {
    int32_t choice = 0;
    if (ReadChoice(checker, object, "verdict", VERDICT_NAMES, VERDICT_COUNT, &choice) != 0)
        return -1;
    *verdict = (Verdict)choice;
    return 0;
}

// Overdue when due lies before the record's UTC day: the dates decide, not an edit.
int CheckOverdue(Checker *checker, const RecordStandard *standard, const char *recordDay) {
    bool overdue = IsDayBefore(standard->due, recordDay);
    if (standard->overdue != overdue)
        return Refuse(checker, "says overdue is %s, but due %s and the record's day %s say %s",
                      standard->overdue ? "true" : "false", standard->due, recordDay, overdue ? "true" : "false");
    return 0;
}

// Format 1: a named standard with one accuracy for every reading, or null.
int ReadStandardOne(Checker *checker, const Json &object, const char *key, bool isMeter, const char *recordDay,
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
        if (ReadBoundedNumber(checker, field, "accuracy_fraction", AT_LEAST_ZERO, &accuracy->readingFraction) != 0 ||
            ReadBoundedNumber(checker, field, "accuracy_fixed", AT_LEAST_ZERO, &accuracy->fixed) != 0)
            return -1;
    } else if (ReadBoundedNumber(checker, field, "accuracy", AT_LEAST_ZERO, &accuracy->fixed) != 0) {
        return -1;
    }
    if (CheckOverdue(checker, standard, recordDay) != 0)
        return -1;
    Leave(checker, at);
    return 0;
}

int ReadAccuracy(Checker *checker, const Json &field, StandardAccuracy *accuracy) {
    const char *const keys[] = {"range", "reading_fraction", "range_fraction", "fixed", "kind", "coverage_factor"};
    if (CheckObject(checker, field, keys, 6) != 0)
        return -1;
    accuracy->range = 0.0;
    int32_t kind = 0;
    if ((!Field(field, "range").is_null() &&
         ReadBoundedNumber(checker, field, "range", ABOVE_ZERO, &accuracy->range) != 0) ||
        ReadBoundedNumber(checker, field, "reading_fraction", AT_LEAST_ZERO, &accuracy->readingFraction) != 0 ||
        ReadBoundedNumber(checker, field, "range_fraction", AT_LEAST_ZERO, &accuracy->rangeFraction) != 0 ||
        ReadBoundedNumber(checker, field, "fixed", AT_LEAST_ZERO, &accuracy->fixed) != 0 ||
        ReadChoice(checker, field, "kind", ACCURACY_KIND_NAMES, ACCURACY_KIND_COUNT, &kind) != 0)
        return -1;
    accuracy->kind = (AccuracyKind)kind;
    accuracy->coverageFactor = 0.0;
    size_t at = Enter(checker, "coverage_factor");
    bool expanded = accuracy->kind == ACCURACY_EXPANDED;
    if (Field(field, "coverage_factor").is_null() == expanded)
        return Refuse(checker, "%s", expanded ? "an expanded uncertainty needs its k" : "a specification has no k");
    Leave(checker, at);
    if (expanded && ReadBoundedNumber(checker, field, "coverage_factor", ABOVE_ZERO, &accuracy->coverageFactor) != 0)
        return -1;
    if (accuracy->range <= 0.0 && accuracy->rangeFraction != 0.0)
        return Refuse(checker, "%s", "range_fraction needs a range");
    return 0;
}

// Format 2: named or the stated default, with its accuracy on each range.
int ReadStandardTwo(Checker *checker, const Json &object, const char *key, const char *recordDay,
                    RecordStandard *standard) {
    size_t at = Enter(checker, key);
    const Json &field = Field(object, key);
    memset(standard, 0, sizeof *standard);
    const char *const keys[] = {"named", "identification", "certificate", "due", "overdue", "accuracy"};
    if (CheckObject(checker, field, keys, 6) != 0 || ReadBool(checker, field, "named", &standard->named) != 0 ||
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

int ReadStandards(Checker *checker, const Json &object, VerificationRecord *record) {
    size_t at = Enter(checker, "standards");
    const Json &field = Field(object, "standards");
    const char *const keys[] = {"traceable", "allow_overdue", "meter", "thermometer"};
    char day[DAY_TEXT_SIZE];
    snprintf(day, sizeof day, "%.10s", record->date);
    bool one = record->formatVersion == 1;
    if (CheckObject(checker, field, keys, 4) != 0 || ReadBool(checker, field, "traceable", &record->traceable) != 0 ||
        ReadBool(checker, field, "allow_overdue", &record->allowOverdue) != 0 ||
        (one ? ReadStandardOne(checker, field, "meter", true, day, &record->meter)
             : ReadStandardTwo(checker, field, "meter", day, &record->meter)) != 0 ||
        (one ? ReadStandardOne(checker, field, "thermometer", false, day, &record->thermometer)
             : ReadStandardTwo(checker, field, "thermometer", day, &record->thermometer)) != 0)
        return -1;
    bool both = record->meter.named && record->thermometer.named;
    if (record->traceable != both)
        return Refuse(checker, "traceable is %s, but the meter and the thermometer are %s",
                      record->traceable ? "true" : "false", both ? "both named" : "not both named");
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

bool Near(double a, double b) { return fabs(a - b) <= 1e-9 * (fabs(a) + fabs(b)) + 1e-300; }

// Does the rule give verdict at this point? At a boundary, within rounding,
// either neighbour is right.
bool VerdictFits(DecisionRule rule, const RecordPoint *point) {
    double slack = 1e-9 * (point->limit + point->uncertainty);
    double magnitude = fabs(point->error);
    for (double nudge : {0.0, -slack, slack}) {
        double shifted = magnitude + nudge;
        if (DecidePoint(rule, shifted < 0 ? 0 : shifted, point->halfCode, point->limit, point->uncertainty) ==
            point->verdict)
            return true;
    }
    return false;
}

// A number of the budget that may be null: 0 for null.
int ReadOptionalNumber(Checker *checker, const Json &object, const char *key, Bound bound, bool *present,
                       double *value) {
    *value = 0.0;
    *present = !Field(object, key).is_null();
    return *present ? ReadBoundedNumber(checker, object, key, bound, value) : 0;
}

int ReadReferenceTerms(Checker *checker, const Json &object, ReferenceTerms *terms) {
    size_t at = Enter(checker, "reference");
    const Json &field = Field(object, "reference");
    const char *const keys[] = {"source", "range", "reading_part", "range_part", "kind", "coverage_factor",
                                "input_uncertainty"};
    int32_t source = 0;
    if (CheckObject(checker, field, keys, 7) != 0 ||
        ReadChoice(checker, field, "source", REFERENCE_SOURCE_NAMES, REFERENCE_SOURCE_COUNT, &source) != 0)
        return -1;
    terms->source = (ReferenceSource)source;
    bool standard = terms->source == REFERENCE_METER || terms->source == REFERENCE_THERMOMETER;
    bool present[5] = {};
    if (ReadOptionalNumber(checker, field, "range", ABOVE_ZERO, &present[0], &terms->range) != 0 ||
        ReadOptionalNumber(checker, field, "reading_part", AT_LEAST_ZERO, &present[1], &terms->readingPart) != 0 ||
        ReadOptionalNumber(checker, field, "range_part", AT_LEAST_ZERO, &present[2], &terms->rangePart) != 0 ||
        ReadOptionalNumber(checker, field, "coverage_factor", ABOVE_ZERO, &present[3], &terms->coverageFactor) != 0 ||
        ReadOptionalNumber(checker, field, "input_uncertainty", ABOVE_ZERO, &present[4], &terms->inputUncertainty) !=
            0)
        return -1;
    terms->kind = ACCURACY_SPECIFICATION;
    if (standard) {
        int32_t kind = 0;
        if (ReadChoice(checker, field, "kind", ACCURACY_KIND_NAMES, ACCURACY_KIND_COUNT, &kind) != 0)
            return -1;
        terms->kind = (AccuracyKind)kind;
    } else if (!Field(field, "kind").is_null()) {
        return Refuse(checker, "%s", "only a standard has a kind");
    }
    bool input = terms->source == REFERENCE_INPUT;
    bool factor = (standard && terms->kind == ACCURACY_EXPANDED) || input;
    if (present[1] != standard || present[2] != standard || present[3] != factor || present[4] != input ||
        (present[0] && !standard))
        return Refuse(checker, "%s", "holds figures its source has not, or lacks one it has");
    Leave(checker, at);
    return 0;
}

int ReadComponents(Checker *checker, const Json &object, PointBudget *budget) {
    size_t at = Enter(checker, "components");
    const Json &field = Field(object, "components");
    if (!field.is_array() || field.size() > BUDGET_COMPONENT_LIMIT)
        return Refuse(checker, "not a list of at most %d components", (int)BUDGET_COMPONENT_LIMIT);
    budget->componentCount = (int32_t)field.size();
    for (size_t i = 0; i < field.size(); i++) {
        size_t itemAt = EnterItem(checker, i);
        BudgetComponent *component = &budget->components[i];
        const char *const keys[] = {"source", "distribution", "standard_uncertainty"};
        int32_t distribution = 0;
        char source[FREE_TEXT_SIZE];
        if (CheckObject(checker, field[i], keys, 3) != 0 || ReadText(checker, field[i], "source", source) != 0 ||
            ReadChoice(checker, field[i], "distribution", DISTRIBUTION_NAMES, DISTRIBUTION_COUNT, &distribution) != 0 ||
            ReadBoundedNumber(checker, field[i], "standard_uncertainty", ABOVE_ZERO, &component->standardUncertainty) !=
                0)
            return -1;
        if (strlen(source) >= sizeof component->source)
            return Refuse(checker, "%s", "source: no component has such a name");
        snprintf(component->source, sizeof component->source, "%s", source);
        component->distribution = (Distribution)distribution;
        Leave(checker, itemAt);
    }
    Leave(checker, at);
    return 0;
}

// The budget's inputs, and what follows from them checked against what the
// record says followed: the standard's terms from its accuracy, every
// component, u_c, k and U.
int ReadBudget(Checker *checker, const Json &object, const VerificationRecord *record, RecordPoint *point) {
    size_t at = Enter(checker, "budget");
    const Json &field = Field(object, "budget");
    PointBudget *budget = &point->budget;
    const char *const keys[] = {"samples", "spread", "count", "typed", "reference", "components", "combined"};
    int64_t samples = 0;
    if (CheckObject(checker, field, keys, 7) != 0 || ReadInteger(checker, field, "samples", 0, 1000000, &samples) != 0 ||
        ReadBoundedNumber(checker, field, "spread", AT_LEAST_ZERO, &budget->spread) != 0 ||
        ReadBoundedNumber(checker, field, "count", AT_LEAST_ZERO, &budget->count) != 0 ||
        ReadBoundedNumber(checker, field, "typed", AT_LEAST_ZERO, &budget->typed) != 0 ||
        ReadReferenceTerms(checker, field, &budget->reference) != 0 || ReadComponents(checker, field, budget) != 0 ||
        ReadBoundedNumber(checker, field, "combined", AT_LEAST_ZERO, &budget->combined) != 0)
        return -1;
    budget->samples = (int32_t)samples;
    const ReferenceTerms *terms = &budget->reference;
    if (terms->source == REFERENCE_METER || terms->source == REFERENCE_THERMOMETER) {
        const RecordStandard *standard = terms->source == REFERENCE_METER ? &record->meter : &record->thermometer;
        ReferenceTerms expected;
        if (StandardTermsAt(standard, terms->source, point->reference, &expected) != 0)
            return Refuse(checker, "no range of the %s holds its reading %.17g", REFERENCE_SOURCE_NAMES[terms->source],
                          point->reference);
        if (!Near(expected.range, terms->range) || !Near(expected.readingPart, terms->readingPart) ||
            !Near(expected.rangePart, terms->rangePart) || expected.kind != terms->kind ||
            !Near(expected.coverageFactor, terms->coverageFactor))
            return Refuse(checker, "reference: the %s's terms are not what its accuracy gives at %.17g",
                          REFERENCE_SOURCE_NAMES[terms->source], point->reference);
    }
    static PointBudget recomputed;
    recomputed = *budget;
    EvaluateBudget(&recomputed);
    bool same = recomputed.componentCount == budget->componentCount;
    for (int32_t i = 0; same && i < budget->componentCount; i++) {
        const BudgetComponent *a = &recomputed.components[i];
        const BudgetComponent *b = &budget->components[i];
        same = strcmp(a->source, b->source) == 0 && a->distribution == b->distribution &&
               Near(a->standardUncertainty, b->standardUncertainty);
    }
    if (!same)
        return Refuse(checker, "%s", "components: not what the budget's inputs give");
    if (!Near(recomputed.combined, budget->combined))
        return Refuse(checker, "combined %.17g is not the components' root sum of squares, %.17g", budget->combined,
                      recomputed.combined);
    Leave(checker, at);
    budget->coverageFactor = recomputed.coverageFactor;
    // U is the 95 % half-width rounded up; another program's distribution
    // functions may put it a hair away, never a rounding step.
    double width = recomputed.coverageFactor * recomputed.combined;
    double low = RoundUpToTwoDigits(width * (1.0 - 1e-6));
    double high = RoundUpToTwoDigits(width * (1.0 + 1e-6));
    if (!(point->uncertainty >= low * (1.0 - 1e-12) && point->uncertainty <= high * (1.0 + 1e-12)))
        return Refuse(checker, "uncertainty %.17g is not the U its budget gives, %.17g", point->uncertainty,
                      RoundUpToTwoDigits(width));
    return 0;
}

// Where a quantity's references come from: the meter for an input range
// (none at its zero reference) and DAC0, the 0 V to +5 V range for DAC1, the
// thermometer for the sensor.
bool SourceFits(const RecordQuantity *quantity, const RecordPoint *point) {
    ReferenceSource source = point->budget.reference.source;
    if (quantity->option == CAL_OPTION_TEMPERATURE)
        return source == REFERENCE_THERMOMETER;
    if (quantity->option == CAL_OPTION_DAC1)
        return source == REFERENCE_INPUT;
    if (quantity->option == CAL_OPTION_DAC0)
        return source == REFERENCE_METER;
    return source == REFERENCE_METER || (source == REFERENCE_NONE && point->nominal == 0.0 && point->reference == 0.0);
}

int ReadPoint(Checker *checker, const Json &field, const VerificationRecord *record, const RecordQuantity *quantity,
              RecordPoint *point) {
    bool two = record->formatVersion >= 2;
    const char *const keysOne[] = {"nominal", "reference", "device", "error", "limit",
                                   "uncertainty", "tur", "decidable", "verdict"};
    const char *const keysTwo[] = {"nominal", "reference", "device", "error", "limit", "uncertainty", "coverage_factor",
                                   "tur", "decidable", "rule", "half_code", "verdict", "budget"};
    if ((two ? CheckObject(checker, field, keysTwo, 13) : CheckObject(checker, field, keysOne, 9)) != 0 ||
        ReadNumber(checker, field, "nominal", &point->nominal) != 0 ||
        ReadNumber(checker, field, "reference", &point->reference) != 0 ||
        ReadNumber(checker, field, "device", &point->device) != 0 ||
        ReadNumber(checker, field, "error", &point->error) != 0 ||
        ReadBoundedNumber(checker, field, "limit", ABOVE_ZERO, &point->limit) != 0 ||
        ReadBoundedNumber(checker, field, "uncertainty", ABOVE_ZERO, &point->uncertainty) != 0 ||
        ReadBoundedNumber(checker, field, "tur", ABOVE_ZERO, &point->tur) != 0 ||
        ReadBool(checker, field, "decidable", &point->decidable) != 0 || ReadVerdict(checker, field, &point->verdict))
        return -1;
    point->rule = record->rule;
    point->halfCode = 0.0;
    if (two) {
        int32_t rule = 0;
        double coverage = 0.0;
        if (ReadBoundedNumber(checker, field, "coverage_factor", ABOVE_ZERO, &coverage) != 0 ||
            ReadChoice(checker, field, "rule", DECISION_RULE_NAMES, DECISION_RULE_COUNT, &rule) != 0 ||
            ReadBoundedNumber(checker, field, "half_code", AT_LEAST_ZERO, &point->halfCode) != 0)
            return -1;
        point->rule = (DecisionRule)rule;
        if (!Near(point->halfCode, OutputHalfCode(&record->table, quantity->option)))
            return Refuse(checker, "half_code %.17g is not half a code of %s through its constants, %.17g",
                          point->halfCode, quantity->name, OutputHalfCode(&record->table, quantity->option));
        // Simple acceptance only where the TUR allows it; at the threshold, within rounding, either.
        if (point->rule != PointRule(record->rule, point->tur) &&
            point->rule != PointRule(record->rule, point->tur * (1 + 1e-9)) &&
            point->rule != PointRule(record->rule, point->tur * (1 - 1e-9)))
            return Refuse(checker, "rule '%s' at a tur of %.17g is not what the %s rule gives",
                          DecisionRuleName(point->rule), point->tur, DecisionRuleName(record->rule));
        if (ReadBudget(checker, field, record, point) != 0)
            return -1;
        if (fabs(coverage - point->budget.coverageFactor) > 1e-6 * point->budget.coverageFactor)
            return Refuse(checker, "coverage_factor %.17g is not U's over u_c, %.17g", coverage,
                          point->budget.coverageFactor);
        if (!SourceFits(quantity, point))
            return Refuse(checker, "its reference comes from the %s, which %s is not referred to",
                          REFERENCE_SOURCE_NAMES[point->budget.reference.source], quantity->name);
    }
    // What a hand edit of one figure leaves behind.
    if (!Near(point->error, point->device - point->reference))
        return Refuse(checker, "error %.17g is not device - reference", point->error);
    if (!Near(point->limit, QuantityLimit(quantity, point->device)))
        return Refuse(checker, "limit %.17g is not the quantity's limit at %.17g", point->limit, point->device);
    if (!Near(point->tur, point->limit / point->uncertainty))
        return Refuse(checker, "tur %.17g is not limit / uncertainty", point->tur);
    if (point->decidable != (point->tur >= 1))
        return Refuse(checker, "decidable is %s with a tur of %.17g", point->decidable ? "true" : "false", point->tur);
    if (!VerdictFits(point->rule, point))
        return Refuse(checker, "the verdict '%s' is not what the decision rule gives", VERDICT_NAMES[point->verdict]);
    return 0;
}

int ReadTested(Checker *checker, const Json &object, RecordQuantity *quantity) {
    size_t at = Enter(checker, "tested");
    const Json &field = Field(object, "tested");
    const char *const keys[] = {"low", "high"};
    if (CheckObject(checker, field, keys, 2) != 0 || ReadNumber(checker, field, "low", &quantity->testedLow) != 0 ||
        ReadNumber(checker, field, "high", &quantity->testedHigh) != 0)
        return -1;
    if (quantity->testedLow > quantity->testedHigh)
        return Refuse(checker, "low %.17g lies above high %.17g", quantity->testedLow, quantity->testedHigh);
    Leave(checker, at);
    return 0;
}

int ReadQuantity(Checker *checker, const Json &field, const VerificationRecord *record, RecordQuantity *quantity) {
    bool two = record->formatVersion >= 2;
    const char *const keysOne[] = {"option", "name", "unit", "limit_fraction", "limit_fixed",
                                   "traceability", "verdict", "points"};
    const char *const keysTwo[] = {"option", "name", "unit", "limit_fraction", "limit_fixed", "limit_source",
                                   "traceability", "tested", "verdict", "points"};
    const char *const units[] = {"V", "degrees C"};
    int64_t option = 0;
    int32_t unit = 0;
    if ((two ? CheckObject(checker, field, keysTwo, 10) : CheckObject(checker, field, keysOne, 8)) != 0 ||
        ReadInteger(checker, field, "option", 1, 10, &option) != 0 ||
        ReadText(checker, field, "name", quantity->name) != 0 ||
        ReadChoice(checker, field, "unit", units, 2, &unit) != 0 ||
        ReadBoundedNumber(checker, field, "limit_fraction", AT_LEAST_ZERO, &quantity->limitFraction) != 0 ||
        ReadBoundedNumber(checker, field, "limit_fixed", AT_LEAST_ZERO, &quantity->limitFixed) != 0 ||
        ReadText(checker, field, "traceability", quantity->traceability) != 0 ||
        ReadVerdict(checker, field, &quantity->verdict) != 0)
        return -1;
    if (two && (ReadText(checker, field, "limit_source", quantity->limitSource) != 0 ||
                ReadTested(checker, field, quantity) != 0))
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
    Verdict worst = VERDICT_PASS;
    for (size_t i = 0; i < points.size(); i++) {
        size_t itemAt = EnterItem(checker, i);
        if (ReadPoint(checker, points[i], record, quantity, &quantity->points[i]) != 0)
            return -1;
        worst = WorseVerdict(worst, quantity->points[i].verdict);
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
        if (ReadQuantity(checker, field[i], record, quantity) != 0)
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
    at = Enter(checker, "format_version");
    const Json &version = Field(root, "format_version");
    double number = version.is_number() ? version.get<double>() : 0.0;
    if (!version.is_number())
        return Refuse(checker, "%s", "not a number: this vantrel-device reads records of format versions 1 and 2");
    if (!(number == 1 || number == 2))
        return Refuse(checker, "%.17g is not a format this vantrel-device reads: it reads records of format versions "
                               "1 and 2", number);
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

int ReadItem(Checker *checker, const Json &root, VerificationRecord *record) {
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

int ReadReceipt(Checker *checker, const Json &root, VerificationRecord *record) {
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

int ReadConditions(Checker *checker, const Json &root, VerificationRecord *record) {
    size_t at = Enter(checker, "conditions");
    const Json &field = Field(root, "conditions");
    const char *const keys[] = {"temperature", "device_temperature_start", "device_temperature_end",
                                "ambient_temperature", "relative_humidity"};
    RecordConditions *conditions = &record->conditions;
    if (CheckObject(checker, field, keys, 5) != 0 || ReadNumber(checker, field, "temperature", &conditions->temperature) != 0 ||
        ReadNumber(checker, field, "device_temperature_start", &conditions->deviceTemperatureStart) != 0 ||
        ReadNumber(checker, field, "device_temperature_end", &conditions->deviceTemperatureEnd) != 0 ||
        ReadOptionalNumber(checker, field, "ambient_temperature", ANY, &conditions->hasAmbientTemperature,
                           &conditions->ambientTemperature) != 0 ||
        ReadOptionalNumber(checker, field, "relative_humidity", AT_LEAST_ZERO, &conditions->hasHumidity,
                           &conditions->relativeHumidity) != 0)
        return -1;
    record->hasConditions = true;
    Leave(checker, at);
    return 0;
}

int ReadRecord(Checker *checker, const Json &root, VerificationRecord *record) {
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
            ReadInteger(checker, root, "coverage_factor", 2, 2, &coverage) != 0)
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
    Verdict worst = VERDICT_PASS;
    for (int32_t i = 0; i < record->quantityCount; i++)
        worst = WorseVerdict(worst, record->quantities[i].verdict);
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
