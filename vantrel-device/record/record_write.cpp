#include "vantrel-device/record/record_write.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <nlohmann/json.hpp>

#include "calibration/cal_option.h"
#include "vantrel-device/basics/crc32.h"
#include "vantrel-device/basics/number_text.h"
#include "vantrel-device/verification/verify_output.h"

namespace {

using Json = nlohmann::ordered_json;

const char FORMAT_NAME[] = "vantrel-device record";
const int FORMAT_VERSION = 1;

Json Standard(const ReferenceStandard *standard, const char *today, bool meter) {
    Json item;
    item["identification"] = standard->identification;
    item["certificate"] = standard->certificate;
    item["due"] = standard->due;
    item["overdue"] = IsOverdue(standard, today);
    if (meter) {
        item["accuracy_fraction"] = standard->fraction;
        item["accuracy_fixed"] = standard->fixed;
    } else {
        item["accuracy"] = standard->fixed;
    }
    return item;
}

Json Point(const VerifyPoint *point) {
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

Json Quantity(const VerifyQuantity *quantity) {
    Json item;
    item["option"] = quantity->option;
    item["name"] = QuantityName(quantity);
    item["unit"] = QuantityUnit(quantity);
    item["limit_fraction"] = quantity->accuracy->fraction;
    item["limit_fixed"] = quantity->accuracy->fixed;
    item["traceability"] = QuantityTraceability(quantity);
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

uint32_t TableChecksum(const ConstantsTable *table) {
    const size_t LINE_SIZE = (size_t)NUMBER_TEXT_SIZE + 16;  // "slot 127 " and the number
    static char text[(size_t)CAL_CONSTANT_COUNT * ((size_t)NUMBER_TEXT_SIZE + 16)];
    char number[NUMBER_TEXT_SIZE];
    size_t used = 0;
    for (int32_t slot = 0; slot < CAL_CONSTANT_COUNT; slot++) {
        FormatExactNumber(table->constants[slot], number);
        used += (size_t)snprintf(text + used, LINE_SIZE, "slot %d %s\n", (int)slot, number);
    }
    return Crc32(text, used);
}

int FormatRecord(const VerifyReport *report, const RecordIdentity *identity, char *text, size_t size,
                 size_t *length, char problem[PROBLEM_TEXT_SIZE]) {
    for (int32_t slot = 0; slot < CAL_CONSTANT_COUNT; slot++) {
        if (!isfinite(report->table.constants[slot])) {
            snprintf(problem, PROBLEM_TEXT_SIZE,
                     "slot %d holds %.17g, which a record cannot hold: not a finite number", (int)slot,
                     report->table.constants[slot]);
            return -1;
        }
    }
    char today[DAY_TEXT_SIZE];
    snprintf(today, sizeof today, "%.10s", report->date);
    Json record;
    record["format"] = FORMAT_NAME;
    record["format_version"] = FORMAT_VERSION;
    record["kind"] = VerifyKindName(report->kind);
    record["asset"] = identity->asset;
    record["technician"] = identity->technician != nullptr ? Json(identity->technician) : Json(nullptr);
    record["date"] = report->date;
    record["finished"] = report->finished;
    record["tool_version"] = identity->toolVersion;
    record["driver_version"] = report->driverVersion;
    record["connection"] = {{"type", report->ethernet ? "Ethernet" : "USB"},
                            {"address", report->ethernet ? Json(report->address) : Json(nullptr)}};
    record["edition_flag"] = report->edition;
    record["edition"] = IsApexEdition(report->edition) ? "Vantrel Apex" : "Vantrel";
    Json constants = Json::array();
    for (double constant : report->table.constants)
        constants.push_back(constant);
    record["constants"] = constants;
    char crc[9];
    snprintf(crc, sizeof crc, "%08lx", (unsigned long)TableChecksum(&report->table));
    record["table_crc32"] = crc;
    record["standards"] = {
        {"traceable", report->traceable},
        {"allow_overdue", identity->allowOverdue},
        {"meter", report->traceable ? Standard(&report->standards.meter, today, true) : Json(nullptr)},
        {"thermometer", report->traceable ? Standard(&report->standards.thermometer, today, false) : Json(nullptr)},
    };
    record["temperature_start"] = report->temperatureStart;
    record["temperature_end"] = report->temperatureEnd;
    record["decision_rule"] = {{"name", DecisionRuleName(report->rule)},
                               {"guard_band", GuardBandName(report->rule)},
                               {"statement", DecisionStatement(report->rule)}};
    record["coverage_factor"] = 2;
    Json exclusions = Json::array();
    Json quantities = Json::array();
    for (int32_t q = 0; q < report->quantityCount; q++) {
        const VerifyQuantity *quantity = &report->quantities[q];
        if (QuantityExclusion(quantity) != nullptr)
            exclusions.push_back(QuantityExclusion(quantity));
        quantities.push_back(Quantity(quantity));
    }
    record["exclusions"] = exclusions;
    record["quantities"] = quantities;
    record["verdict"] = VerdictName(report->verdict);
    if (!AllFinite(record)) {
        snprintf(problem, PROBLEM_TEXT_SIZE,
                 "a measured value, the edition flag or the driver's version is not a finite number, which a "
                 "record cannot hold");
        return -1;
    }
    std::string dumped = record.dump(2);
    dumped += "\n";
    if (dumped.size() > size) {
        snprintf(problem, PROBLEM_TEXT_SIZE, "the record does not fit in %u bytes", (unsigned)size);
        return -1;
    }
    memcpy(text, dumped.data(), dumped.size());
    *length = dumped.size();
    return 0;
}
