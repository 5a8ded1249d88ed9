/*
 * Builds the constant tables that describe a record, and answers what code walking them must ask
 * of a row. Small constexpr builders return a RecordField by value, and modifiers wrapped around
 * them add null, the formats and the place in the model. Each table's rows stand in the order of
 * its key enumeration, so a key is also the index of its row. A RecordObject joins a table to its
 * length and its model struct, and rows holding objects point on to further RecordObjects, all
 * reached from TOP_OBJECT. The functions at the end keep no state.
 */
#include "vantrel-device/record/record_description.h"

#include <stddef.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/record/budget.h"
#include "vantrel-device/record/decision.h"
#include "vantrel-device/record/record_model.h"
#include "vantrel-device/record/record_text.h"

namespace {

// Bits 1 to 4 are set, which is 30; bit 0 stays clear because there is no format 0. A higher
// RECORD_NEWEST_FORMAT widens this mask and the other FormatsFrom masks by itself.
const uint32_t ALL = FormatsFrom(RECORD_OLDEST_FORMAT);
const uint32_t FROM_TWO = FormatsFrom(2);
const uint32_t FROM_THREE = FormatsFrom(RECORD_INSTRUMENT_FORMAT_VERSION);
const uint32_t FROM_FOUR = FormatsFrom(RECORD_TEST_VALUE_FORMAT_VERSION);
// The value is 2, bit 1 alone, so a newer format never picks these fields up.
const uint32_t ONLY_ONE = FormatsOnly(1);

// What a field holds, as the tables below say it; the modifiers after it.
constexpr RecordField Holds(const char *key, FieldType type) {
    // The initializer is positional, so its values must follow the order of RecordField's members;
    // a member added in the middle of the struct needs its default at the same place here. The
    // defaults mean: in all formats, never null, no limits and not kept in the model. The itemType
    // given here has no meaning unless List replaces it.
    return RecordField{key,     type, ALL,     false,          BOUND_ANY, CEILING_NONE, WINDOW_NONE, 0,       0,
                       nullptr, 0,    nullptr, HOLDS_CONSTANT, nullptr,   0.0,          NOT_KEPT,    NOT_KEPT, NOT_KEPT};
}
constexpr RecordField Text(const char *key) { return Holds(key, HOLDS_TEXT); }
constexpr RecordField Number(const char *key, Bound bound = BOUND_ANY, FieldCeiling ceiling = CEILING_NONE) {
    RecordField field = Holds(key, HOLDS_NUMBER);
    field.bound = bound;
    field.ceiling = ceiling;
    return field;
}
// The window is stored as a kind, not as two numbers, because its ends depend on the quantity
// being read; FieldWindowOf works them out later.
constexpr RecordField Figure(const char *key, FieldWindow window, Bound bound = BOUND_ANY) {
    RecordField field = Number(key, bound);
    field.window = window;
    return field;
}
// Both ends are allowed values. Giving the same number twice pins the field to that one value, as
// coverage_factor does with 2 and 2.
constexpr RecordField Integer(const char *key, int64_t low, int64_t high) {
    RecordField field = Holds(key, HOLDS_INTEGER);
    field.low = low;
    field.high = high;
    return field;
}
// The count must be the length of names, since the pointer carries no length of its own.
constexpr RecordField Choice(const char *key, const char *const *names, int32_t count) {
    RecordField field = Holds(key, HOLDS_CHOICE);
    field.names = names;
    field.nameCount = count;
    return field;
}
constexpr RecordField Object(const char *key, const RecordObject *object) {
    RecordField field = Holds(key, HOLDS_OBJECT);
    field.object = object;
    return field;
}
// The low and high that bound an integer's value bound the number of items here. Equal values fix
// the length, and fewest 0 allows an empty list. An object is needed only when the items are
// HOLDS_OBJECT.
constexpr RecordField List(const char *key, FieldType items, int64_t fewest, int64_t most,
                           const RecordObject *object = nullptr) {
    RecordField field = Holds(key, HOLDS_LIST);
    field.itemType = items;
    field.low = fewest;
    field.high = most;
    field.object = object;
    return field;
}
// A non-null constantText is what marks the constant as a text; ConstantNumber leaves it null, and
// the number counts instead.
constexpr RecordField ConstantText(const char *key, const char *text) {
    RecordField field = Holds(key, HOLDS_CONSTANT);
    field.constantText = text;
    return field;
}
constexpr RecordField ConstantNumber(const char *key, double number) {
    RecordField field = Holds(key, HOLDS_CONSTANT);
    field.constantNumber = number;
    return field;
}
// The field comes in by value, so the modifiers change a copy and can be nested; the innermost
// call runs first.
constexpr RecordField OrNull(RecordField field) {
    field.nullable = true;
    return field;
}
// This replaces the mask and does not intersect it, so with two nested In calls the outer one
// would win.
constexpr RecordField In(uint32_t formats, RecordField field) {
    field.formats = formats;
    return field;
}
// Kept in the model at offset at, size bytes; and, when it may be null, with its bool "not null" at present.
constexpr RecordField Kept(size_t at, size_t size, RecordField field) {
    // Offset 0 is a real place, the first member of a struct, which is why NOT_KEPT is -1 and the
    // offset is stored signed.
    field.keptAt = (int32_t)at;
    field.keptSize = (int32_t)size;
    return field;
}
// It applies OrNull itself, so the caller passes the plain field. A nullable field built without
// this has no presentAt, and its null is not recorded through the table.
constexpr RecordField KeptOrNull(size_t at, size_t size, size_t present, RecordField field) {
    field = Kept(at, size, OrNull(field));
    field.presentAt = (int32_t)present;
    return field;
}

// The model's structs, by the objects whose kept fields they hold.
using Record = VerificationRecord;
using Item = RecordItem;
using Standard = RecordStandard;
using Instrument = RecordInstrument;
using Accuracy = StandardAccuracy;
using Conditions = RecordConditions;
using Measured = RecordQuantity;
using Point = RecordPoint;
using Budget = PointBudget;
using Terms = ReferenceTerms;
using Component = BudgetComponent;

// A choice is kept as its enumeration, which the reader fills by its index.
static_assert(sizeof(RecordKind) == sizeof(int32_t) && sizeof(Verdict) == sizeof(int32_t) &&
                  sizeof(DecisionRule) == sizeof(int32_t) && sizeof(AccuracyKind) == sizeof(int32_t) &&
                  sizeof(ReferenceSource) == sizeof(int32_t) && sizeof(Distribution) == sizeof(int32_t),
              "an enumeration is an int32_t");

// The order fixes the index of each choice, and CONNECTION_FIELDS states the length 2 by hand: a
// third name here needs that count raised too.
const char *const CONNECTION_TYPES[] = {"USB", "Ethernet"};
// More readings than any instrument's one request gives.
const int64_t READINGS_LIMIT = 1000;
// More samples than any averaged reading takes.
const int64_t SAMPLES_LIMIT = 1000000;

}  // namespace

