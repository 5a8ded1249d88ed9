#include "vantrel-device/record/record_write.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <nlohmann/json.hpp>

#include "vantrel-device/basics/edition_name.h"
#include "vantrel-device/basics/replaced_copy.h"
#include "vantrel-device/basics/tool_files.h"
#include "vantrel-device/record/budget.h"
#include "vantrel-device/record/record_read.h"
#include "vantrel-device/record/record_text.h"

namespace {

// Keys in the documented order.
using Json = nlohmann::ordered_json;

const char FORMAT_NAME[] = "vantrel-device record";

Json Text(bool present, const char *text) { return present ? Json(text) : Json(nullptr); }

Json Number(bool present, double value) { return present ? Json(value) : Json(nullptr); }

// Format 3: who the standard read over SCPI says it is, and how it was read.
Json Instrument(const RecordStandard *standard) {
    if (!standard->hasInstrument)
        return Json(nullptr);
    const RecordInstrument *instrument = &standard->instrument;
    Json item;
    item["maker"] = instrument->maker;
    item["model"] = instrument->model;
    item["serial"] = instrument->serial;
    item["firmware"] = Text(instrument->firmware[0] != '\0', instrument->firmware);
    item["range"] = Number(instrument->range > 0.0, instrument->range);
    item["resolution"] = Number(instrument->resolution > 0.0, instrument->resolution);
    item["readings"] = instrument->readings;
    item["settle"] = Number(instrument->settle > 0.0, instrument->settle);
    return item;
}

Json Standard(const RecordStandard *standard, bool three) {
    Json item;
    item["named"] = standard->named;
    item["identification"] = standard->identification;
    item["certificate"] = Text(standard->named, standard->certificate);
    item["due"] = Text(standard->named, standard->due);
    item["overdue"] = standard->overdue;
    if (three)
        item["instrument"] = Instrument(standard);
    Json ranges = Json::array();
    for (int32_t i = 0; i < standard->rangeCount; i++) {
        const StandardAccuracy *accuracy = &standard->ranges[i];
        Json range;
        range["range"] = Number(accuracy->range > 0.0, accuracy->range);
        range["reading_fraction"] = accuracy->readingFraction;
        range["range_fraction"] = accuracy->rangeFraction;
        range["fixed"] = accuracy->fixed;
        range["kind"] = ACCURACY_KIND_NAMES[accuracy->kind];
        range["coverage_factor"] = Number(accuracy->kind == ACCURACY_EXPANDED, accuracy->coverageFactor);
        ranges.push_back(range);
    }
    item["accuracy"] = ranges;
    return item;
}

Json Budget(const PointBudget *budget, bool three) {
    const ReferenceTerms *terms = &budget->reference;
    Json item;
    item["samples"] = budget->samples;
    item["spread"] = budget->spread;
    item["count"] = budget->count;
    item["typed"] = budget->typed;
    if (three) {
        Json readings(nullptr);
        if (budget->referenceReadings > 0)
            readings = {{"count", budget->referenceReadings},
                        {"spread", budget->referenceSpread},
                        {"resolution", budget->referenceResolution}};
        item["reference_readings"] = readings;
    }
    Json reference;
    bool standard = terms->source == REFERENCE_METER || terms->source == REFERENCE_THERMOMETER;
    reference["source"] = REFERENCE_SOURCE_NAMES[terms->source];
    reference["range"] = Number(standard && terms->range > 0.0, terms->range);
    reference["reading_part"] = Number(standard, terms->readingPart);
    reference["range_part"] = Number(standard, terms->rangePart);
    reference["kind"] = standard ? Json(ACCURACY_KIND_NAMES[terms->kind]) : Json(nullptr);
    bool hasFactor = (standard && terms->kind == ACCURACY_EXPANDED) || terms->source == REFERENCE_INPUT;
    reference["coverage_factor"] = Number(hasFactor, terms->coverageFactor);
    reference["input_uncertainty"] = Number(terms->source == REFERENCE_INPUT, terms->inputUncertainty);
    item["reference"] = reference;
    Json components = Json::array();
    for (int32_t i = 0; i < budget->componentCount; i++) {
        const BudgetComponent *component = &budget->components[i];
        components.push_back({{"source", component->source},
                              {"distribution", DISTRIBUTION_NAMES[component->distribution]},
                              {"standard_uncertainty", component->standardUncertainty}});
    }
    item["components"] = components;
    item["combined"] = budget->combined;
    return item;
}

Json Point(const RecordPoint *point, bool three) {
    Json item;
    item["nominal"] = point->nominal;
    item["reference"] = point->reference;
    item["device"] = point->device;
    item["error"] = point->error;
    item["limit"] = point->limit;
    item["uncertainty"] = point->uncertainty;
    item["coverage_factor"] = point->budget.coverageFactor;
    item["tur"] = point->tur;
    item["decidable"] = point->decidable;
    item["rule"] = DecisionRuleName(point->rule);
    item["half_code"] = point->halfCode;
    item["verdict"] = VerdictName(point->verdict);
    item["budget"] = Budget(&point->budget, three);
    return item;
}

Json Quantity(const RecordQuantity *quantity, bool three) {
    Json item;
    item["option"] = quantity->option;
    item["name"] = quantity->name;
    item["unit"] = UnitName(quantity->celsius);
    item["limit_fraction"] = quantity->limitFraction;
    item["limit_fixed"] = quantity->limitFixed;
    item["limit_source"] = quantity->limitSource;
    item["traceability"] = quantity->traceability;
    item["tested"] = {{"low", quantity->testedLow}, {"high", quantity->testedHigh}};
    item["verdict"] = VerdictName(quantity->verdict);
    Json points = Json::array();
    for (int32_t p = 0; p < quantity->pointCount; p++)
        points.push_back(Point(&quantity->points[p], three));
    item["points"] = points;
    return item;
}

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

int FormatRecord(const VerificationRecord *record, char *text, size_t size, size_t *length,
                 char problem[PROBLEM_TEXT_SIZE]) {
    for (int32_t slot = 0; slot < CAL_CONSTANT_COUNT; slot++) {
        if (!isfinite(record->table.constants[slot]))
            return Refuse(problem, "slot %d holds %.17g, which a record cannot hold: not a finite number", (int)slot,
                          record->table.constants[slot]);
    }
    Json root;
    // A reference read over SCPI needs format 3's fields; typed readings keep format 2 as it was.
    bool three = record->meter.hasInstrument || record->thermometer.hasInstrument;
    root["format"] = FORMAT_NAME;
    root["format_version"] = three ? RECORD_INSTRUMENT_FORMAT_VERSION : RECORD_FORMAT_VERSION;
    root["kind"] = KindName(record->kind);
    root["asset"] = record->asset;
    root["technician"] = Text(record->hasTechnician, record->technician);
    root["date"] = record->date;
    root["finished"] = record->finished;
    root["tool_version"] = record->toolVersion;
    root["driver_version"] = record->driverVersion;
    root["connection"] = {{"type", record->ethernet ? "Ethernet" : "USB"},
                          {"address", Text(record->ethernet, record->address)}};
    root["edition_flag"] = record->editionFlag;
    root["edition"] = EditionName(record->editionFlag);
    root["item"] = {{"manufacturer", record->item.manufacturer},
                    {"model", record->item.model},
                    {"serial", Text(record->item.hasSerial, record->item.serial)}};
    root["received"] = Text(record->hasReceived, record->received);
    root["condition"] = Text(record->hasCondition, record->condition);
    Json constants = Json::array();
    for (double constant : record->table.constants)
        constants.push_back(constant);
    root["constants"] = constants;
    char crc[RECORD_CHECKSUM_SIZE];
    FormatTableChecksum(&record->table, crc);
    root["table_crc32"] = crc;
    root["standards"] = {
        {"traceable", record->traceable},
        {"allow_overdue", record->allowOverdue},
        {"meter", Standard(&record->meter, three)},
        {"thermometer", Standard(&record->thermometer, three)},
    };
    const RecordConditions *conditions = &record->conditions;
    root["conditions"] = {
        {"temperature", conditions->temperature},
        {"device_temperature_start", conditions->deviceTemperatureStart},
        {"device_temperature_end", conditions->deviceTemperatureEnd},
        {"ambient_temperature", Number(conditions->hasAmbientTemperature, conditions->ambientTemperature)},
        {"relative_humidity", Number(conditions->hasHumidity, conditions->relativeHumidity)},
    };
    root["decision_rule"] = {{"name", DecisionRuleName(record->rule)},
                             {"guard_band", GuardBandName(record->rule)},
                             {"simple_tur_at_least", (int)SIMPLE_TUR_AT_LEAST},
                             {"statement", record->ruleStatement}};
    root["coverage_probability"] = COVERAGE_PROBABILITY;
    Json exclusions = Json::array();
    for (int32_t i = 0; i < record->exclusionCount; i++)
        exclusions.push_back(record->exclusions[i]);
    root["exclusions"] = exclusions;
    Json quantities = Json::array();
    for (int32_t q = 0; q < record->quantityCount; q++)
        quantities.push_back(Quantity(&record->quantities[q], three));
    root["quantities"] = quantities;
    root["verdict"] = VerdictName(record->verdict);
    if (!AllFinite(root))
        return Refuse(problem, "a measured value, the edition flag or the driver's version is not a finite number, "
                               "which a record cannot hold");
    std::string dumped = root.dump(2);
    dumped += "\n";
    if (dumped.size() > size)
        return Refuse(problem, "the record does not fit in %u bytes", (unsigned)size);
    memcpy(text, dumped.data(), dumped.size());
    *length = dumped.size();
    return 0;
}

int WriteRecordFile(const char *path, bool replace, const VerificationRecord *record) {
    static char text[RECORD_TEXT_LIMIT];
    size_t length = 0;
    char problem[PROBLEM_TEXT_SIZE];
    char shown[PROBLEM_PATH_LIMIT + 1];
    ShowPath(path, shown);
    if (FormatRecord(record, text, sizeof text, &length, problem) != 0)
        return SayProblem("%s: no record written: %s", shown, problem);
    // A record is one certificate and history can read, or none.
    static VerificationRecord readBack;
    if (ParseRecord(text, length, &readBack, problem) != 0)
        return SayProblem("%s: no record written: the reader would refuse it: %s", shown, problem);
    char kept[REPLACED_COPY_PATH_SIZE] = "";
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
    PrintKeptCopy(path, kept);
    if (written == FILE_IO_NOT_DURABLE) {
        SayProblem("%s: the record is in place, but a crash may still undo it: %s", shown, problem);
        return written;
    }
    printf("Record written to %s\n", shown);
    return FILE_IO_OK;
}
