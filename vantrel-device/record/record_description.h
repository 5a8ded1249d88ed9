// The one description of a verification record's fields
// (doc/verification-record.md): each object of a record, its keys in their
// order, what each holds (its type, its bounds, the window of a figure),
// whether it may be null, and the format versions that have it. The
// writer writes every object in that order for its format (record_write),
// the reader takes exactly those keys and reads each by its type and
// bounds (record_read*), and a test holds each schema against it
// (tests/record). The rules the schema cannot state, a figure that must
// follow from others, stay the reader's code.
#ifndef VANTREL_DEVICE_RECORD_RECORD_DESCRIPTION_H
#define VANTREL_DEVICE_RECORD_RECORD_DESCRIPTION_H

#include <stdint.h>

#include "vantrel-device/record/figure_bounds.h"

// The formats the reader reads, oldest to newest.
enum { RECORD_OLDEST_FORMAT = 1, RECORD_NEWEST_FORMAT = 4 };

// The formats a field is in: bit f for format version f.
constexpr uint32_t FormatsFrom(int32_t first) {
    uint32_t formats = 0;
    for (int32_t format = first; format <= RECORD_NEWEST_FORMAT; format++)
        formats |= 1u << format;
    return formats;
}
constexpr uint32_t FormatsOnly(int32_t format) { return 1u << format; }

enum FieldType {
    HOLDS_CONSTANT,  // one text or one number, the same in every record
    HOLDS_FORMAT,    // the record's format version
    HOLDS_TEXT,      // the tool's free text
    HOLDS_IDENTITY,  // a field of an instrument's *IDN?: 1 to 63 bytes
    HOLDS_ADDRESS,   // the device's network address: 1 to 15 characters
    HOLDS_VERSION,   // digits, a point, digits
    HOLDS_CHECKSUM,  // 8 lower-case hex digits
    HOLDS_UTC,       // YYYY-MM-DDTHH:MM:SSZ
    HOLDS_DAY,       // YYYY-MM-DD
    HOLDS_NUMBER,
    HOLDS_INTEGER,  // a number without a fraction, low to high
    HOLDS_BOOLEAN,
    HOLDS_CHOICE,  // one of names
    HOLDS_OBJECT,  // of object's fields
    HOLDS_LIST,    // of low to high items of itemType (of object's fields)
    FIELD_TYPE_COUNT
};

// A number's floor: any, at least 0, above 0, a fraction (0 to 1).
enum Bound { BOUND_ANY, BOUND_AT_LEAST_ZERO, BOUND_ABOVE_ZERO, BOUND_FRACTION, BOUND_COUNT };

// A number's ceiling beyond its bound: a standard's figure at most
// STANDARD_FIGURE_AT_MOST; a percentage at most 100; a TUR at most
// TUR_AT_MOST, which the reader states as U's floor (a millionth of the
// limit) among its rules.
enum FieldCeiling { CEILING_NONE, CEILING_STANDARD_FIGURE, CEILING_PERCENT, CEILING_TUR, CEILING_COUNT };

// The window a figure lies in (figure_bounds.h): its quantity's test
// values and references, what the device says of it, at most the width of
// the latter (a U); the bench's temperatures, the device's own sensor's;
// or one of its quantity's test values (record/test_values.h), null for
// the sensor's one point.
enum FieldWindow {
    WINDOW_NONE,
    WINDOW_STIMULUS,
    WINDOW_READING,
    WINDOW_READING_SPAN,
    WINDOW_BENCH,
    WINDOW_SENSOR,
    WINDOW_TEST_VALUES,
    WINDOW_COUNT
};

struct RecordObject;

// A field the model keeps as it is (a number, a whole number, true or
// false, a text, a choice by its index) is read and written by its place
// in its object's struct alone: keptAt, the size there, and for one that
// may be null the place of the bool that says it is there. Any other
// field (NOT_KEPT) the reader's and the writer's code handle, with its
// rules.
enum { NOT_KEPT = -1 };

struct RecordField {
    const char *key;
    FieldType type;
    uint32_t formats;
    bool nullable;
    Bound bound;          // a number's
    FieldCeiling ceiling; // a number's
    FieldWindow window;   // a number's
    int64_t low;          // an integer's range; a list's fewest and most items
    int64_t high;
    const char *const *names;  // a choice's
    int32_t nameCount;
    const RecordObject *object;  // an object's fields, or a list's items'
    FieldType itemType;          // a list's items
    const char *constantText;    // a constant's: a text, or else the number
    double constantNumber;
    int32_t keptAt;     // NOT_KEPT, or its offset in its object's struct
    int32_t keptSize;   // the size there
    int32_t presentAt;  // NOT_KEPT, or the offset of its bool "not null"
};

struct RecordObject {
    const char *name;
    const char *model;  // the struct of the model its kept fields lie in
    const RecordField *fields;
    int32_t count;
};

// The size the model keeps a field of this type in: a double, an int32_t,
// a bool, a text's array, a choice's enumeration; 0 for a type kept by
// code alone.
int32_t KeptSize(FieldType type);

// True when the field is in records of that format version.
bool InFormat(const RecordField *field, int32_t format);