// The rows must match TopKey one for one. An extra row fails to compile, but a missing one leaves
// a zeroed last row with a null key, and two swapped rows compile unnoticed. The objects pointed
// to are defined further down, which works because only their addresses are taken. Format 1's
// temperature_start and temperature_end are kept in the same members of conditions that the
// conditions object fills from format 2 on, so code using the model finds them in one place.
const RecordField TOP_FIELDS[TOP_KEY_COUNT] = {
    ConstantText("format", "vantrel-device record"),
    Holds("format_version", HOLDS_FORMAT),
    Kept(offsetof(Record, kind), sizeof Record::kind, Choice("kind", RECORD_KIND_NAMES, RECORD_KIND_COUNT)),
    Kept(offsetof(Record, asset), sizeof Record::asset, Text("asset")),
    KeptOrNull(offsetof(Record, technician), sizeof Record::technician, offsetof(Record, hasTechnician),
               Text("technician")),
    Kept(offsetof(Record, date), sizeof Record::date, Holds("date", HOLDS_UTC)),
    Kept(offsetof(Record, finished), sizeof Record::finished, Holds("finished", HOLDS_UTC)),
    Holds("tool_version", HOLDS_VERSION),
    Kept(offsetof(Record, driverVersion), sizeof Record::driverVersion, Number("driver_version")),
    Object("connection", &CONNECTION_OBJECT),
    Kept(offsetof(Record, editionFlag), sizeof Record::editionFlag, Number("edition_flag")),
    Choice("edition", EDITION_NAMES, EDITION_NAME_COUNT),
    In(FROM_TWO, Object("item", &ITEM_OBJECT)),
    In(FROM_TWO, KeptOrNull(offsetof(Record, received), sizeof Record::received, offsetof(Record, hasReceived),
                            Holds("received", HOLDS_DAY))),
    In(FROM_TWO, KeptOrNull(offsetof(Record, condition), sizeof Record::condition, offsetof(Record, hasCondition),
                            Text("condition"))),
    List("constants", HOLDS_NUMBER, CAL_CONSTANT_COUNT, CAL_CONSTANT_COUNT),
    Holds("table_crc32", HOLDS_CHECKSUM),
    Object("standards", &STANDARDS_OBJECT),
    In(ONLY_ONE, Kept(offsetof(Record, conditions.deviceTemperatureStart), sizeof(double),
                      Figure("temperature_start", WINDOW_SENSOR))),
    In(ONLY_ONE, Kept(offsetof(Record, conditions.deviceTemperatureEnd), sizeof(double),
                      Figure("temperature_end", WINDOW_SENSOR))),
    In(FROM_TWO, Object("conditions", &CONDITIONS_OBJECT)),
    Object("decision_rule", &DECISION_RULE_OBJECT),
    In(ONLY_ONE, Integer("coverage_factor", 2, 2)),
    In(FROM_TWO, ConstantNumber("coverage_probability", COVERAGE_PROBABILITY)),
    List("exclusions", HOLDS_TEXT, 0, RECORD_EXCLUSION_LIMIT),
    List("quantities", HOLDS_OBJECT, 1, RECORD_QUANTITY_LIMIT, &QUANTITY_OBJECT),
    Kept(offsetof(Record, verdict), sizeof Record::verdict, Choice("verdict", VERDICT_NAMES, VERDICT_COUNT)),
};

