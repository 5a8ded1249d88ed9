// The one record model: what the writer writes, the reader reads back as
// it was; and where the reader judges beyond the schema. tests/record's
// record_schema_test.py holds the table of hand-edited records judged by
// the schema and by the reader alike.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "device_facts/device_facts.h"
#include "tests/support/test_support.h"
#include "vantrel-device/basics/crc32.h"
#include "vantrel-device/record/budget.h"
#include "vantrel-device/record/record_fields.h"
#include "vantrel-device/record/record_read.h"
#include "vantrel-device/record/record_text.h"
#include "vantrel-device/record/record_write.h"
#include "vantrel-device/record/standard_terms.h"

namespace {

// A record as verify fills it in: an Apex over Ethernet, both standards
// named (the meter overdue, a specification; the thermometer a certificate's
// U), the item's serial, the conditions, two quantities with points of
// every verdict, each with its budget. overScpi: both standards read over
// SCPI, the meter on its 10 V range.
void FillRecord(VerificationRecord *record, bool overScpi = false) {
    memset(record, 0, sizeof *record);
    record->formatVersion = RECORD_FORMAT_VERSION;
    record->kind = RECORD_AS_LEFT;
    snprintf(record->asset, sizeof record->asset, "%s", "BENCH-\xc3\xa9");
    record->hasTechnician = true;
    snprintf(record->technician, sizeof record->technician, "%s", "J. Doe");
    snprintf(record->date, sizeof record->date, "%s", "2026-12-18T10:00:00Z");
    snprintf(record->finished, sizeof record->finished, "%s", "2026-12-18T10:20:00Z");
    snprintf(record->toolVersion, sizeof record->toolVersion, "%s", "0.92");
    record->driverVersion = 2.6;
    record->ethernet = true;
    snprintf(record->address, sizeof record->address, "%s", "192.168.1.50");
    record->editionFlag = 1.0;
    record->apex = true;
    snprintf(record->item.manufacturer, sizeof record->item.manufacturer, "%s", "Morvane");
    snprintf(record->item.model, sizeof record->item.model, "%s", "Vantrel Apex");
    record->item.hasSerial = true;
    snprintf(record->item.serial, sizeof record->item.serial, "%s", "VA-0042");
    record->hasReceived = true;
    snprintf(record->received, sizeof record->received, "%s", "2026-12-17");
    record->hasCondition = true;
    snprintf(record->condition, sizeof record->condition, "%s", "as received: no damage");
    for (int32_t slot = 0; slot < CAL_CONSTANT_COUNT; slot++)
        record->table.constants[slot] = 1.0 / (slot + 7);
    FormatTableChecksum(&record->table, record->tableCrc32);
    record->traceable = true;
    record->allowOverdue = true;
    RecordStandard *standards[2] = {&record->meter, &record->thermometer};
    for (int i = 0; i < 2; i++) {
        standards[i]->named = true;
        snprintf(standards[i]->identification, sizeof standards[i]->identification, "standard %d", i);
        snprintf(standards[i]->certificate, sizeof standards[i]->certificate, "C-%d", i);
        standards[i]->rangeCount = 1;
    }
    snprintf(record->meter.due, sizeof record->meter.due, "%s", "2026-12-17");
    record->meter.overdue = true;
    record->meter.ranges[0] = StandardAccuracy{10.0, 35e-6, 5e-6, 0.0, ACCURACY_SPECIFICATION, 0.0};
    snprintf(record->thermometer.due, sizeof record->thermometer.due, "%s", "2027-03-31");
    record->thermometer.ranges[0] = StandardAccuracy{0.0, 0.0, 0.0, 1.2, ACCURACY_EXPANDED, 2.0};
    if (overScpi) {
        record->meter.hasInstrument = true;
        record->meter.instrument = RecordInstrument{"Bench Labs", "BM-17", "BM17-0042", "2.04", 10.0, 1e-6, 10, 0.1};
        record->thermometer.hasInstrument = true;
        record->thermometer.instrument = RecordInstrument{"Bench Labs", "TH-3", "TH3-7", "", 0.0, 0.0, 5, 0.0};
    }
    record->hasConditions = true;
    record->conditions = RecordConditions{24.8, 24.5, 25.25, true, 23.5, true, 41.0};
    record->rule = DECISION_GUARDED;
    snprintf(record->ruleStatement, sizeof record->ruleStatement, "%s", DecisionStatement(DECISION_GUARDED));
    record->exclusionCount = 1;
    snprintf(record->exclusions[0], sizeof record->exclusions[0], "%s", "the negative half");
    record->quantityCount = 2;
    RecordQuantity *volts = &record->quantities[0];
    volts->option = QUANTITY_0_5V;
    snprintf(volts->name, sizeof volts->name, "%s", "0V to +5V");
    volts->limitFraction = 1e-4;
    volts->limitFixed = 2.5e-4;
    snprintf(volts->limitSource, sizeof volts->limitSource, "%s", "the published accuracy");
    snprintf(volts->traceability, sizeof volts->traceability, "%s", "the reference meter");
    volts->testedLow = 0.6 + 0.000093;  // the span of the values set
    volts->testedHigh = 3.6 + 0.000093;
    // One point of each verdict: pass well inside, then half a U inside the
    // limit, half a U beyond it, and two U beyond it.
    const double shifts[] = {-100.0, -0.5, 0.5, 2.0};  // in U from the limit; the first far inside
    const Verdict verdicts[] = {VERDICT_PASS, VERDICT_CONDITIONAL_PASS, VERDICT_CONDITIONAL_FAIL, VERDICT_FAIL};
    // Each at a test value of its own, taken a little off it, as on DAC0's nearest code.
    const double tests[] = {0.6, 1.2, 2.4, 3.6};
    volts->pointCount = 4;
    for (int32_t p = 0; p < 4; p++) {
        RecordPoint *point = &volts->points[p];
        point->hasTestValue = true;
        point->testValue = tests[p];
        point->nominal = tests[p] + 0.000093;
        point->reference = point->nominal + 0.000172;
        PointBudget *budget = &point->budget;
        budget->samples = 32;
        budget->spread = 47e-6;
        budget->count = 5.0 / 131072.0;
        budget->typed = overScpi ? 0.0 : 1e-6;
        if (overScpi) {
            budget->referenceReadings = 10;
            budget->referenceSpread = 2.5e-6 * (p + 1);
            budget->referenceResolution = 1e-6;
        }
        StandardTermsAt(&record->meter, REFERENCE_METER, point->reference, &budget->reference);
        point->uncertainty = EvaluateBudget(budget);
        double limit = QuantityLimit(volts, point->reference);
        double error = p == 0 ? 1e-6 : limit + shifts[p] * point->uncertainty;
        point->device = point->reference + error;
        point->error = point->device - point->reference;
        point->limit = QuantityLimit(volts, point->device);
        point->tur = point->limit / point->uncertainty;
        point->decidable = true;
        point->rule = DECISION_GUARDED;
        point->verdict = verdicts[p];
    }
    volts->verdict = VERDICT_FAIL;
    RecordQuantity *sensor = &record->quantities[1];
    sensor->option = QUANTITY_TEMPERATURE;
    snprintf(sensor->name, sizeof sensor->name, "%s", "Temperature");
    sensor->celsius = true;
    sensor->limitFixed = 0.5;
    snprintf(sensor->limitSource, sizeof sensor->limitSource, "%s", "the published accuracy");
    snprintf(sensor->traceability, sizeof sensor->traceability, "%s", "the thermometer");
    sensor->testedLow = 24.8;
    sensor->testedHigh = 24.8;
    sensor->pointCount = 1;
    RecordPoint *point = &sensor->points[0];
    point->nominal = 24.8;
    point->reference = 24.8;
    point->device = 24.95;
    point->error = point->device - point->reference;
    point->limit = 0.5;
    point->budget.samples = 32;
    point->budget.spread = 0.02;
    point->budget.count = 0.01;
    point->budget.typed = overScpi ? 0.0 : 0.01;
    if (overScpi) {
        point->budget.referenceReadings = 5;
        point->budget.referenceSpread = 0.004;
    }
    StandardTermsAt(&record->thermometer, REFERENCE_THERMOMETER, point->reference, &point->budget.reference);
    point->uncertainty = EvaluateBudget(&point->budget);  // about 1.2: above the limit, no decision possible
    point->tur = point->limit / point->uncertainty;
    point->decidable = false;
    point->rule = DECISION_GUARDED;
    point->verdict = VERDICT_CONDITIONAL_PASS;
    sensor->verdict = VERDICT_CONDITIONAL_PASS;
    record->verdict = VERDICT_FAIL;
    record->hasBudget = true;
}

TEST(RecordModel, WhatTheWriterWritesTheReaderReadsBackAsItWas) {
    static VerificationRecord written;
    static VerificationRecord read;
    FillRecord(&written);
    static char text[RECORD_TEXT_LIMIT];
    size_t length = 0;
    char problem[PROBLEM_TEXT_SIZE] = "";
    ASSERT_EQ(FormatRecord(&written, text, sizeof text, &length, problem), 0) << problem;
    ASSERT_EQ(ParseRecord(text, length, &read, problem), 0) << problem;
    // Field by field, so that a field one side forgets shows by its name.
    EXPECT_EQ(read.kind, written.kind);
    EXPECT_STREQ(read.asset, written.asset);
    EXPECT_TRUE(read.hasTechnician);
    EXPECT_STREQ(read.technician, written.technician);
    EXPECT_STREQ(read.date, written.date);
    EXPECT_STREQ(read.finished, written.finished);
    EXPECT_STREQ(read.toolVersion, written.toolVersion);
    EXPECT_EQ(read.driverVersion, written.driverVersion);
    EXPECT_TRUE(read.ethernet);
    EXPECT_STREQ(read.address, written.address);
    EXPECT_EQ(read.editionFlag, written.editionFlag);
    EXPECT_TRUE(read.apex);
    EXPECT_EQ(memcmp(&read.table, &written.table, sizeof read.table), 0);
    EXPECT_STREQ(read.tableCrc32, written.tableCrc32);
    EXPECT_TRUE(read.traceable);
    EXPECT_TRUE(read.allowOverdue);
    const RecordStandard *pairs[2][2] = {{&read.meter, &written.meter}, {&read.thermometer, &written.thermometer}};
    for (auto &pair : pairs) {
        EXPECT_TRUE(pair[0]->named);
        EXPECT_STREQ(pair[0]->identification, pair[1]->identification);
        EXPECT_STREQ(pair[0]->certificate, pair[1]->certificate);
        EXPECT_STREQ(pair[0]->due, pair[1]->due);
        EXPECT_EQ(pair[0]->overdue, pair[1]->overdue);
        ASSERT_EQ(pair[0]->rangeCount, 1);
        EXPECT_EQ(memcmp(&pair[0]->ranges[0], &pair[1]->ranges[0], sizeof pair[0]->ranges[0]), 0);
    }
    EXPECT_EQ(read.formatVersion, 4);
    EXPECT_TRUE(read.hasBudget);
    EXPECT_TRUE(read.hasConditions);
    EXPECT_EQ(memcmp(&read.conditions, &written.conditions, sizeof read.conditions), 0);
    EXPECT_STREQ(read.item.manufacturer, "Morvane");
    EXPECT_STREQ(read.item.model, "Vantrel Apex");
    EXPECT_STREQ(read.item.serial, "VA-0042");
    EXPECT_STREQ(read.received, "2026-12-17");
    EXPECT_STREQ(read.condition, "as received: no damage");
    EXPECT_EQ(read.rule, written.rule);
    EXPECT_STREQ(read.ruleStatement, written.ruleStatement);
    ASSERT_EQ(read.exclusionCount, 1);
    EXPECT_STREQ(read.exclusions[0], written.exclusions[0]);
    ASSERT_EQ(read.quantityCount, written.quantityCount);
    for (int32_t q = 0; q < read.quantityCount; q++) {
        const RecordQuantity &a = read.quantities[q];
        const RecordQuantity &b = written.quantities[q];
        EXPECT_EQ(a.option, b.option);
        EXPECT_STREQ(a.name, b.name);
        EXPECT_EQ(a.celsius, b.celsius);
        EXPECT_EQ(a.limitFraction, b.limitFraction);
        EXPECT_EQ(a.limitFixed, b.limitFixed);
        EXPECT_STREQ(a.traceability, b.traceability);
        EXPECT_STREQ(a.limitSource, b.limitSource);
        EXPECT_EQ(a.testedLow, b.testedLow);
        EXPECT_EQ(a.testedHigh, b.testedHigh);
        EXPECT_EQ(a.verdict, b.verdict);
        ASSERT_EQ(a.pointCount, b.pointCount);
        for (int32_t p = 0; p < a.pointCount; p++) {
            SCOPED_TRACE(p);
            const RecordPoint &x = a.points[p];
            const RecordPoint &y = b.points[p];
            // What it tests, beside the value it was taken at; the sensor's one point tests none.
            EXPECT_EQ(x.hasTestValue, y.hasTestValue);
            EXPECT_EQ(x.testValue, y.testValue);
            EXPECT_FALSE(x.testValueMatched);
            EXPECT_EQ(x.nominal, y.nominal);
            EXPECT_EQ(x.error, y.error);
            EXPECT_EQ(x.uncertainty, y.uncertainty);
            EXPECT_EQ(x.verdict, y.verdict);
            EXPECT_EQ(x.rule, y.rule);
            EXPECT_EQ(x.budget.componentCount, y.budget.componentCount);
            for (int32_t c = 0; c < x.budget.componentCount; c++)
                EXPECT_STREQ(x.budget.components[c].source, y.budget.components[c].source);
            EXPECT_EQ(x.budget.combined, y.budget.combined);
            EXPECT_EQ(x.budget.coverageFactor, y.budget.coverageFactor);
        }
    }
    EXPECT_EQ(read.verdict, written.verdict);
    // The writer's text is JSON read as verify wrote it, with the same
    // words the console prints.
    nlohmann::json json = nlohmann::json::parse(std::string(text, length));
    EXPECT_EQ(json["kind"], "as left");
    EXPECT_EQ(json["edition"], "Vantrel Apex");
    EXPECT_EQ(json["quantities"][0]["points"][2]["verdict"], "conditional fail");
    EXPECT_EQ(json["quantities"][1]["unit"], "degrees C");
    EXPECT_EQ(json["connection"]["address"], "192.168.1.50");
}

// Read over SCPI: each standard's instrument and each point's
// reference readings read back, and what a hand edit of them leaves refused.
TEST(RecordModel, AReferenceReadOverScpiReadsBackWithItsInstrument) {
    static VerificationRecord written;
    static VerificationRecord read;
    FillRecord(&written, true);
    static char text[RECORD_TEXT_LIMIT];
    size_t length = 0;
    char problem[PROBLEM_TEXT_SIZE] = "";
    ASSERT_EQ(FormatRecord(&written, text, sizeof text, &length, problem), 0) << problem;
    ASSERT_EQ(ParseRecord(text, length, &read, problem), 0) << problem;
    EXPECT_EQ(read.formatVersion, 4);
    ASSERT_TRUE(read.meter.hasInstrument);
    const RecordInstrument &meter = read.meter.instrument;
    EXPECT_STREQ(meter.maker, "Bench Labs");
    EXPECT_STREQ(meter.model, "BM-17");
    EXPECT_STREQ(meter.serial, "BM17-0042");
    EXPECT_STREQ(meter.firmware, "2.04");
    EXPECT_EQ(meter.range, 10.0);
    EXPECT_EQ(meter.resolution, 1e-6);
    EXPECT_EQ(meter.readings, 10);
    EXPECT_EQ(meter.settle, 0.1);
    ASSERT_TRUE(read.thermometer.hasInstrument);
    EXPECT_STREQ(read.thermometer.instrument.firmware, "");
    EXPECT_EQ(read.thermometer.instrument.readings, 5);
    for (int32_t p = 0; p < 4; p++) {
        const PointBudget &budget = read.quantities[0].points[p].budget;
        EXPECT_EQ(budget.referenceReadings, 10);
        EXPECT_EQ(budget.referenceSpread, 2.5e-6 * (p + 1));
        EXPECT_EQ(budget.referenceResolution, 1e-6);
        EXPECT_EQ(budget.typed, 0.0);
        EXPECT_STREQ(budget.components[1].source, "meter, its readings");
    }
    EXPECT_EQ(read.quantities[1].points[0].budget.referenceReadings, 5);
    nlohmann::json json = nlohmann::json::parse(std::string(text, length));
    EXPECT_EQ(json["format_version"], 4);
    EXPECT_TRUE(json["standards"]["thermometer"]["instrument"]["range"].is_null());
    EXPECT_TRUE(json["standards"]["thermometer"]["instrument"]["firmware"].is_null());
    EXPECT_EQ(json["quantities"][0]["points"][0]["budget"]["reference_readings"]["count"], 10);
    const struct {
        const char *what;
        void (*edit)(nlohmann::json *record);
        const char *problem;
    } edits[] = {
        {"a count that is not the meter's",
         [](nlohmann::json *r) { (*r)["quantities"][0]["points"][1]["budget"]["reference_readings"]["count"] = 9; },
         "quantities[0].points[1].budget.reference_readings.count: 9 is not 10"},
        {"a resolution that is not the meter's",
         [](nlohmann::json *r) { (*r)["quantities"][0]["points"][1]["budget"]["reference_readings"]["resolution"] = 1e-5; },
         "resolution 1.0000000000000001e-05 is not the meter's"},
        {"a spread edited", [](nlohmann::json *r) {
             (*r)["quantities"][0]["points"][1]["budget"]["reference_readings"]["spread"] = 1e-6; },
         "components: not what the budget's inputs give"},
        {"readings lost",
         [](nlohmann::json *r) { (*r)["quantities"][0]["points"][1]["budget"]["reference_readings"] = nullptr; },
         "its readings are missing"},
        {"a digit typed as well", [](nlohmann::json *r) { (*r)["quantities"][0]["points"][1]["budget"]["typed"] = 1e-6; },
         "a reference read over SCPI has no typed digit"},
        {"the meter's settling lost",
         [](nlohmann::json *r) { (*r)["standards"]["meter"]["instrument"]["settle"] = nullptr; },
         "standards.meter.instrument.settle: the meter states it"},
        {"format 3, the format of a reference read over SCPI, with none", [](nlohmann::json *r) {
             (*r)["format_version"] = 3;
             (*r)["standards"]["meter"]["instrument"] = nullptr;
             (*r)["standards"]["thermometer"]["instrument"] = nullptr; },
         "standards: format 3 without a standard read over SCPI"},
        {"format 2 with an instrument", [](nlohmann::json *r) { (*r)["format_version"] = 2; },
         "standards.meter: holds 'instrument', which a record has not"},
    };
    for (const auto &e : edits) {
        SCOPED_TRACE(e.what);
        nlohmann::json edited = json;
        e.edit(&edited);
        std::string dumped = edited.dump();
        ASSERT_EQ(ParseRecord(dumped.c_str(), dumped.size(), &read, problem), -1);
        EXPECT_NE(strstr(problem, e.problem), nullptr) << problem;
    }
}

// A record as an earlier format held it: the record written, without
// what format 3 and 4 added.
nlohmann::json AsFormatTwo(const char *text, size_t length) {
    nlohmann::json json = nlohmann::json::parse(std::string(text, length));
    json["format_version"] = 2;
    for (const char *which : {"meter", "thermometer"})
        json["standards"][which].erase("instrument");
    for (auto &quantity : json["quantities"]) {
        for (auto &point : quantity["points"]) {
            point.erase("test_value");
            point["budget"].erase("reference_readings");
        }
    }
    return json;
}

// An earlier format states no test value: the reader takes each point at
// the test value nearest to its nominal, the nearer of two points that
// would take the same one keeping it; the sensor's one point has none.
TEST(RecordReader, AnEarlierFormatsPointsAreTakenAtTheirNearestTestValues) {
    static VerificationRecord written;
    static VerificationRecord read;
    FillRecord(&written);
    static char text[RECORD_TEXT_LIMIT];
    size_t length = 0;
    char problem[PROBLEM_TEXT_SIZE] = "";
    ASSERT_EQ(FormatRecord(&written, text, sizeof text, &length, problem), 0) << problem;
    nlohmann::json two = AsFormatTwo(text, length);
    std::string dumped = two.dump();
    ASSERT_EQ(ParseRecord(dumped.c_str(), dumped.size(), &read, problem), 0) << problem;
    // Set 93 uV above 0.6, 1.2, 2.4 and 3.6 V.
    const double tests[] = {0.6, 1.2, 2.4, 3.6};
    for (int32_t p = 0; p < 4; p++) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(read.quantities[0].points[p].testValueMatched);
        EXPECT_TRUE(read.quantities[0].points[p].hasTestValue);
        EXPECT_EQ(read.quantities[0].points[p].testValue, tests[p]);
    }
    EXPECT_TRUE(read.quantities[1].points[0].testValueMatched);
    EXPECT_FALSE(read.quantities[1].points[0].hasTestValue);
    // The first point set at 1.1 V: 0.1 V below 1.2, where the second lies
    // 93 uV above it, which keeps 1.2; the first is near no other.
    two["quantities"][0]["points"][0]["nominal"] = 1.1;
    two["quantities"][0]["tested"]["low"] = 1.1;
    dumped = two.dump();
    ASSERT_EQ(ParseRecord(dumped.c_str(), dumped.size(), &read, problem), 0) << problem;
    EXPECT_FALSE(read.quantities[0].points[0].hasTestValue);
    EXPECT_TRUE(read.quantities[0].points[1].hasTestValue);
    EXPECT_EQ(read.quantities[0].points[1].testValue, 1.2);
}

