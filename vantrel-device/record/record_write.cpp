/*
 * Builds a record's JSON text from the model and writes it to a file only once the reader has
 * accepted it. The builders share one pattern: Start fills a slot for each field the description
 * can locate in the model struct, the builder sets the computed ones, and Emit orders and checks
 * them against the description. A mismatch at any depth clears the one whole flag passed down
 * through the builders, which FormatRecord turns into a refusal when the tree is complete.
 * WriteRecordFile parses the text back before it touches the path.
 */
#include "vantrel-device/record/record_write.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <nlohmann/json.hpp>

#include "device_facts/device_facts.h"
#include "vantrel-device/basics/replaced_copy.h"
#include "vantrel-device/basics/tool_files.h"
#include "vantrel-device/record/budget.h"
#include "vantrel-device/record/record_description.h"
#include "vantrel-device/record/record_point_json.h"
#include "vantrel-device/record/record_read.h"
#include "vantrel-device/record/record_text.h"

namespace {

// Keys in the order the description gives them.
using Json = nlohmann::ordered_json;

// A value that is not present becomes JSON null, never an empty string or a zero that could pass
// for a real one.
Json Text(bool present, const char *text) { return present ? Json(text) : Json(nullptr); }

Json Number(bool present, double value) { return present ? Json(value) : Json(nullptr); }

// One value for each field of an object, by its key's number; a field
// left unset is one the writer does not give.
enum { OBJECT_KEY_LIMIT = 32 };
struct ObjectValues {
    const RecordObject *object;
    Json values[OBJECT_KEY_LIMIT];
};
// Values are indexed by key number with no check at run time, so an object that outgrows the top
// one must be named here instead.
static_assert((int)TOP_KEY_COUNT <= (int)OBJECT_KEY_LIMIT, "the record has the most fields");

// The object's values unset, then each field the model keeps taken from
// model, its struct (null where its bool says so); the code sets the rest.
void Start(ObjectValues *item, const RecordObject *object, const void *model) {
    item->object = object;
    // Discarded means "nobody set this" and is kept apart from null, which a nullable field may
    // hold. Emit counts a discarded value as a fault.
    for (Json &value : item->values)
        value = Json(Json::value_t::discarded);
    // The offsets are added to this address unchecked, so model must be the very struct the
    // object's description was made for. Objects whose fields lie flat in a larger struct, such as
    // the connection, are given that larger struct.
    const char *base = static_cast<const char *>(model);
    for (int32_t i = 0; i < object->count; i++) {
        const RecordField *field = &object->fields[i];
        // A member stored at another size than its type's is not read here; its slot stays unset
        // for the builder to fill.
        if (field->keptAt == NOT_KEPT || field->keptSize != KeptSize(field->type))
            continue;
        const char *at = base + field->keptAt;
        // The member itself is not looked at when its bool is false, so whatever it holds cannot
        // reach the text.
        if (field->presentAt != NOT_KEPT && !*reinterpret_cast<const bool *>(base + field->presentAt)) {
            item->values[i] = Json(nullptr);
            continue;
        }
        int32_t whole = 0;
        switch (field->type) {
        case HOLDS_NUMBER:
            item->values[i] = *reinterpret_cast<const double *>(at);
            break;
        case HOLDS_INTEGER:
            memcpy(&whole, at, sizeof whole);
            item->values[i] = whole;
            break;
        case HOLDS_BOOLEAN:
            item->values[i] = *reinterpret_cast<const bool *>(at);
            break;
        case HOLDS_CHOICE:
            // Copied out as an int32_t, because the member may be of an enumeration type, which
            // must not be read through an integer pointer.
            memcpy(&whole, at, sizeof whole);
            // A choice outside its names leaves the slot unset. Emit then clears whole, so the
            // record is refused and no wrong name is written.
            if (whole >= 0 && whole < field->nameCount)
                item->values[i] = field->names[whole];
            break;
        default:
            // Everything else is taken as a zero-terminated character array inside the struct, and
            // the JSON value copies it.
            item->values[i] = at;
            break;
        }
    }
}

// Checks the JSON type, and for constants the value; ranges, choice names and the shape of texts
// are not looked at here. WriteRecordFile's read back puts the text before the reader as well.
bool Fits(const RecordField *field, const Json &value) {
    if (value.is_null())
        return field->nullable;
    switch (field->type) {
    case HOLDS_NUMBER:
    case HOLDS_INTEGER:
    case HOLDS_FORMAT:
        // NaN and infinity count as numbers here; AllFinite finds them later.
        return value.is_number();
    case HOLDS_CONSTANT:
        // Numbers compare by value, so an integer 4 matches a constant held as 4.0.
        return field->constantText != nullptr ? value == field->constantText : value == field->constantNumber;
    case HOLDS_BOOLEAN:
        return value.is_boolean();
    case HOLDS_OBJECT:
        return value.is_object();
    case HOLDS_LIST:
        return value.is_array();
    default:
        return value.is_string();
    }
}

// The object as its description orders it for the format: each field of
// the format with the value given it. A field of the format without one,
// or with a value its description does not take, is a fault of the
// writer's: *whole becomes false.
Json Emit(const ObjectValues *item, int32_t format, bool *whole) {
    Json object = Json::object();
    for (int32_t i = 0; i < item->object->count; i++) {
        const RecordField *field = &item->object->fields[i];
        // Fields of other formats are passed over without a fault, even when set. Builders can
        // therefore set everything they know without asking which format is being written.
        if (!InFormat(field, format))
            continue;
        const Json &value = item->values[i];
        // The flag is only ever cleared, so one fault deep in the tree survives all the later
        // calls. The caller must set it to true before the first.
        if (value.is_discarded() || !Fits(field, value))
            *whole = false;
        // The ordered JSON type keeps insertion order, so this loop decides the order of keys in
        // the text.
        object[field->key] = value;
    }
    return object;
}

// From format 3: who the standard read over SCPI says it is, and how it was read.
Json Instrument(const RecordStandard *standard, int32_t format, bool *whole) {
    if (!standard->hasInstrument)
        return Json(nullptr);
    const RecordInstrument *instrument = &standard->instrument;
    ObjectValues item;
    Start(&item, &INSTRUMENT_OBJECT, instrument);
    Json *v = item.values;
    // An empty firmware text, or a range, resolution or settling figure not above 0, is written as
    // null and not as a measured zero.
    v[KEY_INSTRUMENT_FIRMWARE] = Text(instrument->firmware[0] != '\0', instrument->firmware);
    v[KEY_INSTRUMENT_RANGE] = Number(instrument->range > 0.0, instrument->range);
    v[KEY_INSTRUMENT_RESOLUTION] = Number(instrument->resolution > 0.0, instrument->resolution);
    v[KEY_INSTRUMENT_SETTLE] = Number(instrument->settle > 0.0, instrument->settle);
    return Emit(&item, format, whole);
}

Json Accuracy(const StandardAccuracy *accuracy, int32_t format, bool *whole) {
    ObjectValues item;
    Start(&item, &ACCURACY_OBJECT, accuracy);
    Json *v = item.values;
    // A range of 0 belongs to an accuracy that holds for every reading, so there is no full scale
    // to write.
    v[KEY_ACCURACY_RANGE] = Number(accuracy->range > 0.0, accuracy->range);
    // A specification has no coverage factor; its 0 in the model becomes null.
    v[KEY_ACCURACY_COVERAGE_FACTOR] = Number(accuracy->kind == ACCURACY_EXPANDED, accuracy->coverageFactor);
    return Emit(&item, format, whole);
}

Json Standard(const RecordStandard *standard, int32_t format, bool *whole) {
    ObjectValues item;
    Start(&item, &STANDARD_OBJECT, standard);
    Json *v = item.values;
    // The defaults taken for a standard that is not named have neither certificate nor due date,
    // so both become null.
    v[KEY_STANDARD_CERTIFICATE] = Text(standard->named, standard->certificate);
    v[KEY_STANDARD_DUE] = Text(standard->named, standard->due);
    v[KEY_STANDARD_INSTRUMENT] = Instrument(standard, format, whole);
    // Started as an array so that an empty list is written as []; a default JSON value would stay
    // null and fail Fits where a list is required.
    Json ranges = Json::array();
    for (int32_t i = 0; i < standard->rangeCount; i++)
        ranges.push_back(Accuracy(&standard->ranges[i], format, whole));
    v[KEY_STANDARD_ACCURACY] = ranges;
    return Emit(&item, format, whole);
}

Json Reference(const ReferenceTerms *terms, int32_t format, bool *whole) {
    ObjectValues item;
    Start(&item, &REFERENCE_OBJECT, terms);
    Json *v = item.values;
    // The source decides which fields carry values. A meter on its 10 V range with a specification
    // gives the range, both parts and the kind, with null for the factor and the input
    // uncertainty. A typed input gives only those last two, and a reference of source none gives
    // none of these.
    bool standard = terms->source == REFERENCE_METER || terms->source == REFERENCE_THERMOMETER;
    // A thermometer's range of 0 is written as null while its two parts are still given.
    v[KEY_REFERENCE_RANGE] = Number(standard && terms->range > 0.0, terms->range);
    v[KEY_REFERENCE_READING_PART] = Number(standard, terms->readingPart);
    v[KEY_REFERENCE_RANGE_PART] = Number(standard, terms->rangePart);
    v[KEY_REFERENCE_KIND] = standard ? Json(ACCURACY_KIND_NAMES[terms->kind]) : Json(nullptr);
    bool hasFactor = (standard && terms->kind == ACCURACY_EXPANDED) || terms->source == REFERENCE_INPUT;
    v[KEY_REFERENCE_COVERAGE_FACTOR] = Number(hasFactor, terms->coverageFactor);
    v[KEY_REFERENCE_INPUT_UNCERTAINTY] = Number(terms->source == REFERENCE_INPUT, terms->inputUncertainty);
    return Emit(&item, format, whole);
}

Json Budget(const PointBudget *budget, int32_t format, bool *whole) {
    ObjectValues item;
    Start(&item, &BUDGET_OBJECT, budget);
    Json *v = item.values;
    // Null stands unless readings of the reference were counted; an object with a count of 0 is
    // never written.
    v[KEY_BUDGET_REFERENCE_READINGS] = Json(nullptr);
    if (budget->referenceReadings > 0) {
        ObjectValues readings;
        // The readings' figures lie flat in the budget struct, so the budget is the model for this
        // nested object too.
        Start(&readings, &READINGS_OBJECT, budget);
        readings.values[KEY_READINGS_COUNT] = budget->referenceReadings;
        v[KEY_BUDGET_REFERENCE_READINGS] = Emit(&readings, format, whole);
    }
    v[KEY_BUDGET_REFERENCE] = Reference(&budget->reference, format, whole);
    Json components = Json::array();
    for (int32_t i = 0; i < budget->componentCount; i++) {
        const BudgetComponent *component = &budget->components[i];
        ObjectValues one;
        Start(&one, &COMPONENT_OBJECT, component);
        one.values[KEY_COMPONENT_SOURCE] = component->source;
        components.push_back(Emit(&one, format, whole));
    }
    v[KEY_BUDGET_COMPONENTS] = components;
    return Emit(&item, format, whole);
}

Json Point(const RecordPoint *point, int32_t format, bool *whole) {
    ObjectValues item;
    Start(&item, &POINT_OBJECT, point);
    Json *v = item.values;
    // Held in the budget, but written at the point's own level.
    v[KEY_POINT_COVERAGE_FACTOR] = point->budget.coverageFactor;
    v[KEY_POINT_BUDGET] = Budget(&point->budget, format, whole);
    return Emit(&item, format, whole);
}

Json Quantity(const RecordQuantity *quantity, int32_t format, bool *whole) {
    ObjectValues item;
    Start(&item, &QUANTITY_OBJECT, quantity);
    Json *v = item.values;
    v[KEY_QUANTITY_UNIT] = UnitName(quantity->celsius);
    ObjectValues tested;
    // The tested range has no struct of its own in the model, so its fields are located from the
    // quantity.
    Start(&tested, &TESTED_OBJECT, quantity);
    v[KEY_QUANTITY_TESTED] = Emit(&tested, format, whole);
    Json points = Json::array();
    for (int32_t p = 0; p < quantity->pointCount; p++)
        points.push_back(Point(&quantity->points[p], format, whole));
    v[KEY_QUANTITY_POINTS] = points;
    return Emit(&item, format, whole);
}

Json Record(const VerificationRecord *record, int32_t format, bool *whole) {
    ObjectValues item;
    Start(&item, &TOP_OBJECT, record);
    Json *v = item.values;
    // Taken from the description, so the text written and the text Fits compares it with cannot
    // drift apart.
    v[KEY_FORMAT] = TOP_FIELDS[KEY_FORMAT].constantText;
    v[KEY_FORMAT_VERSION] = format;
    v[KEY_TOOL_VERSION] = record->toolVersion;
    ObjectValues connection;
    Start(&connection, &CONNECTION_OBJECT, record);
    connection.values[KEY_CONNECTION_TYPE] = record->ethernet ? "Ethernet" : "USB";
    // A USB connection has no address and gets null, whatever the model's buffer holds.
    connection.values[KEY_CONNECTION_ADDRESS] = Text(record->ethernet, record->address);
    v[KEY_CONNECTION] = Emit(&connection, format, whole);
    v[KEY_EDITION] = EditionName(record->editionFlag);
    ObjectValues device;
    Start(&device, &ITEM_OBJECT, &record->item);
    device.values[KEY_ITEM_MODEL] = record->item.model;
    v[KEY_ITEM] = Emit(&device, format, whole);
    Json constants = Json::array();
    // Written in slot order, so a constant's place in the list is its slot number.
    for (double constant : record->table.constants)
        constants.push_back(constant);
    v[KEY_CONSTANTS] = constants;
    char crc[RECORD_CHECKSUM_SIZE];
    // Computed from the same table as the constants just listed, so the two agree within a record.
    FormatTableChecksum(&record->table, crc);
    v[KEY_TABLE_CRC32] = crc;
    ObjectValues standards;
    Start(&standards, &STANDARDS_OBJECT, record);
    standards.values[KEY_STANDARDS_METER] = Standard(&record->meter, format, whole);
    standards.values[KEY_STANDARDS_THERMOMETER] = Standard(&record->thermometer, format, whole);
    v[KEY_STANDARDS] = Emit(&standards, format, whole);
    ObjectValues held;
    Start(&held, &CONDITIONS_OBJECT, &record->conditions);
    v[KEY_CONDITIONS] = Emit(&held, format, whole);
    ObjectValues rule;
    Start(&rule, &DECISION_RULE_OBJECT, record);
    rule.values[KEY_RULE_NAME] = DecisionRuleName(record->rule);
    rule.values[KEY_RULE_GUARD_BAND] = GuardBandName(record->rule);
    rule.values[KEY_RULE_SIMPLE_TUR] = (int)SIMPLE_TUR_AT_LEAST;
    v[KEY_DECISION_RULE] = Emit(&rule, format, whole);
    v[KEY_COVERAGE_PROBABILITY] = COVERAGE_PROBABILITY;
    Json exclusions = Json::array();
    for (int32_t i = 0; i < record->exclusionCount; i++)
        exclusions.push_back(record->exclusions[i]);
    v[KEY_EXCLUSIONS] = exclusions;
    Json quantities = Json::array();
    for (int32_t q = 0; q < record->quantityCount; q++)
        quantities.push_back(Quantity(&record->quantities[q], format, whole));
    v[KEY_QUANTITIES] = quantities;
    return Emit(&item, format, whole);
}

// Walks objects and lists to any depth. Values that are not floating point pass, and so do empty
// objects and lists.
bool AllFinite(const Json &value) {
    if (value.is_number_float())
        return isfinite(value.get<double>());
    if (value.is_structured()) {
        for (const Json &item : value) {
            if (!AllFinite(item))
                return false;
        }
    }
    return true;
}

}  // namespace