// Neither field has a place in the model, so the reader's and the writer's own code must handle
// both.
const RecordField CONNECTION_FIELDS[CONNECTION_KEY_COUNT] = {
    Choice("type", CONNECTION_TYPES, 2),
    OrNull(Holds("address", HOLDS_ADDRESS)),
};

// The model is one of the edition names, like the record's own edition, and neither is kept
// through the table; only the manufacturer and the serial are.
const RecordField ITEM_FIELDS[ITEM_KEY_COUNT] = {
    Kept(offsetof(Item, manufacturer), sizeof Item::manufacturer, Text("manufacturer")),
    Choice("model", EDITION_NAMES, EDITION_NAME_COUNT),
    KeptOrNull(offsetof(Item, serial), sizeof Item::serial, offsetof(Item, hasSerial), Text("serial")),
};

// The keys meter and thermometer each stand twice, with masks that do not overlap, so a record of
// one format has just one row for each. In format 1 the whole object may be null; from format 2 on
// it must be there, and its named field carries a true or false instead. The offsets of the two
// booleans are taken from VerificationRecord, not from a struct of the standards.
const RecordField STANDARDS_FIELDS[STANDARDS_KEY_COUNT] = {
    Kept(offsetof(Record, traceable), sizeof Record::traceable, Holds("traceable", HOLDS_BOOLEAN)),
    Kept(offsetof(Record, allowOverdue), sizeof Record::allowOverdue, Holds("allow_overdue", HOLDS_BOOLEAN)),
    In(ONLY_ONE, OrNull(Object("meter", &METER_ONE_OBJECT))),
    In(FROM_TWO, Object("meter", &STANDARD_OBJECT)),
    In(ONLY_ONE, OrNull(Object("thermometer", &THERMOMETER_ONE_OBJECT))),
    In(FROM_TWO, Object("thermometer", &STANDARD_OBJECT)),
};

// Format 1's standards, into a RecordStandard of one accuracy.
const RecordField METER_ONE_FIELDS[METER_ONE_KEY_COUNT] = {
    Kept(offsetof(Standard, identification), sizeof Standard::identification, Text("identification")),
    Kept(offsetof(Standard, certificate), sizeof Standard::certificate, Text("certificate")),
    Kept(offsetof(Standard, due), sizeof Standard::due, Holds("due", HOLDS_DAY)),
    Kept(offsetof(Standard, overdue), sizeof Standard::overdue, Holds("overdue", HOLDS_BOOLEAN)),
    Kept(offsetof(Standard, ranges[0].readingFraction), sizeof(double), Number("accuracy_fraction", BOUND_FRACTION)),
    Kept(offsetof(Standard, ranges[0].fixed), sizeof(double),
         Number("accuracy_fixed", BOUND_AT_LEAST_ZERO, CEILING_STANDARD_FIGURE)),
};