// An output whose constants are far off sets a voltage farther from its
// test value than the next one is, within half a code: still the point of
// that test value; a hand edit beyond half a code is refused.
TEST(RecordReader, ATestValueIsItsVoltagesWithinHalfACode) {
    static VerificationRecord written;
    static VerificationRecord read;
    FillRecord(&written);
    // DAC0 at 1 code per volt: half a code is 0.5 V. Its last point, for
    // 3.6 V, set at 4.1 V: nearer 4.5, within half a code of 3.6.
    written.table.constants[QuantityFactsOf(QUANTITY_DAC0)->slopeSlot] = 1.0;
    RecordPoint *last = &written.quantities[0].points[3];
    last->nominal = 4.1;
    written.quantities[0].testedHigh = 4.1;
    static char text[RECORD_TEXT_LIMIT];
    size_t length = 0;
    char problem[PROBLEM_TEXT_SIZE] = "";
    ASSERT_EQ(FormatRecord(&written, text, sizeof text, &length, problem), 0) << problem;
    ASSERT_EQ(ParseRecord(text, length, &read, problem), 0) << problem;
    EXPECT_EQ(read.quantities[0].points[3].testValue, 3.6);
    // At 4.2 V it lies beyond half a code, and nearer 4.5.
    last->nominal = 4.2;
    written.quantities[0].testedHigh = 4.2;
    ASSERT_EQ(FormatRecord(&written, text, sizeof text, &length, problem), 0) << problem;
    EXPECT_EQ(ParseRecord(text, length, &read, problem), -1);
    EXPECT_NE(strstr(problem, "quantities[0].points[3].test_value: 3.6 is not the test value nominal 4.2 was taken for"),
              nullptr)
        << problem;
}