// One point, in the same form as inside a whole record. The whole flag stays local, so the caller
// is not told of a field that did not fit.
nlohmann::ordered_json RecordPointJson(const RecordPoint *point, int32_t format) {
    bool whole = true;
    return Point(point, format, &whole);
}

int FormatRecord(const VerificationRecord *record, char *text, size_t size, size_t *length,
                 char problem[PROBLEM_TEXT_SIZE]) {
    // Checked ahead of the general search for non-finite numbers, so that the message can name the
    // slot and its value.
    for (int32_t slot = 0; slot < CAL_CONSTANT_COUNT; slot++) {
        if (!isfinite(record->table.constants[slot]))
            return Refuse(problem, "slot %d holds %.17g, which a record cannot hold: not a finite number", (int)slot,
                          record->table.constants[slot]);
    }
    int32_t format = RECORD_FORMAT_VERSION;
    bool whole = true;
    Json root = Record(record, format, &whole);
    if (!whole)
        return Refuse(problem, "the record's writer gave a field of format %d no value it may hold", (int)format);
    // This must come before the dump: the library writes NaN and infinity as null without an
    // error, and the number would be lost silently.
    if (!AllFinite(root))
        return Refuse(problem, "a measured value, the edition flag or the driver's version is not a finite number, "
                               "which a record cannot hold");
    std::string dumped = root.dump(2);
    dumped += "\n";
    // A text of exactly size bytes is accepted, because no terminating zero is added. Callers must
    // go by length and not treat text as a C string.
    if (dumped.size() > size)
        return Refuse(problem, "the record does not fit in %u bytes", (unsigned)size);
    memcpy(text, dumped.data(), dumped.size());
    *length = dumped.size();
    return 0;
}