// The single accuracy figure is a fixed part, so it goes to ranges[0].fixed; no row here fills the
// reading fraction.
const RecordField THERMOMETER_ONE_FIELDS[THERMOMETER_ONE_KEY_COUNT] = {
    Kept(offsetof(Standard, identification), sizeof Standard::identification, Text("identification")),
    Kept(offsetof(Standard, certificate), sizeof Standard::certificate, Text("certificate")),
    Kept(offsetof(Standard, due), sizeof Standard::due, Holds("due", HOLDS_DAY)),
    Kept(offsetof(Standard, overdue), sizeof Standard::overdue, Holds("overdue", HOLDS_BOOLEAN)),
    Kept(offsetof(Standard, ranges[0].fixed), sizeof(double),
         Number("accuracy", BOUND_AT_LEAST_ZERO, CEILING_STANDARD_FIGURE)),
};

// The certificate and due date may be null here, unlike in format 1, and have no place given, so
// they are left to code. The accuracy list needs at least one entry and at most
// STANDARD_RANGE_LIMIT.
const RecordField STANDARD_FIELDS[STANDARD_KEY_COUNT] = {
    Kept(offsetof(Standard, named), sizeof Standard::named, Holds("named", HOLDS_BOOLEAN)),
    Kept(offsetof(Standard, identification), sizeof Standard::identification, Text("identification")),
    OrNull(Text("certificate")),
    OrNull(Holds("due", HOLDS_DAY)),
    Kept(offsetof(Standard, overdue), sizeof Standard::overdue, Holds("overdue", HOLDS_BOOLEAN)),
    In(FROM_THREE, OrNull(Object("instrument", &INSTRUMENT_OBJECT))),
    List("accuracy", HOLDS_OBJECT, 1, STANDARD_RANGE_LIMIT, &ACCURACY_OBJECT),
};

// The four fields that may be null are not kept by place. The number of readings is never null and
// is at least 1.
const RecordField INSTRUMENT_FIELDS[INSTRUMENT_KEY_COUNT] = {
    Kept(offsetof(Instrument, maker), sizeof Instrument::maker, Holds("maker", HOLDS_IDENTITY)),
    Kept(offsetof(Instrument, model), sizeof Instrument::model, Holds("model", HOLDS_IDENTITY)),
    Kept(offsetof(Instrument, serial), sizeof Instrument::serial, Holds("serial", HOLDS_IDENTITY)),
    OrNull(Holds("firmware", HOLDS_IDENTITY)),
    OrNull(Number("range", BOUND_ABOVE_ZERO)),
    OrNull(Number("resolution", BOUND_ABOVE_ZERO)),
    Kept(offsetof(Instrument, readings), sizeof Instrument::readings, Integer("readings", 1, READINGS_LIMIT)),
    OrNull(Number("settle", BOUND_ABOVE_ZERO)),
};

// The two fractions are held to 0 to 1, while fixed is an absolute figure with its own ceiling.
// The range carries that same ceiling but must be above zero when it is given.
const RecordField ACCURACY_FIELDS[ACCURACY_KEY_COUNT] = {
    OrNull(Number("range", BOUND_ABOVE_ZERO, CEILING_STANDARD_FIGURE)),
    Kept(offsetof(Accuracy, readingFraction), sizeof Accuracy::readingFraction, Number("reading_fraction", BOUND_FRACTION)),
    Kept(offsetof(Accuracy, rangeFraction), sizeof Accuracy::rangeFraction, Number("range_fraction", BOUND_FRACTION)),
    Kept(offsetof(Accuracy, fixed), sizeof Accuracy::fixed,
         Number("fixed", BOUND_AT_LEAST_ZERO, CEILING_STANDARD_FIGURE)),
    Kept(offsetof(Accuracy, kind), sizeof Accuracy::kind, Choice("kind", ACCURACY_KIND_NAMES, ACCURACY_KIND_COUNT)),
    OrNull(Number("coverage_factor", BOUND_ABOVE_ZERO)),
};

