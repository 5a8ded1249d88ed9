/*
 * Parses a JSON record and reads its fields one at a time into plain C values, refusing the record
 * at the first thing wrong. ParseUniqueKeys comes first, then CheckObject on an object, and then
 * the field readers, which look keys up without testing that they exist. A RecordChecker passes
 * through all of them and carries the path of the value in hand. A reader enters its field, checks
 * it and leaves again on success; on failure it returns with the path still at the field.
 * ReadKeptFields drives the same readers from a description table and stores the results in a
 * model struct by byte offset.
 */
#include "vantrel-device/record/record_fields.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "vantrel-device/basics/calendar.h"
#include "vantrel-device/basics/problem.h"

namespace {

// A text that the pattern dddd-dd-dd... (d a digit) fits; the calendar is checked apart.
bool FitsDigits(const std::string &text, const char *pattern) {
    // The sizes must agree before the loop, which indexes the pattern by the text's positions:
    // "2024-1-05" has 9 characters against the 10 of "dddd-dd-dd" and stops here.
    if (text.size() != strlen(pattern))
        return false;
    for (size_t i = 0; i < text.size(); i++) {
        if (pattern[i] == 'd' ? !(text[i] >= '0' && text[i] <= '9') : text[i] != pattern[i])
            return false;
    }
    return true;
}

// An object or a list the parse is inside of.
struct OpenValue {
    bool object;
    std::set<std::string> keys;  // an object's keys so far
    std::string key;             // an object's latest key
    // Counts the item being parsed too, so that item's index is items - 1.
    long items;                  // a list's items so far
};

// What the parse has seen of keys: the first one found twice, and where.
struct KeyWatch {
    // Outermost value first; the last one is the value whose keys or items are arriving now.
    std::vector<OpenValue> open;
    bool twice;
    char path[RECORD_PATH_SIZE];
    std::string key;
};

// The path of the innermost open value, as the checker writes paths.
void OpenPath(const KeyWatch *watch, char path[RECORD_PATH_SIZE]) {
    // The innermost value is left out of the loop, since its own key is not part of the path to
    // it. In {"a":[{"b":1,"b":2}]} the open values are the root at key a, the list with 1 item and
    // the inner object, which gives "a[0]"; the key b is reported apart. A key repeated in the
    // root gives an empty path.
    size_t length = 0;
    path[0] = '\0';
    for (size_t i = 0; i + 1 < watch->open.size() && length < RECORD_PATH_SIZE; i++) {
        const OpenValue *value = &watch->open[i];
        char key[41];
        if (value->object)
            ShowValue(value->key.data(), value->key.size(), sizeof key - 1, key);
        int added = value->object ? snprintf(path + length, RECORD_PATH_SIZE - length, "%s%s", length > 0 ? "." : "", key)
                                  : snprintf(path + length, RECORD_PATH_SIZE - length, "[%ld]", value->items - 1);
        // snprintf returns the length it wanted, not what it wrote, so length may pass
        // RECORD_PATH_SIZE. The loop's condition then stops before the remaining size, which is
        // unsigned, could wrap around.
        length += added > 0 ? (size_t)added : 0;
    }
}

// The parser's callback: it follows the nesting by the start and end events, because the finished
// Json has already merged repeated keys and can no longer show them.
bool WatchKeys(KeyWatch *watch, nlohmann::detail::parse_event_t event, const Json &parsed) {
    using Event = nlohmann::detail::parse_event_t;
    bool item = event == Event::object_start || event == Event::array_start || event == Event::value;
    // Must run before the push below: a list or object that starts is an item of the list around
    // it, not of itself.
    if (item && !watch->open.empty() && !watch->open.back().object)
        watch->open.back().items++;
    if (event == Event::object_start || event == Event::array_start)
        watch->open.push_back(OpenValue{event == Event::object_start, {}, {}, 0});
    if ((event == Event::object_end || event == Event::array_end) && !watch->open.empty())
        watch->open.pop_back();
    if (event == Event::key && !watch->open.empty() && parsed.is_string()) {
        OpenValue *object = &watch->open.back();
        object->key = parsed.get<std::string>();
        // insert reports false in second when the key was already there. Later repeats are passed
        // over, so path and key stay those of the first one.
        if (!object->keys.insert(object->key).second && !watch->twice) {
            watch->twice = true;
            watch->key = object->key;
            OpenPath(watch, watch->path);
        }
    }
    // True keeps the value in the result; false would make the parser drop it.
    return true;
}

}  // namespace