// The window of a figure of the option (the bench's and the sensor's need
// none); false for a field without one, or one of test values.
bool FieldWindowOf(const RecordField *field, Quantity quantity, FigureWindow *window);

// The ceiling as a number; 0 for none.
double CeilingOf(FieldCeiling ceiling);

// The record, top down.
enum TopKey {
    KEY_FORMAT,
    KEY_FORMAT_VERSION,
    KEY_KIND,
    KEY_ASSET,
    KEY_TECHNICIAN,
    KEY_DATE,
    KEY_FINISHED,
    KEY_TOOL_VERSION,
    KEY_DRIVER_VERSION,
    KEY_CONNECTION,
    KEY_EDITION_FLAG,
    KEY_EDITION,
    KEY_ITEM,
    KEY_RECEIVED,
    KEY_CONDITION,
    KEY_CONSTANTS,
    KEY_TABLE_CRC32,
    KEY_STANDARDS,
    KEY_TEMPERATURE_START,  // format 1: the device's own sensor, in place of conditions
    KEY_TEMPERATURE_END,
    KEY_CONDITIONS,
    KEY_DECISION_RULE,
    KEY_COVERAGE_FACTOR,  // format 1: always 2
    KEY_COVERAGE_PROBABILITY,
    KEY_EXCLUSIONS,
    KEY_QUANTITIES,
    KEY_VERDICT,
    TOP_KEY_COUNT
};
enum ConnectionKey { KEY_CONNECTION_TYPE, KEY_CONNECTION_ADDRESS, CONNECTION_KEY_COUNT };
enum ItemKey { KEY_ITEM_MANUFACTURER, KEY_ITEM_MODEL, KEY_ITEM_SERIAL, ITEM_KEY_COUNT };
enum StandardsKey {
    KEY_STANDARDS_TRACEABLE,
    KEY_STANDARDS_ALLOW_OVERDUE,
    KEY_STANDARDS_METER_ONE,  // format 1's meter, or null
    KEY_STANDARDS_METER,
    KEY_STANDARDS_THERMOMETER_ONE,
    KEY_STANDARDS_THERMOMETER,
    STANDARDS_KEY_COUNT
};
// Format 1's named standards: the meter's and the thermometer's one
// accuracy for every reading.
enum MeterOneKey {
    KEY_METER_ONE_IDENTIFICATION,
    KEY_METER_ONE_CERTIFICATE,
    KEY_METER_ONE_DUE,
    KEY_METER_ONE_OVERDUE,
    KEY_METER_ONE_ACCURACY_FRACTION,
    KEY_METER_ONE_ACCURACY_FIXED,
    METER_ONE_KEY_COUNT
};
enum ThermometerOneKey {
    KEY_THERMOMETER_ONE_IDENTIFICATION,
    KEY_THERMOMETER_ONE_CERTIFICATE,
    KEY_THERMOMETER_ONE_DUE,
    KEY_THERMOMETER_ONE_OVERDUE,
    KEY_THERMOMETER_ONE_ACCURACY,
    THERMOMETER_ONE_KEY_COUNT
};
enum StandardKey {
    KEY_STANDARD_NAMED,
    KEY_STANDARD_IDENTIFICATION,
    KEY_STANDARD_CERTIFICATE,
    KEY_STANDARD_DUE,
    KEY_STANDARD_OVERDUE,
    KEY_STANDARD_INSTRUMENT,
    KEY_STANDARD_ACCURACY,
    STANDARD_KEY_COUNT
};
enum InstrumentKey {
    KEY_INSTRUMENT_MAKER,
    KEY_INSTRUMENT_MODEL,
    KEY_INSTRUMENT_SERIAL,
    KEY_INSTRUMENT_FIRMWARE,
    KEY_INSTRUMENT_RANGE,
    KEY_INSTRUMENT_RESOLUTION,
    KEY_INSTRUMENT_READINGS,
    KEY_INSTRUMENT_SETTLE,
    INSTRUMENT_KEY_COUNT
};
enum AccuracyKey {
    KEY_ACCURACY_RANGE,
    KEY_ACCURACY_READING_FRACTION,
    KEY_ACCURACY_RANGE_FRACTION,
    KEY_ACCURACY_FIXED,
    KEY_ACCURACY_KIND,
    KEY_ACCURACY_COVERAGE_FACTOR,
    ACCURACY_KEY_COUNT
};
enum ConditionsKey {
    KEY_CONDITIONS_TEMPERATURE,
    KEY_CONDITIONS_DEVICE_START,
    KEY_CONDITIONS_DEVICE_END,
    KEY_CONDITIONS_AMBIENT,
    KEY_CONDITIONS_HUMIDITY,
    CONDITIONS_KEY_COUNT
};
enum DecisionRuleKey {
    KEY_RULE_NAME,
    KEY_RULE_GUARD_BAND,
    KEY_RULE_SIMPLE_TUR,
    KEY_RULE_STATEMENT,
    DECISION_RULE_KEY_COUNT
};
enum QuantityKey {
    KEY_QUANTITY_OPTION,
    KEY_QUANTITY_NAME,
    KEY_QUANTITY_UNIT,
    KEY_QUANTITY_LIMIT_FRACTION,
    KEY_QUANTITY_LIMIT_FIXED,
    KEY_QUANTITY_LIMIT_SOURCE,
    KEY_QUANTITY_TRACEABILITY,
    KEY_QUANTITY_TESTED,
    KEY_QUANTITY_VERDICT,
    KEY_QUANTITY_POINTS,
    QUANTITY_KEY_COUNT
};
enum TestedKey { KEY_TESTED_LOW, KEY_TESTED_HIGH, TESTED_KEY_COUNT };
enum PointKey {
    KEY_POINT_TEST_VALUE,
    KEY_POINT_NOMINAL,
    KEY_POINT_REFERENCE,
    KEY_POINT_DEVICE,
    KEY_POINT_ERROR,
    KEY_POINT_LIMIT,
    KEY_POINT_UNCERTAINTY,
    KEY_POINT_COVERAGE_FACTOR,
    KEY_POINT_TUR,
    KEY_POINT_DECIDABLE,
    KEY_POINT_RULE,
    KEY_POINT_HALF_CODE,
    KEY_POINT_VERDICT,
    KEY_POINT_BUDGET,
    POINT_KEY_COUNT
};
enum BudgetKey {
    KEY_BUDGET_SAMPLES,
    KEY_BUDGET_SPREAD,
    KEY_BUDGET_COUNT,
    KEY_BUDGET_TYPED,
    KEY_BUDGET_REFERENCE_READINGS,
    KEY_BUDGET_REFERENCE,
    KEY_BUDGET_COMPONENTS,
    KEY_BUDGET_COMBINED,
    BUDGET_KEY_COUNT
};
enum ReadingsKey { KEY_READINGS_COUNT, KEY_READINGS_SPREAD, KEY_READINGS_RESOLUTION, READINGS_KEY_COUNT };
enum ReferenceKey {
    KEY_REFERENCE_SOURCE,
    KEY_REFERENCE_RANGE,
    KEY_REFERENCE_READING_PART,
    KEY_REFERENCE_RANGE_PART,
    KEY_REFERENCE_KIND,
    KEY_REFERENCE_COVERAGE_FACTOR,
    KEY_REFERENCE_INPUT_UNCERTAINTY,
    REFERENCE_KEY_COUNT
};
enum ComponentKey {
    KEY_COMPONENT_SOURCE,
    KEY_COMPONENT_DISTRIBUTION,
    KEY_COMPONENT_STANDARD_UNCERTAINTY,
    COMPONENT_KEY_COUNT
};