// The humidity gets its two ends from different limits: the bound gives 0 and the ceiling gives
// 100. The ambient temperature shares the bench window, -10 to 60 degrees C, and both of these
// fields have a bool for their null.
const RecordField CONDITIONS_FIELDS[CONDITIONS_KEY_COUNT] = {
    Kept(offsetof(Conditions, temperature), sizeof Conditions::temperature, Figure("temperature", WINDOW_BENCH)),
    Kept(offsetof(Conditions, deviceTemperatureStart), sizeof Conditions::deviceTemperatureStart,
         Figure("device_temperature_start", WINDOW_SENSOR)),
    Kept(offsetof(Conditions, deviceTemperatureEnd), sizeof Conditions::deviceTemperatureEnd,
         Figure("device_temperature_end", WINDOW_SENSOR)),
    KeptOrNull(offsetof(Conditions, ambientTemperature), sizeof Conditions::ambientTemperature,
               offsetof(Conditions, hasAmbientTemperature), Figure("ambient_temperature", WINDOW_BENCH)),
    KeptOrNull(offsetof(Conditions, relativeHumidity), sizeof Conditions::relativeHumidity,
               offsetof(Conditions, hasHumidity), Number("relative_humidity", BOUND_AT_LEAST_ZERO, CEILING_PERCENT)),
};

// The guard bands are counted with DECISION_RULE_COUNT, so GUARD_BAND_NAMES must have one entry
// for each decision rule. Equal low and high pin simple_tur_at_least to SIMPLE_TUR_AT_LEAST. The
// statement is kept directly in VerificationRecord.
const RecordField DECISION_RULE_FIELDS[DECISION_RULE_KEY_COUNT] = {
    Choice("name", DECISION_RULE_NAMES, DECISION_RULE_COUNT),
    Choice("guard_band", GUARD_BAND_NAMES, DECISION_RULE_COUNT),
    In(FROM_TWO, Integer("simple_tur_at_least", SIMPLE_TUR_AT_LEAST, SIMPLE_TUR_AT_LEAST)),
    Kept(offsetof(Record, ruleStatement), sizeof Record::ruleStatement, Text("statement")),
};

// The option is counted from 1, so it is not a zero-based index. The limit parts may be zero here,
// although each point's limit must be above zero. The points list cannot be empty.
const RecordField QUANTITY_FIELDS[QUANTITY_KEY_COUNT] = {
    Kept(offsetof(Measured, option), sizeof Measured::option, Integer("option", 1, RECORD_QUANTITY_LIMIT)),
    Kept(offsetof(Measured, name), sizeof Measured::name, Text("name")),
    Choice("unit", UNIT_NAMES, UNIT_NAME_COUNT),
    Kept(offsetof(Measured, limitFraction), sizeof Measured::limitFraction, Number("limit_fraction", BOUND_AT_LEAST_ZERO)),
    Kept(offsetof(Measured, limitFixed), sizeof Measured::limitFixed, Number("limit_fixed", BOUND_AT_LEAST_ZERO)),
    In(FROM_TWO, Kept(offsetof(Measured, limitSource), sizeof Measured::limitSource, Text("limit_source"))),
    Kept(offsetof(Measured, traceability), sizeof Measured::traceability, Text("traceability")),
    In(FROM_TWO, Object("tested", &TESTED_OBJECT)),
    Kept(offsetof(Measured, verdict), sizeof Measured::verdict, Choice("verdict", VERDICT_NAMES, VERDICT_COUNT)),
    List("points", HOLDS_OBJECT, 1, RECORD_POINT_LIMIT, &POINT_OBJECT),
};

// The two ends lie directly in RecordQuantity, so their offsets start at the quantity and not at a
// struct of their own. That one end is below the other is not stated here.
const RecordField TESTED_FIELDS[TESTED_KEY_COUNT] = {
    Kept(offsetof(Measured, testedLow), sizeof Measured::testedLow, Number("low")),
    Kept(offsetof(Measured, testedHigh), sizeof Measured::testedHigh, Number("high")),
};