TEST(RecordModel, OverUsbTheAddressIsNullAndWithoutATechnicianSoIsHe) {
    static VerificationRecord written;
    static VerificationRecord read;
    FillRecord(&written);
    written.ethernet = false;
    written.address[0] = '\0';
    // Only the flag is cleared and the name stays in its buffer, so the null expected below shows
    // that the writer goes by the flag and not by the text.
    written.hasTechnician = false;
    static char text[RECORD_TEXT_LIMIT];
    size_t length = 0;
    char problem[PROBLEM_TEXT_SIZE] = "";
    ASSERT_EQ(FormatRecord(&written, text, sizeof text, &length, problem), 0) << problem;
    nlohmann::json json = nlohmann::json::parse(std::string(text, length));
    EXPECT_TRUE(json["connection"]["address"].is_null());
    EXPECT_EQ(json["connection"]["type"], "USB");
    EXPECT_TRUE(json["technician"].is_null());
    ASSERT_EQ(ParseRecord(text, length, &read, problem), 0) << problem;
    EXPECT_FALSE(read.ethernet);
    EXPECT_FALSE(read.hasTechnician);
}

// A record of one point, valid against the schema, as nlohmann writes it;
// change() edits it before it is read.
std::string OnePointRecord(double error, double limit, double uncertainty, const char *verdict,
                           void (*change)(nlohmann::json *record) = nullptr) {
    // The constants and the text for their checksum are built side by side: 128 zeros, and lines
    // "slot 0 0", "slot 1 0" and so on, each ended by a newline. The checksum comes from this text
    // directly and not from FormatTableChecksum, so the record does not depend on the writer.
    nlohmann::json constants = nlohmann::json::array();
    std::string lines;
    for (int slot = 0; slot < 128; slot++) {
        constants.push_back(0.0);
        lines += "slot " + std::to_string(slot) + " 0\n";
    }
    // Eight hexadecimal digits and the terminating null. The format pads with zeros, so a small
    // CRC still fills all eight.
    char crc[9];
    snprintf(crc, sizeof crc, "%08lx", (unsigned long)Crc32(lines.c_str(), lines.size()));
    // The ratio and the decidable flag follow from the arguments: a limit of 0.5 with a U of 0.1
    // gives 5, which is decidable. The caller's verdict is not checked here, and it is used for
    // the point, the quantity and the whole record alike.
    nlohmann::json point = {{"nominal", 24.5}, {"reference", 24.5}, {"device", 24.5 + error}, {"error", error},
                            {"limit", limit}, {"uncertainty", uncertainty}, {"tur", limit / uncertainty},
                            {"decidable", limit / uncertainty >= 1}, {"verdict", verdict}};
    // Format 1 has no budgets and gives the temperature as a start and an end. In nlohmann's brace
    // lists, pairs that begin with a string become an object and other lists an array, so the
    // extra braces around the quantity and the point make arrays of one element.
    nlohmann::json record = {
        {"format", "vantrel-device record"}, {"format_version", 1}, {"kind", "as left"}, {"asset", "A"},
        {"technician", nullptr}, {"date", "2026-03-02T10:00:00Z"}, {"finished", "2026-03-02T10:20:00Z"},
        {"tool_version", "0.92"}, {"driver_version", 2.6}, {"connection", {{"type", "USB"}, {"address", nullptr}}},
        {"edition_flag", 0}, {"edition", "Vantrel"}, {"constants", constants}, {"table_crc32", crc},
        {"standards", {{"traceable", false}, {"allow_overdue", false}, {"meter", nullptr}, {"thermometer", nullptr}}},
        {"temperature_start", 25}, {"temperature_end", 25},
        {"decision_rule", {{"name", "guarded"}, {"guard_band", "U"}, {"statement", "guarded"}}},
        {"coverage_factor", 2}, {"exclusions", nlohmann::json::array()},
        {"quantities", {{{"option", 10}, {"name", "Temperature"}, {"unit", "degrees C"}, {"limit_fraction", 0},
                         {"limit_fixed", limit}, {"traceability", "the thermometer"}, {"verdict", verdict},
                         {"points", {point}}}}},
        {"verdict", verdict}};
    // The edit runs last and nothing is worked out again after it: an edit of the constants, say,
    // would leave the old checksum in place.
    if (change != nullptr)
        change(&record);
    return record.dump();
}