extern const RecordField TOP_FIELDS[TOP_KEY_COUNT];
extern const RecordField CONNECTION_FIELDS[CONNECTION_KEY_COUNT];
extern const RecordField ITEM_FIELDS[ITEM_KEY_COUNT];
extern const RecordField STANDARDS_FIELDS[STANDARDS_KEY_COUNT];
extern const RecordField METER_ONE_FIELDS[METER_ONE_KEY_COUNT];
extern const RecordField THERMOMETER_ONE_FIELDS[THERMOMETER_ONE_KEY_COUNT];
extern const RecordField STANDARD_FIELDS[STANDARD_KEY_COUNT];
extern const RecordField INSTRUMENT_FIELDS[INSTRUMENT_KEY_COUNT];
extern const RecordField ACCURACY_FIELDS[ACCURACY_KEY_COUNT];
extern const RecordField CONDITIONS_FIELDS[CONDITIONS_KEY_COUNT];
extern const RecordField DECISION_RULE_FIELDS[DECISION_RULE_KEY_COUNT];
extern const RecordField QUANTITY_FIELDS[QUANTITY_KEY_COUNT];
extern const RecordField TESTED_FIELDS[TESTED_KEY_COUNT];
extern const RecordField POINT_FIELDS[POINT_KEY_COUNT];
extern const RecordField BUDGET_FIELDS[BUDGET_KEY_COUNT];
extern const RecordField READINGS_FIELDS[READINGS_KEY_COUNT];
extern const RecordField REFERENCE_FIELDS[REFERENCE_KEY_COUNT];
extern const RecordField COMPONENT_FIELDS[COMPONENT_KEY_COUNT];

// Each object with its fields; the record itself is TOP_OBJECT.
extern const RecordObject TOP_OBJECT, CONNECTION_OBJECT, ITEM_OBJECT, STANDARDS_OBJECT, METER_ONE_OBJECT,
    THERMOMETER_ONE_OBJECT, STANDARD_OBJECT, INSTRUMENT_OBJECT, ACCURACY_OBJECT, CONDITIONS_OBJECT,
    DECISION_RULE_OBJECT, QUANTITY_OBJECT, TESTED_OBJECT, POINT_OBJECT, BUDGET_OBJECT, READINGS_OBJECT,
    REFERENCE_OBJECT, COMPONENT_OBJECT;

// Every object, for whoever walks the description whole (the tests).
extern const RecordObject *const RECORD_OBJECTS[];
extern const int32_t RECORD_OBJECT_COUNT;

#endif