// Window and bound can both limit one figure. For an output of 4.86 V full scale the reading
// window is -48.6 to 48.6, and half_code's bound cuts it to 0 to 48.6; the uncertainty's window is
// 0 to 97.2, and its bound excludes the zero. The test_value window is the one kind that
// FieldWindowOf does not resolve, so it needs its own check. The error has neither bound nor
// window, and coverage_factor has no place in the model.
const RecordField POINT_FIELDS[POINT_KEY_COUNT] = {
    In(FROM_FOUR, KeptOrNull(offsetof(Point, testValue), sizeof Point::testValue, offsetof(Point, hasTestValue),
                             Figure("test_value", WINDOW_TEST_VALUES))),
    Kept(offsetof(Point, nominal), sizeof Point::nominal, Figure("nominal", WINDOW_STIMULUS)),
    Kept(offsetof(Point, reference), sizeof Point::reference, Figure("reference", WINDOW_STIMULUS)),
    Kept(offsetof(Point, device), sizeof Point::device, Figure("device", WINDOW_READING)),
    Kept(offsetof(Point, error), sizeof Point::error, Number("error")),
    Kept(offsetof(Point, limit), sizeof Point::limit, Number("limit", BOUND_ABOVE_ZERO)),
    Kept(offsetof(Point, uncertainty), sizeof Point::uncertainty,
         Figure("uncertainty", WINDOW_READING_SPAN, BOUND_ABOVE_ZERO)),
    In(FROM_TWO, Number("coverage_factor", BOUND_ABOVE_ZERO)),
    Kept(offsetof(Point, tur), sizeof Point::tur, Number("tur", BOUND_ABOVE_ZERO, CEILING_TUR)),
    Kept(offsetof(Point, decidable), sizeof Point::decidable, Holds("decidable", HOLDS_BOOLEAN)),
    In(FROM_TWO, Kept(offsetof(Point, rule), sizeof Point::rule,
                      Choice("rule", DECISION_RULE_NAMES, DECISION_RULE_COUNT))),
    In(FROM_TWO, Kept(offsetof(Point, halfCode), sizeof Point::halfCode,
                      Figure("half_code", WINDOW_READING, BOUND_AT_LEAST_ZERO))),
    Kept(offsetof(Point, verdict), sizeof Point::verdict, Choice("verdict", VERDICT_NAMES, VERDICT_COUNT)),
    In(FROM_TWO, Object("budget", &BUDGET_OBJECT)),
};

// Samples may be 0 and the components list may be empty. The reference_readings object exists from
// format 3 on and may be null there.
const RecordField BUDGET_FIELDS[BUDGET_KEY_COUNT] = {
    Kept(offsetof(Budget, samples), sizeof Budget::samples, Integer("samples", 0, SAMPLES_LIMIT)),
    Kept(offsetof(Budget, spread), sizeof Budget::spread, Number("spread", BOUND_AT_LEAST_ZERO)),
    Kept(offsetof(Budget, count), sizeof Budget::count, Number("count", BOUND_AT_LEAST_ZERO)),
    Kept(offsetof(Budget, typed), sizeof Budget::typed, Number("typed", BOUND_AT_LEAST_ZERO)),
    In(FROM_THREE, OrNull(Object("reference_readings", &READINGS_OBJECT))),
    Object("reference", &REFERENCE_OBJECT),
    List("components", HOLDS_OBJECT, 0, BUDGET_COMPONENT_LIMIT, &COMPONENT_OBJECT),
    Kept(offsetof(Budget, combined), sizeof Budget::combined, Number("combined", BOUND_AT_LEAST_ZERO)),
};

// The spread and resolution are kept in PointBudget itself, next to the budget's own spread, so
// the two spreads must not be confused: this one goes to referenceSpread. The count has no place
// and is left to code.
const RecordField READINGS_FIELDS[READINGS_KEY_COUNT] = {
    Integer("count", 1, READINGS_LIMIT),
    Kept(offsetof(Budget, referenceSpread), sizeof Budget::referenceSpread, Number("spread", BOUND_AT_LEAST_ZERO)),
    Kept(offsetof(Budget, referenceResolution), sizeof Budget::referenceResolution,
         Number("resolution", BOUND_AT_LEAST_ZERO)),
};