// Only acceptance and the message matter to the callers; the parsed record is discarded and its
// storage reused by the next call. A caller that does not need the message leaves problem out.
int Read(const std::string &text, std::string *problem = nullptr) {
    static VerificationRecord record;
    char why[PROBLEM_TEXT_SIZE];
    int result = ParseRecord(text.c_str(), text.size(), &record, why);
    if (problem != nullptr)
        *problem = why;
    return result;
}

TEST(RecordReader, AVerdictAtItsRulesBoundaryIsTakenEitherWay) {
    // |e| = limit - U exactly: pass by the rule; one rounding away, verify
    // may have said conditional pass, and neither is a hand edit.
    EXPECT_EQ(Read(OnePointRecord(0.4, 0.5, 0.1, "pass")), 0);
    EXPECT_EQ(Read(OnePointRecord(0.4, 0.5, 0.1, "conditional pass")), 0);
    // Here limit - U is 0.4, and 0.39 is inside it by 0.01, far more than rounding explains. Only
    // "pass" is taken, and the next call shows "conditional pass" refused.
    EXPECT_EQ(Read(OnePointRecord(0.39, 0.5, 0.1, "pass")), 0);
    std::string problem;
    EXPECT_EQ(Read(OnePointRecord(0.39, 0.5, 0.1, "conditional pass"), &problem), -1);
    EXPECT_NE(problem.find("quantities[0].points[0]: the verdict 'conditional pass'"), std::string::npos) << problem;
    // The size 0.61 is beyond limit + U = 0.6, so "fail" is right and "conditional fail", which
    // ends at 0.6, is refused.
    EXPECT_EQ(Read(OnePointRecord(-0.61, 0.5, 0.1, "fail")), 0);  // the sign never matters
    EXPECT_EQ(Read(OnePointRecord(-0.61, 0.5, 0.1, "conditional fail")), -1);
}

