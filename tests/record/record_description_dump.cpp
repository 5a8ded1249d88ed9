// The record's one description (vantrel-device/record/record_description.h)
// as JSON on standard output, with every option's windows, so that
// record_description_test.py can hold the schemas and the tests' record
// maker against it.
#include <stdio.h>

#include <string>

#include <nlohmann/json.hpp>

#include "device_facts/device_facts.h"
#include "vantrel-device/record/record_description.h"
#include "vantrel-device/record/test_values.h"

namespace {

using Json = nlohmann::ordered_json;

// Indexed by a field's type, so the words must stand in the order of the enumeration's values. A
// word too many does not compile, but a word too few leaves a null pointer at the end.
const char *const TYPE_NAMES[FIELD_TYPE_COUNT] = {"constant", "format", "text",   "identity", "address",
                                                  "version",  "checksum", "utc",  "day",      "number",
                                                  "integer",  "boolean", "choice", "object",   "list"};
const char *const BOUND_NAMES[BOUND_COUNT] = {"any", "at least 0", "above 0", "fraction"};
// Used twice, for a field's "window" and as the keys under "windows", so that a script can go from
// one to the other by the same word.
const char *const WINDOW_NAMES[WINDOW_COUNT] = {"none",  "stimulus", "reading",    "reading span",
                                                "bench", "sensor",   "test values"};

Json Window(FigureWindow window) { return Json::array({window.low, window.high}); }

Json Field(const RecordField *field) {
    Json item;
    item["key"] = field->key;
    item["type"] = TYPE_NAMES[field->type];
    Json formats = Json::array();
    // Both ends are included: with a newest format of 4, a field held from format 3 on gives [3,
    // 4].
    for (int32_t format = RECORD_OLDEST_FORMAT; format <= RECORD_NEWEST_FORMAT; format++) {
        if (InFormat(field, format))
            formats.push_back(format);
    }
    item["formats"] = formats;
    item["nullable"] = field->nullable;
    item["bound"] = BOUND_NAMES[field->bound];
    // Both branches are wrapped in Json because the conditional operator needs one common type.
    item["ceiling"] = field->ceiling != CEILING_NONE ? Json(CeilingOf(field->ceiling)) : Json(nullptr);
    item["window"] = WINDOW_NAMES[field->window];
    item["low"] = field->low;
    item["high"] = field->high;
    Json names = Json::array();
    for (int32_t i = 0; i < field->nameCount; i++)
        names.push_back(field->names[i]);
    item["names"] = names;
    // Only the name goes here; the nested object's own fields are found by it under "objects".
    item["object"] = field->object != nullptr ? Json(field->object->name) : Json(nullptr);
    item["items"] = field->type == HOLDS_LIST ? Json(TYPE_NAMES[field->itemType]) : Json(nullptr);
    // A constant's text wins over its number, which is written only when the text pointer is null.
    item["constant"] = field->type != HOLDS_CONSTANT ? Json(nullptr)
                       : field->constantText != nullptr ? Json(field->constantText)
                                                        : Json(field->constantNumber);
    return item;
}

}  // namespace

int main() {
    Json root;
    root["oldest"] = RECORD_OLDEST_FORMAT;
    root["newest"] = RECORD_NEWEST_FORMAT;
    root["top"] = TOP_OBJECT.name;
    Json objects = Json::object();
    for (int32_t i = 0; i < RECORD_OBJECT_COUNT; i++) {
        const RecordObject *object = RECORD_OBJECTS[i];
        Json fields = Json::array();
        for (int32_t f = 0; f < object->count; f++)
            fields.push_back(Field(&object->fields[f]));
        // Keyed by name, so two objects of one name would leave only the later one.
        objects[object->name] = fields;
    }
    root["objects"] = objects;
    // Every window a figure's field may name, for each quantity by its option.
    Json windows = Json::object();
    for (const QuantityFacts &facts : QUANTITIES) {
        Json mine = Json::object();
        for (int32_t window = WINDOW_STIMULUS; window < WINDOW_COUNT; window++) {
            // A blank field carrying nothing but the window to ask about.
            RecordField field{};
            field.window = (FieldWindow)window;
            FigureWindow figures;
            // figures is uninitialised until this call succeeds; a window refused for the quantity
            // gets no key.
            if (FieldWindowOf(&field, facts.quantity, &figures))
                mine[WINDOW_NAMES[window]] = Window(figures);
        }
        double values[RECORD_POINT_LIMIT];
        int32_t count = TestValues(facts.quantity, values);
        Json tests = Json::array();
        for (int32_t i = 0; i < count; i++)
            tests.push_back(values[i]);
        // Set after the loop, which also reaches WINDOW_TEST_VALUES: the full list replaces any
        // low and high pair stored under that key.
        mine[WINDOW_NAMES[WINDOW_TEST_VALUES]] = tests;
        // JSON keys are text, so option 10 is found under "10".
        windows[std::to_string(facts.quantity)] = mine;
    }
    root["windows"] = windows;
    printf("%s\n", root.dump(1).c_str());
    return 0;
}