// Only the source is kept by place. The others may all be null and have no bool of their own, so
// code has to deal with them.
const RecordField REFERENCE_FIELDS[REFERENCE_KEY_COUNT] = {
    Kept(offsetof(Terms, source), sizeof Terms::source,
         Choice("source", REFERENCE_SOURCE_NAMES, REFERENCE_SOURCE_COUNT)),
    OrNull(Number("range", BOUND_ABOVE_ZERO)),
    OrNull(Number("reading_part", BOUND_AT_LEAST_ZERO)),
    OrNull(Number("range_part", BOUND_AT_LEAST_ZERO)),
    OrNull(Choice("kind", ACCURACY_KIND_NAMES, ACCURACY_KIND_COUNT)),
    OrNull(Number("coverage_factor", BOUND_ABOVE_ZERO)),
    OrNull(Number("input_uncertainty", BOUND_ABOVE_ZERO)),
};

// A component's standard uncertainty must be above zero, so a term of zero cannot be listed. Its
// source is a text without a place in the model.
const RecordField COMPONENT_FIELDS[COMPONENT_KEY_COUNT] = {
    Text("source"),
    Kept(offsetof(Component, distribution), sizeof Component::distribution,
         Choice("distribution", DISTRIBUTION_NAMES, DISTRIBUTION_COUNT)),
    Kept(offsetof(Component, standardUncertainty), sizeof Component::standardUncertainty,
         Number("standard_uncertainty", BOUND_ABOVE_ZERO)),
};

// The second text names the struct from which the offsets in the table are measured. It has to
// agree with the offsetof calls there, which the compiler does not check. Several objects share
// VerificationRecord because their fields lie directly in it.
const RecordObject TOP_OBJECT = {"record", "VerificationRecord", TOP_FIELDS, TOP_KEY_COUNT};
const RecordObject CONNECTION_OBJECT = {"connection", "VerificationRecord", CONNECTION_FIELDS, CONNECTION_KEY_COUNT};
const RecordObject ITEM_OBJECT = {"item", "RecordItem", ITEM_FIELDS, ITEM_KEY_COUNT};
const RecordObject STANDARDS_OBJECT = {"standards", "VerificationRecord", STANDARDS_FIELDS, STANDARDS_KEY_COUNT};
const RecordObject METER_ONE_OBJECT = {"meter of format 1", "RecordStandard", METER_ONE_FIELDS, METER_ONE_KEY_COUNT};
const RecordObject THERMOMETER_ONE_OBJECT = {"thermometer of format 1", "RecordStandard", THERMOMETER_ONE_FIELDS,
                                             THERMOMETER_ONE_KEY_COUNT};
// This one object describes both the meter and the thermometer from format 2 on, so a change to
// its fields changes both.
const RecordObject STANDARD_OBJECT = {"standard", "RecordStandard", STANDARD_FIELDS, STANDARD_KEY_COUNT};
const RecordObject INSTRUMENT_OBJECT = {"instrument", "RecordInstrument", INSTRUMENT_FIELDS, INSTRUMENT_KEY_COUNT};
const RecordObject ACCURACY_OBJECT = {"accuracy", "StandardAccuracy", ACCURACY_FIELDS, ACCURACY_KEY_COUNT};
const RecordObject CONDITIONS_OBJECT = {"conditions", "RecordConditions", CONDITIONS_FIELDS, CONDITIONS_KEY_COUNT};
const RecordObject DECISION_RULE_OBJECT = {"decision rule", "VerificationRecord", DECISION_RULE_FIELDS, DECISION_RULE_KEY_COUNT};
const RecordObject QUANTITY_OBJECT = {"quantity", "RecordQuantity", QUANTITY_FIELDS, QUANTITY_KEY_COUNT};
const RecordObject TESTED_OBJECT = {"tested", "RecordQuantity", TESTED_FIELDS, TESTED_KEY_COUNT};
const RecordObject POINT_OBJECT = {"point", "RecordPoint", POINT_FIELDS, POINT_KEY_COUNT};
const RecordObject BUDGET_OBJECT = {"budget", "PointBudget", BUDGET_FIELDS, BUDGET_KEY_COUNT};
// It shares PointBudget with BUDGET_OBJECT: code entering this object stays at the same struct and
// does not step into a member.
const RecordObject READINGS_OBJECT = {"reference readings", "PointBudget", READINGS_FIELDS, READINGS_KEY_COUNT};
const RecordObject REFERENCE_OBJECT = {"reference", "ReferenceTerms", REFERENCE_FIELDS, REFERENCE_KEY_COUNT};
const RecordObject COMPONENT_OBJECT = {"component", "BudgetComponent", COMPONENT_FIELDS, COMPONENT_KEY_COUNT};

