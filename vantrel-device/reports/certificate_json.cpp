/*
 * Turns a gathered certificate into one JSON tree and copies its text into the caller's buffer.
 * FormatCertificateJson builds the root, with Verification giving a record's circumstances and
 * Results a quantity's verdict and points; these return smaller trees by value. Most facts that
 * are not known are written as null rather than left out, so that a reader still finds the key.
 * The library's default object type sorts its keys, so the order of the assignments does not show
 * in the text. The as-left record must be there, while the as-found record and the lab file may be
 * null.
 */
#include <string.h>

#include <nlohmann/json.hpp>

#include "device_facts/device_facts.h"
#include "vantrel-device/record/budget.h"
#include "vantrel-device/record/record_description.h"
#include "vantrel-device/record/record_point_json.h"
#include "vantrel-device/record/record_text.h"
#include "vantrel-device/reports/certificate_model.h"

// The certificate's statements as JSON, for a laboratory's own records
// system: the same facts as the page, in the records' own units (V,
// degrees C), numbers as the records hold them.

using Json = nlohmann::json;

namespace {

// The record's own point writer, with the keys the copy has always held
// (format 3's), without the budget; a record of format 1 states U with
// k = 2 and has no rule of a point's own.
Json Points(const RecordQuantity *q, const VerificationRecord *r) {
    // Made an array from the start: a default Json value is null, and a quantity without points
    // would then give null instead of [].
    Json points = Json::array();
    for (int32_t i = 0; i < q->pointCount; i++) {
        // The writer is asked for the same format whatever the record's own one is, so that old
        // and new records give points with one set of keys.
        Json point = Json(RecordPointJson(&q->points[i], RECORD_INSTRUMENT_FORMAT_VERSION));
        point.erase(POINT_FIELDS[KEY_POINT_BUDGET].key);
        // Assignment by key overwrites or adds, so these two keys end up with the fixed values
        // whatever the writer put there.
        if (!r->hasBudget) {
            point[POINT_FIELDS[KEY_POINT_COVERAGE_FACTOR].key] = 2.0;
            point[POINT_FIELDS[KEY_POINT_RULE].key] = nullptr;
        }
        points.push_back(point);
    }
    return points;
}

// One record's results of a quantity: its verdict, its statement of
// conformity in words and its points.
Json Results(const RecordQuantity *q, const VerificationRecord *r) {
    // The library copies the characters into a string of its own, so the tree that is returned
    // does not point into this local buffer.
    char statement[256];
    ConformityStatement(q, r->rule, false, statement, sizeof statement);
    return {{"verdict", VerdictName(q->verdict)}, {"conformity", statement}, {"points", Points(q, r)}};
}

// The standards as the record names them; a format 2 record's defaults
// (not named) and every record's accuracies as the page states them.
Json Standards(const VerificationRecord *r) {
    // With neither named standards nor a budget this object has a single key; a reader has to look
    // at "traceable" before expecting "meter" or "thermometer".
    if (!r->traceable && !r->hasBudget)
        return {{"traceable", false}};
    Json standards = {{"traceable", r->traceable}, {"allow_overdue", r->allowOverdue}};
    const RecordStandard *list[] = {&r->meter, &r->thermometer};
    const char *names[] = {"meter", "thermometer"};
    for (int i = 0; i < 2; i++) {
        const RecordStandard *s = list[i];
        // Declared inside the loop so that it starts empty for each standard, and sized by the
        // number of ranges a standard may have, as one text covers them together.
        char accuracy[STANDARD_RANGE_LIMIT * 200] = "";
        if (r->hasBudget)
            FormatStandardAccuracy(s, i == 1, "+/-", "degrees C", accuracy, sizeof accuracy);
        // The identification is written even when the standard was not named; the certificate and
        // due date are then null, since they would not belong to a standard the record names.
        standards[names[i]] = {{"named", s->named},
                               {"identification", s->identification},
                               {"certificate", s->named ? Json(s->certificate) : Json(nullptr)},
                               {"due", s->named ? Json(s->due) : Json(nullptr)},
                               {"overdue", s->overdue},
                               {"accuracy", r->hasBudget ? Json(accuracy) : Json(nullptr)}};
        // Read over SCPI (format 3): who it was; a typed record's copy stays as it was.
        if (s->hasInstrument) {
            // Here the key itself is missing for a typed standard, not null. Within it, an empty
            // firmware text becomes null.
            const RecordInstrument *instrument = &s->instrument;
            standards[names[i]]["instrument"] = {
                {"maker", instrument->maker},
                {"model", instrument->model},
                {"serial", instrument->serial},
                {"firmware", instrument->firmware[0] != '\0' ? Json(instrument->firmware) : Json(nullptr)},
                {"readings", instrument->readings}};
        }
    }
    return standards;
}

// Both arms are made Json because a conditional expression needs one common type, and nullptr and
// a double have none.
Json Optional(bool has, double value) { return has ? Json(value) : Json(nullptr); }

Json Conditions(const VerificationRecord *r) {
    // The ambient values need two flags, that conditions were recorded at all and that this one
    // was among them. The device's own temperatures are written without a test.
    const RecordConditions *k = &r->conditions;
    return {{"thermometer", r->hasConditions ? Json(k->temperature) : Json(nullptr)},
            {"ambient_temperature", Optional(r->hasConditions && k->hasAmbientTemperature, k->ambientTemperature)},
            {"relative_humidity", Optional(r->hasConditions && k->hasHumidity, k->relativeHumidity)},
            {"device_temperature_start", k->deviceTemperatureStart},
            {"device_temperature_end", k->deviceTemperatureEnd}};
}

// One record's circumstances without its points, used for the as-found and the as-left record
// alike so that both have the same keys. The rule is given in the record's own words, not in the
// phrases of the certificate's statements.
Json Verification(const VerificationRecord *r) {
    return {{"date", r->date},
            {"finished", r->finished},
            {"technician", r->hasTechnician ? Json(r->technician) : Json(nullptr)},
            {"tool_version", r->toolVersion},
            {"driver_version", r->driverVersion},
            {"table_crc32", r->tableCrc32},
            {"record_format_version", r->formatVersion},
            {"received", r->hasReceived ? Json(r->received) : Json(nullptr)},
            {"condition", r->hasCondition ? Json(r->condition) : Json(nullptr)},
            {"conditions", Conditions(r)},
            {"decision_rule", r->ruleStatement},
            {"standards", Standards(r)},
            {"verdict", VerdictName(r->verdict)}};
}

}  // namespace