int ParseUniqueKeys(RecordChecker *checker, const char *text, size_t length, Json *root) {
    // Static, so the callback can reach it without a capture. It outlives the call, hence the
    // reset before each parse, and two calls must not overlap. The key needs no reset, as it is
    // read only once twice is true.
    static KeyWatch watch;
    watch.open.clear();
    watch.twice = false;
    watch.path[0] = '\0';
    *root = Json::parse(
        text, text + length,
        [](int, nlohmann::detail::parse_event_t event, Json &parsed) { return WatchKeys(&watch, event, parsed); }, false);
    // The last argument of parse turns exceptions off, so broken text comes back as a discarded
    // value. This is tested first: a text that is both broken and repeats a key is reported as not
    // JSON.
    if (root->is_discarded())
        return Refuse(checker, "%s", "not JSON (damaged or cut short)");
    if (watch.twice) {
        char key[61];
        ShowValue(watch.key.data(), watch.key.size(), sizeof key - 1, key);
        // The repeated key's object becomes the checker's path, replacing what stood there, so
        // that Refuse puts it in front of the message.
        snprintf(checker->path, RECORD_PATH_SIZE, "%s", watch.path);
        return Refuse(checker, "holds '%s' twice: a key is given once", key);
    }
    return 0;
}

int Refuse(RecordChecker *checker, const char *format, ...) {
    // The reason is formatted on its own first, cut at 255 bytes, and then handed on as an
    // argument of "%s", so a percent sign in a record's text is not taken for a format.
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
size_t Enter(RecordChecker *checker, const char *key) {
    // The old length is all Leave needs to undo this. From "quantities[2]", entering name returns
    // 13 and makes "quantities[2].name". A path that no longer fits is cut but stays terminated,
    // and Leave still restores it.
    size_t length = strlen(checker->path);
    snprintf(checker->path + length, RECORD_PATH_SIZE - length, "%s%s", length > 0 ? "." : "", key);
    return length;
}

size_t EnterItem(RecordChecker *checker, size_t index) {
    size_t length = strlen(checker->path);
    snprintf(checker->path + length, RECORD_PATH_SIZE - length, "[%d]", (int)index);
    return length;
}

// Calls nest: the length must come from the latest Enter or EnterItem not yet undone.
void Leave(RecordChecker *checker, size_t length) { checker->path[length] = '\0'; }

// Works at the path as it stands, so the caller enters the object first. The two passes together
// make the key sets equal: the first refuses keys the description lacks for this format, the
// second finds those left out. A key of another format is therefore unknown here, and its absence
// is no error. A null value counts as present.
int CheckObject(RecordChecker *checker, const Json &value, const RecordObject *object, int32_t format) {
    if (!value.is_object())
        return Refuse(checker, "not an object");
    for (auto item = value.begin(); item != value.end(); ++item) {
        bool known = false;
        for (int32_t i = 0; i < object->count; i++)
            known = known || (InFormat(&object->fields[i], format) && item.key() == object->fields[i].key);
        if (!known) {
            char shown[61];
            ShowValue(item.key().data(), item.key().size(), sizeof shown - 1, shown);
            return Refuse(checker, "holds '%s', which a record has not", shown);
        }
    }
    for (int32_t i = 0; i < object->count; i++) {
        if (InFormat(&object->fields[i], format) && value.find(object->fields[i].key) == value.end())
            return Refuse(checker, "'%s' is missing", object->fields[i].key);
    }
    return 0;
}

// Every key is present: CheckObject has seen to it.
const Json &Field(const Json &object, const RecordField *field) { return *object.find(field->key); }

// Needs CheckObject to have passed for this object and format: Field dereferences the result of
// find, so a missing key is not the same as null.
bool IsNull(const Json &object, const RecordField *field) { return Field(object, field).is_null(); }

int ReadNumber(RecordChecker *checker, const Json &object, const RecordField *field, double *value) {
    size_t at = Enter(checker, field->key);
    const Json &item = Field(object, field);
    // nlohmann takes true for no number; the schema's number is no boolean.
    if (!item.is_number())
        return Refuse(checker, "not a number");
    *value = item.get<double>();
    if (!isfinite(*value))
        return Refuse(checker, "not a finite number");
    // A fraction shares the test against 0 and then gets its own upper test: 0 and 1 both pass,
    // 1.5 is refused. BOUND_ABOVE_ZERO refuses 0 itself.
    Bound bound = field->bound;
    if ((bound == BOUND_AT_LEAST_ZERO || bound == BOUND_FRACTION) && !(*value >= 0))
        return Refuse(checker, "%.17g is below 0", *value);
    if (bound == BOUND_ABOVE_ZERO && !(*value > 0))
        return Refuse(checker, "%.17g is not above 0", *value);
    if (bound == BOUND_FRACTION && !(*value <= 1))
        return Refuse(checker, "%.17g is above 1 (100 %%): no standard is that far off", *value);
    // A TUR's ceiling is U's floor, a rule of its own.
    if (field->ceiling == CEILING_STANDARD_FIGURE && !(*value <= STANDARD_FIGURE_AT_MOST))
        return Refuse(checker, "%.17g is above %g: no bench standard reaches that far", *value,
                      STANDARD_FIGURE_AT_MOST);
    if (field->ceiling == CEILING_PERCENT && !(*value <= CeilingOf(CEILING_PERCENT)))
        return Refuse(checker, "%.17g is above 100", *value);
    Leave(checker, at);
    return 0;
}

// A number that may be null: 0 for null.
int ReadOptionalNumber(RecordChecker *checker, const Json &object, const RecordField *field, bool *present,
                       double *value) {
    *value = 0.0;
    *present = !IsNull(object, field);
    // A null and a recorded 0 both leave 0 in *value; *present tells them apart.
    return *present ? ReadNumber(checker, object, field, value) : 0;
}

// The schema's integer: any number without a fraction (3 and 3.0 alike).
int ReadInteger(RecordChecker *checker, const Json &object, const RecordField *field, int64_t *value) {
    double number = 0;
    if (ReadNumber(checker, object, field, &number) != 0)
        return -1;
    // ReadNumber has already left the field, so it is entered again for the messages below.
    size_t at = Enter(checker, field->key);
    int64_t low = field->low;
    int64_t high = field->high;
    if (floor(number) != number)
        return Refuse(checker, "%.17g is not a whole number", number);
    // A single permitted value gets a shorter message: with low and high both 4, a 3 reads "3 is
    // not 4" rather than "4 to 4".
    if (low == high && number != (double)low)
        return Refuse(checker, "%.17g is not %lld", number, (long long)low);
    // The range is compared as doubles before the cast, since converting a double that int64_t
    // cannot hold is undefined.
    if (number < (double)low || number > (double)high)
        return Refuse(checker, "%.17g is not %lld to %lld", number, (long long)low, (long long)high);
    *value = (int64_t)number;
    Leave(checker, at);
    return 0;
}

int ReadBool(RecordChecker *checker, const Json &object, const RecordField *field, bool *value) {
    size_t at = Enter(checker, field->key);
    const Json &item = Field(object, field);
    if (!item.is_boolean())
        return Refuse(checker, "not true or false");
    *value = item.get<bool>();
    Leave(checker, at);
    return 0;
}

// On success *text points into the Json value itself, so it is good only while that value lives
// unchanged. The path is the caller's to set.
int CheckString(RecordChecker *checker, const Json &field, size_t limit, const std::string **text) {
    if (!field.is_string())
        return Refuse(checker, "not a text");
    const std::string &value = field.get_ref<const std::string &>();
    if (value.empty())
        return Refuse(checker, "empty");
    // The limit is in characters, not bytes, so a text with multibyte characters may be larger
    // than limit in bytes.
    if (CharacterCount(value.data(), value.size()) > limit)
        return Refuse(checker, "longer than %d characters", (int)limit);
    *text = &value;
    return 0;
}

// The tool's free text (the JSON parser has already refused what is not
// UTF-8); the check says which part of the rule a text breaks.
int ReadTextField(RecordChecker *checker, const Json &field, char out[FREE_TEXT_SIZE]) {
    const std::string *value = nullptr;
    if (CheckString(checker, field, FREE_TEXT_CHARACTERS, &value) != 0)
        return -1;
    if (HoldsControlCharacter(value->data(), value->size()))
        return Refuse(checker, "holds a control character");
    if (!IsFreeText(value->data(), value->size()))
        return Refuse(checker, "too long");
    // The extra byte is the terminator. Nothing here compares the size with FREE_TEXT_SIZE, so the
    // copy depends on the checks above and must stay after them.
    memcpy(out, value->c_str(), value->size() + 1);
    return 0;
}

int ReadText(RecordChecker *checker, const Json &object, const RecordField *field, char out[FREE_TEXT_SIZE]) {
    size_t at = Enter(checker, field->key);
    if (ReadTextField(checker, Field(object, field), out) != 0)
        return -1;
    Leave(checker, at);
    return 0;
}

int ReadOptionalText(RecordChecker *checker, const Json &object, const RecordField *field, bool *present,
                     char out[FREE_TEXT_SIZE]) {
    // Emptied first, so null yields "". An empty text in the record is not null and is still
    // refused by CheckString.
    out[0] = '\0';
    *present = !IsNull(object, field);
    return *present ? ReadText(checker, object, field, out) : 0;
}

// One of the description's names, its index in *choice.
int ReadChoice(RecordChecker *checker, const Json &object, const RecordField *field, int32_t *choice) {
    size_t at = Enter(checker, field->key);
    const Json &item = Field(object, field);
    if (!item.is_string())
        return Refuse(checker, "not a text");
    const std::string &value = item.get_ref<const std::string &>();
    // The comparison is exact, case included, and the position in names is the result, so the
    // order of the names carries meaning for callers.
    for (int32_t i = 0; i < field->nameCount; i++) {
        if (value == field->names[i]) {
            *choice = i;
            Leave(checker, at);
            return 0;
        }
    }
    char shown[61];
    ShowValue(value.data(), value.size(), sizeof shown - 1, shown);
    return Refuse(checker, "'%s' is none of the values a record may hold", shown);
}

int ReadUtc(RecordChecker *checker, const Json &object, const RecordField *field, char out[UTC_TEXT_SIZE]) {
    size_t at = Enter(checker, field->key);
    const Json &item = Field(object, field);
    // The type is tested first because get_ref throws on a value that is not a string.
    if (!item.is_string() || !FitsDigits(item.get_ref<const std::string &>(), "dddd-dd-ddTdd:dd:ddZ"))
        return Refuse(checker, "not a UTC time YYYY-MM-DDTHH:MM:SSZ");
    const std::string &value = item.get_ref<const std::string &>();
    // The pattern settles only the shape: 2023-02-30T00:00:00Z fits it, and the day is left to
    // this check. A value that got here holds just digits and the pattern's punctuation, so the
    // message can show it without ShowValue.
    if (!IsUtcTimeText(value.c_str(), value.size()))
        return Refuse(checker, "%s is no time of the calendar", value.c_str());
    memcpy(out, value.c_str(), value.size() + 1);
    Leave(checker, at);
    return 0;
}

int ReadDay(RecordChecker *checker, const Json &object, const RecordField *field, char out[DAY_TEXT_SIZE]) {
    size_t at = Enter(checker, field->key);
    const Json &item = Field(object, field);
    if (!item.is_string() || !FitsDigits(item.get_ref<const std::string &>(), "dddd-dd-dd"))
        return Refuse(checker, "not a day YYYY-MM-DD");
    const std::string &value = item.get_ref<const std::string &>();
    if (!IsDayText(value.c_str(), value.size()))
        return Refuse(checker, "%s is no day of the calendar", value.c_str());
    // The pattern has fixed the size at 10 characters, so 11 bytes are copied with the terminator.
    memcpy(out, value.c_str(), value.size() + 1);
    Leave(checker, at);
    return 0;
}

// The index is cast straight to Verdict, so the field's names must stand in the order of that
// enum.
int ReadVerdict(RecordChecker *checker, const Json &object, const RecordField *field, Verdict *verdict) {
    int32_t choice = 0;
    if (ReadChoice(checker, object, field, &choice) != 0)
        return -1;
    *verdict = (Verdict)choice;
    return 0;
}

int ReadIdentity(RecordChecker *checker, const Json &object, const RecordField *field, char out[RECORD_IDENTITY_SIZE]) {
    // Read into a full-size buffer first, because ReadText may write more than out can hold. The
    // limit after it is in bytes: 63 fit, while 32 characters of two bytes each make 64 and are
    // refused.
    char text[FREE_TEXT_SIZE];
    if (ReadText(checker, object, field, text) != 0)
        return -1;
    size_t length = strlen(text);
    if (length >= RECORD_IDENTITY_SIZE) {
        Enter(checker, field->key);
        return Refuse(checker, "longer than %d bytes, more than *IDN? gives a field", (int)RECORD_IDENTITY_SIZE - 1);
    }
    memcpy(out, text, length + 1);
    return 0;
}

// CheckObject must have passed with the same description and format, and model must be the struct
// whose offsets the description holds. Fields skipped here, and those that are null, leave their
// places untouched, so the caller has to give these a value beforehand.
int ReadKeptFields(RecordChecker *checker, const Json &value, const RecordObject *object, int32_t format,
                   void *model) {
    char *base = static_cast<char *>(model);
    for (int32_t i = 0; i < object->count; i++) {
        const RecordField *field = &object->fields[i];
        if (field->keptAt == NOT_KEPT || !InFormat(field, format))
            continue;
        // A place of another size than its type's is a fault of the description.
        if (field->keptSize != KeptSize(field->type)) {
            Enter(checker, field->key);
            return Refuse(checker, "%s", "kept where the model has no room for it");
        }
        char *at = base + field->keptAt;
        // A field without a presence flag goes to its reader even when null, and the reader then
        // refuses it as the wrong type.
        bool *present = field->presentAt != NOT_KEPT ? reinterpret_cast<bool *>(base + field->presentAt) : nullptr;
        if (present != nullptr) {
            *present = !IsNull(value, field);
            if (!*present)
                continue;
        }
        int result = 0;
        switch (field->type) {
        case HOLDS_NUMBER:
            result = ReadNumber(checker, value, field, reinterpret_cast<double *>(at));
            break;
        case HOLDS_INTEGER: {
            // Read as 64 bits and then narrowed, so the description's low and high must lie within
            // int32_t. A failed read stores 0.
            int64_t whole = 0;
            result = ReadInteger(checker, value, field, &whole);
            *reinterpret_cast<int32_t *>(at) = (int32_t)whole;
            break;
        }
        case HOLDS_BOOLEAN:
            result = ReadBool(checker, value, field, reinterpret_cast<bool *>(at));
            break;
        case HOLDS_TEXT:
            result = ReadText(checker, value, field, at);
            break;
        case HOLDS_IDENTITY:
            result = ReadIdentity(checker, value, field, at);
            break;
        case HOLDS_UTC:
            result = ReadUtc(checker, value, field, at);
            break;
        case HOLDS_DAY:
            result = ReadDay(checker, value, field, at);
            break;
        case HOLDS_CHOICE: {
            int32_t choice = 0;
            result = ReadChoice(checker, value, field, &choice);
            // The bare index is copied into the place, so where the model keeps an enum there, its
            // order must match the field's names.
            memcpy(at, &choice, sizeof choice);
            break;
        }
        default:
            Enter(checker, field->key);
            return Refuse(checker, "%s", "kept, though no field of its type is");
        }
        // The fields read before the failing one are already stored, so after -1 the model is
        // partly filled.
        if (result != 0)
            return -1;
    }
    return 0;
}

bool Near(double a, double b) {
    // The tolerance grows with the figures: 1 and 1.000000001 differ by 1e-9 against about 2e-9
    // allowed and agree, while 0 and 1e-12 do not. Without the finite tests, infinity against 1
    // would pass, as both sides of the comparison become infinite.
    return isfinite(a) && isfinite(b) && fabs(a - b) <= 1e-9 * (fabs(a) + fabs(b)) + 1e-300;
}