// The list is kept by hand: a new object that is missing here still works where a field points to
// it, but a walk over the whole description passes it by.
const RecordObject *const RECORD_OBJECTS[] = {
    &TOP_OBJECT,       &CONNECTION_OBJECT,    &ITEM_OBJECT,     &STANDARDS_OBJECT,  &METER_ONE_OBJECT,
    &THERMOMETER_ONE_OBJECT, &STANDARD_OBJECT, &INSTRUMENT_OBJECT, &ACCURACY_OBJECT, &CONDITIONS_OBJECT,
    &DECISION_RULE_OBJECT, &QUANTITY_OBJECT, &TESTED_OBJECT,   &POINT_OBJECT,      &BUDGET_OBJECT,
    &READINGS_OBJECT,  &REFERENCE_OBJECT,     &COMPONENT_OBJECT,
};
// The length is taken here because the header declares the array without one, so other files
// cannot use sizeof on it.
const int32_t RECORD_OBJECT_COUNT = sizeof RECORD_OBJECTS / sizeof RECORD_OBJECTS[0];

bool InFormat(const RecordField *field, int32_t format) {
    // The range is tested first, since shifting by a negative number or by 32 or more is
    // undefined. With FROM_TWO, which is 28, format 3 gives 28 >> 3 = 3, whose lowest bit is set:
    // true. Format 1 gives 14, whose lowest bit is clear: false.
    return format >= RECORD_OLDEST_FORMAT && format <= RECORD_NEWEST_FORMAT && (field->formats >> format & 1u) != 0;
}

// On false, window is left untouched, so the caller must test the result before using it.
bool FieldWindowOf(const RecordField *field, Quantity quantity, FigureWindow *window) {
    switch (field->window) {
    case WINDOW_STIMULUS:
        *window = StimulusWindow(quantity);
        return true;
    case WINDOW_READING:
        *window = ReadingWindow(quantity);
        return true;
    case WINDOW_READING_SPAN: {
        // The largest distance between two readings in the window: for the temperature, from
        // absolute zero to 1000 degrees C. The low end is 0 because a width has no sign.
        FigureWindow reading = ReadingWindow(quantity);
        *window = FigureWindow{0.0, reading.high - reading.low};
        return true;
    }
    // The bench and sensor windows ignore the quantity passed in, so fields outside any quantity
    // can be asked for too.
    case WINDOW_BENCH:
        *window = StimulusWindow(QUANTITY_TEMPERATURE);
        return true;
    case WINDOW_SENSOR:
        *window = ReadingWindow(QUANTITY_TEMPERATURE);
        return true;
    // WINDOW_NONE and WINDOW_TEST_VALUES both end here, so false does not by itself mean that the
    // figure is unlimited.
    default:
        return false;
    }
}

double CeilingOf(FieldCeiling ceiling) {
    switch (ceiling) {
    case CEILING_STANDARD_FIGURE:
        return STANDARD_FIGURE_AT_MOST;
    case CEILING_PERCENT:
        return 100.0;
    case CEILING_TUR:
        return TUR_AT_MOST;
    default:
        // The 0 stands for no ceiling and must not be compared against as a limit, or every figure
        // above zero would be refused.
        return 0.0;
    }
}

// The sizes must agree with the keptSize that each table row takes from the real member. A text
// size is that of the whole array in the model, not the length of the text in it.
int32_t KeptSize(FieldType type) {
    switch (type) {
    case HOLDS_NUMBER:
        return (int32_t)sizeof(double);
    case HOLDS_INTEGER:
    // A choice shares the integer's size because its enumeration is stored as an int32_t, which
    // the static_assert above holds for the kept enumerations.
    case HOLDS_CHOICE:
        return (int32_t)sizeof(int32_t);
    case HOLDS_BOOLEAN:
        return (int32_t)sizeof(bool);
    case HOLDS_TEXT:
        return FREE_TEXT_SIZE;
    case HOLDS_IDENTITY:
        return RECORD_IDENTITY_SIZE;
    case HOLDS_UTC:
        return UTC_TEXT_SIZE;
    case HOLDS_DAY:
        return DAY_TEXT_SIZE;
    default:
        // Constants, the format version, the address, the tool version, the checksum, objects and
        // lists have no size here, so a row of these types must stay NOT_KEPT.
        return 0;
    }
}