int WriteRecordFile(const char *path, bool replace, const VerificationRecord *record) {
    // Static, like readBack below, to keep large objects off the stack. Two calls running at once
    // would overwrite each other's text.
    static char text[RECORD_TEXT_LIMIT];
    size_t length = 0;
    char problem[PROBLEM_TEXT_SIZE];
    char shown[PROBLEM_PATH_LIMIT + 1];
    ShowPath(path, shown);
    if (FormatRecord(record, text, sizeof text, &length, problem) != 0)
        return SayProblem("%s: no record written: %s", shown, problem);
    // A record is one certificate and history can read, or none.
    static VerificationRecord readBack;
    // Nothing has been written yet, so a refusal here leaves an existing file at path as it was.
    if (ParseRecord(text, length, &readBack, problem) != 0)
        return SayProblem("%s: no record written: the reader would refuse it: %s", shown, problem);
    char kept[REPLACED_COPY_PATH_SIZE] = "";
    // Only the replacing call fills kept; otherwise it stays empty.
    int written = replace ? WriteToolFileKeeping(path, text, length, kept, problem)
                          : WriteToolFile(path, text, length, false, problem);
    if (written == FILE_IO_ABANDONED)
        return written;  // the interrupt's line says it
    if (written == FILE_IO_EXISTS) {
        SayProblem("%s exists; no record written (--force replaces it)", shown);
        return written;
    }
    if (written == FILE_IO_FAILED) {
        SayProblem("%s: no record written: %s", shown, problem);
        return written;
    }
    // Reached once the new file is in place, durable or not, so the kept copy is named before
    // either closing message.
    PrintKeptCopy(path, kept);
    if (written == FILE_IO_NOT_DURABLE) {
        SayProblem("%s: the record is in place, but a crash may still undo it: %s", shown, problem);
        return written;
    }
    printf("Record written to %s\n", shown);
    return FILE_IO_OK;
}