TEST(RecordReader, NoFigureThatIsNotFiniteFollowsFromAnother) {
    // A difference or a ratio that overflows is no figure a record can
    // state, however close the two sides look to an ordinary comparison.
    EXPECT_TRUE(Near(0.1 + 0.2, 0.3));
    EXPECT_FALSE(Near(0.0, 1e308 - -1e308));  // device 1e308, reference -1e308, error 0
    EXPECT_FALSE(Near(1e308, 1e308 / 5e-324));  // a TUR of limit / U with U of 5e-324
    EXPECT_FALSE(Near(INFINITY, INFINITY));
    EXPECT_FALSE(Near(NAN, NAN));
}

TEST(RecordWriter, OnlyARecordTheReaderTakesIsWritten) {
    testsupport::TempFolder folder;
    static VerificationRecord record;
    FillRecord(&record);
    std::string good = (folder.path() / "good.json").string();
    EXPECT_EQ(WriteRecordFile(good.c_str(), false, &record), 0);
    EXPECT_TRUE(std::filesystem::exists(good));
    // A device whose slope no calibration gives reads 1e305 V: verify keeps
    // it on screen, and writes no record that certificate would refuse.
    RecordPoint *point = &record.quantities[0].points[1];
    point->device = 1e305;
    point->error = point->device - point->reference;
    point->limit = QuantityLimit(&record.quantities[0], point->device);
    point->tur = point->limit / point->uncertainty;
    point->verdict = VERDICT_FAIL;
    std::string bad = (folder.path() / "bad.json").string();
    EXPECT_EQ(WriteRecordFile(bad.c_str(), false, &record), -1);
    EXPECT_FALSE(std::filesystem::exists(bad));
}

