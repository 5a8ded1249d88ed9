#include "vantrel-device/record/record_write.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <nlohmann/json.hpp>

#include "vantrel-device/basics/edition_name.h"
#include "vantrel-device/basics/tool_files.h"
#include "vantrel-device/record/record_text.h"

namespace {

// Keys in the documented order.
using Json = nlohmann::ordered_json;

const char FORMAT_NAME[] = "vantrel-device record";
const int FORMAT_VERSION = 1;
const int COVERAGE_FACTOR = 2;

Json Text(bool present, const char *text) { return present ? Json(text) : Json(nullptr); }

Json Standard(const RecordStandard *standard, bool meter) {
    if (!standard->present)
        return Json(nullptr);
    Json item;
    item["identification"] = standard->identification;
    item["certificate"] = standard->certificate;
    item["due"] = standard->due;
    item["overdue"] = standard->overdue;
    if (meter) {
        item["accuracy_fraction"] = standard->accuracyFraction;
        item["accuracy_fixed"] = standard->accuracyFixed;
    } else {
        item["accuracy"] = standard->accuracyFixed;
    }
    return item;
}

Json Point(const RecordPoint *point) {
    Json item;
    item["nominal"] = point->nominal;
    item["reference"] = point->reference;
    item["device"] = point->device;
    item["error"] = point->error;
    item["limit"] = point->limit;
    item["uncertainty"] = point->uncertainty;
    item["tur"] = point->tur;
    item["decidable"] = point->decidable;
    item["verdict"] = VerdictName(point->verdict);
    return item;
}

Json Quantity(const RecordQuantity *quantity) {
    Json item;
    item["option"] = quantity->option;
    item["name"] = quantity->name;
    item["unit"] = UnitName(quantity->celsius);
    item["limit_fraction"] = quantity->limitFraction;
    item["limit_fixed"] = quantity->limitFixed;
    item["traceability"] = quantity->traceability;
    item["verdict"] = VerdictName(quantity->verdict);
    Json points = Json::array();
    for (int32_t p = 0; p < quantity->pointCount; p++)
        points.push_back(Point(&quantity->points[p]));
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
    root["format"] = FORMAT_NAME;
    root["format_version"] = FORMAT_VERSION;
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
        {"meter", Standard(&record->meter, true)},
        {"thermometer", Standard(&record->thermometer, false)},
    };
    root["temperature_start"] = record->temperatureStart;
    root["temperature_end"] = record->temperatureEnd;
    root["decision_rule"] = {{"name", DecisionRuleName(record->rule)},
                             {"guard_band", GuardBandName(record->rule)},
                             {"statement", record->ruleStatement}};
    root["coverage_factor"] = COVERAGE_FACTOR;
    Json exclusions = Json::array();
    for (int32_t i = 0; i < record->exclusionCount; i++)
        exclusions.push_back(record->exclusions[i]);
    root["exclusions"] = exclusions;
    Json quantities = Json::array();
    for (int32_t q = 0; q < record->quantityCount; q++)
        quantities.push_back(Quantity(&record->quantities[q]));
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
    int written = WriteToolFile(path, text, length, replace, problem);
    if (written == FILE_IO_EXISTS)
        return SayProblem("%s exists; no record written (--force replaces it)", shown);
    if (written == FILE_IO_FAILED)
        return SayProblem("%s: no record written: %s", shown, problem);
    if (written == FILE_IO_NOT_DURABLE)
        return SayProblem("%s: the record is in place, but a crash may still undo it: %s", shown, problem);
    printf("Record written to %s\n", shown);
    return 0;
}