// Returns 0 with the text and its length, or -1 with both left untouched when the text and its
// terminating zero do not fit.
int FormatCertificateJson(const Certificate *c, char *text, size_t size, size_t *length) {
    const VerificationRecord *left = c->asLeft;
    Json root;
    root["format"] = "vantrel-device certificate";
    // The version of this copy's own layout; the version of a record's layout is given separately
    // under "record_format_version".
    root["format_version"] = 2;
    root["number"] = c->number;
    root["issued"] = c->issued;
    // A missing lab file gives a null laboratory. With one, an empty e-mail or authoriser becomes
    // null while the name and location are written as they stand. "authorised" is the lab file's
    // undivided text; "authorisation" further down has it split into name and function.
    if (c->lab != nullptr) {
        Json address = Json::array();
        for (int32_t i = 0; i < c->lab->addressCount; i++)
            address.push_back(c->lab->address[i]);
        root["laboratory"] = {{"name", c->lab->name}, {"address", address}, {"location", c->lab->location},
                              {"email", c->lab->email[0] != '\0' ? Json(c->lab->email) : Json(nullptr)},
                              {"authorised", c->lab->authorised[0] != '\0' ? Json(c->lab->authorised) : Json(nullptr)}};
    } else {
        root["laboratory"] = nullptr;
    }
    root["customer"] = c->customer != nullptr ? Json(c->customer) : Json(nullptr);
    // What the lab file alone names: the customer's address, contact and e-mail, the procedure.
    const LabFile *lab = c->lab;
    // Stays an empty array, not null, when there is no lab file or it gives no address; the loop's
    // condition tests the pointer before it reads the count.
    Json customerAddress = Json::array();
    for (int32_t i = 0; lab != nullptr && i < lab->customerAddressCount; i++)
        customerAddress.push_back(lab->customerAddress[i]);
    // Callers pass "" when there is no lab file, so this one test turns both a missing file and an
    // empty entry into null.
    auto stated = [](const char *given) { return given[0] != '\0' ? Json(given) : Json(nullptr); };
    root["customer_address"] = customerAddress;
    root["customer_contact"] = stated(lab != nullptr ? lab->customerContact : "");
    root["customer_email"] = stated(lab != nullptr ? lab->customerEmail : "");
    root["method"] = {{"procedure", stated(lab != nullptr ? lab->procedure : "")},
                      {"revision", stated(lab != nullptr ? lab->procedureRevision : "")}};
    root["draft"] = c->draft;
    root["authorisation"] = {{"name", c->authoriser[0] != '\0' ? Json(c->authoriser) : Json(nullptr)},
                             {"function", c->authoriserFunction[0] != '\0' ? Json(c->authoriserFunction) : Json(nullptr)},
                             {"date", c->authorisedOn}};
    // Model and edition come from the same flag of the as-left record. The address is given for
    // Ethernet alone and is null over USB.
    root["item"] = {{"manufacturer", CERTIFICATE_MANUFACTURER},
                    {"model", EditionName(left->editionFlag)},
                    {"serial", c->serial != nullptr ? Json(c->serial) : Json(nullptr)},
                    {"edition", EditionName(left->editionFlag)},
                    {"edition_flag", left->editionFlag},
                    {"asset", left->asset},
                    {"connection", {{"type", left->ethernet ? "Ethernet" : "USB"},
                                    {"address", left->ethernet ? Json(left->address) : Json(nullptr)}}}};
    root["as_found"] = c->asFound != nullptr ? Verification(c->asFound) : Json(nullptr);
    root["as_left"] = Verification(left);
    root["coverage_probability"] = COVERAGE_PROBABILITY;
    Json results = Json::array();
    // The as-left record decides which quantities are listed, and the as-found results are matched
    // to them by option number, not by position. A quantity that was verified as found but not as
    // left does not appear; one verified as left alone has a null "as_found".
    for (int32_t i = 0; i < left->quantityCount; i++) {
        const RecordQuantity *q = &left->quantities[i];
        const RecordQuantity *found = FindQuantity(c->asFound, q->option);
        results.push_back({{"option", q->option},
                           {"name", q->name},
                           {"unit", UnitName(q->celsius)},
                           {"limit_fraction", q->limitFraction},
                           {"limit_fixed", q->limitFixed},
                           {"traceability", q->traceability},
                           {"as_found", found != nullptr ? Results(found, c->asFound) : Json(nullptr)},
                           {"as_left", Results(q, left)}});
    }
    root["results"] = results;
    // Keeps two cases apart: with an as-found record and no difference, "made" is false and
    // "changes" is empty; without such a record, whether there was an adjustment is not known and
    // the whole entry is null.
    if (c->asFound != nullptr) {
        Json changes = Json::array();
        for (int32_t i = 0; i < c->changeCount; i++) {
            SlotOwner owner;
            // The owner is read only when the search succeeded, since it is not initialised
            // before. A changed slot without an owner is still listed, with a null option and
            // constant.
            bool owned = FindSlotOwner(c->changes[i].slot, &owner);
            changes.push_back({{"slot", c->changes[i].slot},
                               {"option", owned ? Json(owner.quantity) : Json(nullptr)},
                               {"constant", owned ? Json(std::string(owner.name) + (owner.isSlope ? " slope" : " offset"))
                                                  : Json(nullptr)},
                               {"as_found", c->changes[i].before},
                               {"as_left", c->changes[i].after}});
        }
        root["adjustment"] = {{"made", c->changeCount > 0}, {"changes", changes}};
    } else {
        root["adjustment"] = nullptr;
    }
    Json exclusions = Json::array();
    for (int32_t i = 0; i < left->exclusionCount; i++)
        exclusions.push_back(left->exclusions[i]);
    root["exclusions"] = exclusions;
    // The due date is an empty text when no interval was asked for, so the interval decides and
    // null is written instead.
    root["next_due"] = c->intervalMonths > 0 ? Json(c->nextDue) : Json(nullptr);
    // A braced list with a single string makes an array of one element, so readers get a list
    // here.
    root["statements"] = {"The results relate only to the item calibrated."};
    std::string dumped = root.dump(2) + "\n";
    // The comparison includes equality to leave room for the terminating zero: with a size of 100,
    // a text of 99 characters fits and one of 100 is refused.
    if (dumped.size() >= size)
        return -1;
    // The extra byte copies the terminating zero; the length reported below does not count it.
    memcpy(text, dumped.c_str(), dumped.size() + 1);
    *length = dumped.size();
    return 0;
}