TEST(RecordReader, TextsAreCountedInCharactersAndJsonMustBeWhole) {
    auto longAsset = [](nlohmann::json *r) {
        std::string asset;
        for (int i = 0; i < 200; i++)
            asset += "\xc3\xa9";  // 400 bytes, 200 characters
        (*r)["asset"] = asset;
    };
    // Exactly at the limit of 200 characters; a count of bytes would see 400 and refuse it. The
    // next text, of 201 one-byte characters, is the shortest that must be refused.
    EXPECT_EQ(Read(OnePointRecord(0.1, 0.5, 0.05, "pass", longAsset)), 0);
    auto tooLong = [](nlohmann::json *r) { (*r)["asset"] = std::string(201, 'x'); };
    std::string problem;
    EXPECT_EQ(Read(OnePointRecord(0.1, 0.5, 0.05, "pass", tooLong), &problem), -1);
    EXPECT_EQ(problem, "asset: longer than 200 characters");
    std::string whole = OnePointRecord(0.1, 0.5, 0.05, "pass");
    // The dump ends with the closing brace of the record, so dropping one character leaves an
    // object that never ends, the smallest case of a file cut short.
    EXPECT_EQ(Read(whole.substr(0, whole.size() - 1), &problem), -1);
    EXPECT_EQ(problem, "not JSON (damaged or cut short)");
}

}  // namespace
