/*
 * Writes the measurement results of a certificate, one for the record made before the adjustment,
 * when there is one, and one for the record made after it. Result takes a record through its
 * methods, software, equipment, conditions, quantities and overall verdict, in that order. A
 * quantity becomes a set of parallel lists in which the same position is the same test point, so a
 * list has a figure for every point or is left out. The int kind, 0 for as found and 1 for as
 * left, picks the words and the status throughout. Some texts are built in static buffers that the
 * next record overwrites, so results are written one after another.
 */
#include "vantrel-device/reports/dcc_results.h"

#include <stdio.h>
#include <string.h>

#include "vantrel-device/basics/number_text.h"
#include "vantrel-device/record/budget.h"
#include "vantrel-device/record/record_text.h"
#include "vantrel-device/reports/dcc_elements.h"

// Errors, U and limits go in mV (the page's unit) by moving the point in
// the digits: 3 places, never a multiplication that could change one.

namespace {

// Indexed by kind: 0 is as found, 1 is as left.
const char *const KIND_LABELS[2] = {"As found", "As left"};
const char *const KIND_PHRASES[2] = {"as found", "as left"};

struct QuantityUnits {
    const char *value;  // test values, references, device readings
    const char *error;  // errors, U, limits, half a code
    int32_t shift;      // from the record's unit to the error's
};

// The error's unit and the shift belong together: an error of 0.0021 V moves three places and
// reads 2.1 in millivolts, while a temperature error stays in degrees Celsius with shift 0.
// Changing one without the other would misstate every error, U and limit by a power of ten.
QuantityUnits UnitsOf(const RecordQuantity *q) {
    return q->celsius ? QuantityUnits{DSI_DEGREE_CELSIUS, DSI_DEGREE_CELSIUS, 0}
                      : QuantityUnits{DSI_VOLT, DSI_MILLIVOLT, 3};
}

// One figure of every point, in order.
enum PointFigure { FIGURE_NOMINAL, FIGURE_REFERENCE, FIGURE_DEVICE, FIGURE_ERROR, FIGURE_UNCERTAINTY,
                   FIGURE_COVERAGE, FIGURE_LIMIT, FIGURE_TUR, FIGURE_HALF_CODE, FIGURE_TEST_VALUE };

void Figures(const RecordQuantity *q, PointFigure figure, double *values) {
    for (int32_t i = 0; i < q->pointCount; i++) {
        const RecordPoint *p = &q->points[i];
        // Indexed by PointFigure, so this order must be the order of the enum: FIGURE_LIMIT is 6,
        // and entry 6 is the limit. A new figure needs its place in both.
        const double all[] = {p->nominal, p->reference, p->device, p->error, p->uncertainty,
                              p->statedCoverageFactor, p->limit, p->tur, p->halfCode, p->testValue};
        values[i] = all[figure];
    }
}

void PointList(XmlWriter *xml, const RecordQuantity *q, PointFigure figure,
               const char *refType, const char *name, int32_t shift, const char *unit) {
    // Figures fills one entry for each point, so a quantity must hold no more than
    // RECORD_POINT_LIMIT points.
    double values[RECORD_POINT_LIMIT];
    Figures(q, figure, values);
    DccListQuantity(xml, refType, name, values, q->pointCount, shift, unit);
}

// The three lists run in step: entry i of errors, uncertainties and factors is the same point.
// They go into one quantity, so that each U stands with the error it belongs to; U shares the
// error's shift.
void Errors(XmlWriter *xml, const RecordQuantity *q, QuantityUnits units) {
    double errors[RECORD_POINT_LIMIT], uncertainties[RECORD_POINT_LIMIT], factors[RECORD_POINT_LIMIT];
    Figures(q, FIGURE_ERROR, errors);
    Figures(q, FIGURE_UNCERTAINTY, uncertainties);
    Figures(q, FIGURE_COVERAGE, factors);
    DccOpen(xml, "dcc:quantity", "basic_measurementError");
    DccText(xml, "dcc:name", "Error (device - reference), with its expanded uncertainty U");
    DsiList(xml, errors, q->pointCount, units.shift, units.error, uncertainties, factors, COVERAGE_PROBABILITY);
    XmlClose(xml, "dcc:quantity");
}

// Its verdict under its rule, each point's, and its traceability.
void Conformity(XmlWriter *xml, const RecordQuantity *q, const VerificationRecord *r) {
    char statement[256];
    ConformityStatement(q, r->rule, false, statement, sizeof statement);
    XmlOpen(xml, "dcc:measurementMetaData", "");
    DccStatementFacts facts = DccFacts("basic_conformity");
    facts.declarationName = "Statement of conformity";
    // The rule here is the quantity's phrase for the record's rule; the rules of the single points
    // follow in a note of their own.
    facts.convention = QuantityRulePhrase(q, r->rule);
    facts.norm = "ILAC-G8:09/2019";
    facts.conformity = DccConformity(q->verdict);
    DccStatement(xml, "dcc:metaData", &facts, "It %s.", statement);
    // The longest verdict words have 15 characters, so with the space a point takes at most 16 of
    // its 20 bytes. A rule's name with its space has 12.
    char verdicts[RECORD_POINT_LIMIT * 20] = "", rules[RECORD_POINT_LIMIT * 12] = "";
    for (int32_t i = 0; i < q->pointCount; i++) {
        size_t used = strlen(verdicts);
        // The verdicts stand in the order of the test values, which is all that ties a word to its
        // point: "pass pass conditionalFail" puts the third point in doubt.
        snprintf(verdicts + used, sizeof verdicts - used, "%s%s", i > 0 ? " " : "", DccConformity(q->points[i].verdict));
        used = strlen(rules);
        snprintf(rules + used, sizeof rules - used, "%s%s", i > 0 ? " " : "", DecisionRuleName(q->points[i].rule));
    }
    DccStatementFacts points = DccFacts("vantrel_pointConformity");
    points.declarationName = "Verdict at each test point";
    points.conformityList = verdicts;
    DccStatement(xml, "dcc:metaData", &points, "In the order of the test values.");
    // A record of format 1 has no rule of a point's own: its rule is the record's.
    if (r->hasBudget) {
        DccNote(xml, "dcc:metaData", "vantrel_pointRule", "Rule at each test point", "%s", rules);
    }
    DccStatementFacts trace = DccFacts("vantrel_traceability");
    trace.declarationName = "Traceability";
    // Both answers are stated, never left unsaid: a record without traceability gets an explicit
    // false, with the reason as its declaration in place of the quantity's own text.
    trace.traceable = r->traceable ? 1 : 0;
    DccStatement(xml, "dcc:metaData", &trace, "%s",
                 r->traceable ? q->traceability : "not traceable, for no reference standards were named");
    XmlClose(xml, "dcc:measurementMetaData");
}

// Each point's test value as the record states it (format 4; not the
// sensor's, which has none): not one the reader matched to an earlier
// format's point.
bool StatesTestValues(const RecordQuantity *q) {
    for (int32_t i = 0; i < q->pointCount; i++) {
        // One point without a stated test value drops the whole list, for a list with a gap would
        // shift the later values onto the wrong points. A quantity without points has nothing to
        // state and gives false too.
        if (!q->points[i].hasTestValue || q->points[i].testValueMatched)
            return false;
    }
    return q->pointCount > 0;
}

bool HasHalfCode(const RecordQuantity *q) {
    for (int32_t i = 0; i < q->pointCount; i++) {
        // One widened point is enough for the list to be written; it then covers all the points,
        // with 0 for those that were not widened.
        if (q->points[i].halfCode > 0.0)
            return true;
    }
    return false;
}

void Quantity(XmlWriter *xml, const RecordQuantity *q, const VerificationRecord *r) {
    QuantityUnits units = UnitsOf(q);
    char limit[160];
    // The plus-minus and degree signs are given as characters, since the DCC can carry them.
    FormatLimit(q, "\u00b1", "\u00b0C", limit, sizeof limit);
    XmlOpen(xml, "dcc:result", "");
    DccText(xml, "dcc:name", "Option %d: %s", (int)q->option, q->name);
    DccRich(xml, "dcc:description", nullptr,
            "Limit of error %s: %s. Test values, references and device readings in %s; errors, U and limits in %s.",
            limit, q->limitSource[0] != '\0' ? q->limitSource : "the Vantrel's published accuracy",
            q->celsius ? "degrees C" : "V", q->celsius ? "degrees C" : "mV");
    XmlOpen(xml, "dcc:data", "");
    XmlOpen(xml, "dcc:list", "");
    // Two lists of test values can stand side by side: the value the test asks for, when the
    // record states it for each point, and the nominal value as it was set or read, which is
    // written in either case.
    if (StatesTestValues(q))
        PointList(xml, q, FIGURE_TEST_VALUE, "vantrel_testValue", "Test value, as the test asks for it", 0,
                  units.value);
    // Test values, references and readings keep the record's unit with shift 0; only errors, U,
    // limits and half codes take the shift of UnitsOf.
    PointList(xml, q, FIGURE_NOMINAL, "basic_nominalValue", "Test value, as set or read", 0, units.value);
    PointList(xml, q, FIGURE_REFERENCE, "basic_referenceValue", "Reference", 0, units.value);
    PointList(xml, q, FIGURE_DEVICE, "basic_measuredValue", "Device reading", 0, units.value);
    Errors(xml, q, units);
    PointList(xml, q, FIGURE_LIMIT, "vantrel_limitOfError", "Limit of error (plus or minus)", units.shift,
              units.error);
    // The TUR is a ratio, so it takes no shift even where the limit and U are in millivolts. One
    // that is not finite refuses the document, as for any other figure.
    PointList(xml, q, FIGURE_TUR, "vantrel_testUncertaintyRatio", "TUR (limit / U)", 0, DSI_ONE);
    // An output's decisions widen its error by the rounding between its codes.
    if (HasHalfCode(q))
        PointList(xml, q, FIGURE_HALF_CODE, "vantrel_halfCode", "Half a code, by which the error was widened",
                  units.shift, units.error);
    Conformity(xml, q, r);
    XmlClose(xml, "dcc:list");
    XmlClose(xml, "dcc:data");
    XmlClose(xml, "dcc:result");
}

void Software(XmlWriter *xml, const char *name, const char *release, const char *type, const char *description) {
    XmlOpen(xml, "dcc:software", "");
    DccText(xml, "dcc:name", "%s", name);
    XmlElement(xml, "dcc:release", release);
    XmlWords(xml, "dcc:type", type);
    DccRich(xml, "dcc:description", nullptr, "%s", description);
    XmlClose(xml, "dcc:software");
}

// kind 1 adds the adjusting tool, since an as-left record was made after the constants were
// changed. Both tools are stated with the one release the record holds.
void UsedSoftware(XmlWriter *xml, const VerificationRecord *r, int kind) {
    char driver[NUMBER_TEXT_SIZE];
    FormatShortestNumber(r->driverVersion, 0, driver);
    XmlOpen(xml, "dcc:usedSoftware", "");
    Software(xml, "vantrel-device", r->toolVersion, "application", "verify: measured the errors and decided them");
    if (kind == 1)
        Software(xml, "vantrel-cal", r->toolVersion, "application", "adjusted the device's constants before");
    Software(xml, "MorvaneIO", driver, "driver", "the maker's driver, through which the device was read");
    XmlClose(xml, "dcc:usedSoftware");
}

// A null norm or reference leaves its element out. The name and description are passed through
// "%s", so a percent sign in a laboratory's text is printed and not taken as a format.
void Method(XmlWriter *xml, const char *refType, const char *name, const char *norm, const char *description,
            const char *reference) {
    DccOpen(xml, "dcc:usedMethod", refType);
    DccText(xml, "dcc:name", "%s", name);
    DccRich(xml, "dcc:description", nullptr, "%s", description);
    if (norm != nullptr)
        XmlElement(xml, "dcc:norm", norm);
    if (reference != nullptr)
        XmlElement(xml, "dcc:reference", reference);
    XmlClose(xml, "dcc:usedMethod");
}

// A lab file's text, or "not stated" when it gives none (or there is none).
const char *Stated(const LabFile *lab, const char *text) {
    // Without a lab file the text is not looked at, but the caller's argument is evaluated before
    // this test, so a caller must not reach through a null lab to get it.
    return lab != nullptr && text[0] != '\0' ? text : "not stated";
}

// The two instruments are described independently, so a meter read over SCPI can stand beside a
// thermometer whose reading was typed.
void ReadingsOrigin(const VerificationRecord *r, char *text, size_t size) {
    char meter[128], thermometer[128];
    if (r->meter.hasInstrument)
        snprintf(meter, sizeof meter, "read over SCPI by vantrel-device, each reference the mean of %d readings",
                 (int)r->meter.instrument.readings);
    else
        snprintf(meter, sizeof meter, "typed by the technician");
    if (r->thermometer.hasInstrument)
        snprintf(thermometer, sizeof thermometer, "read over SCPI, the mean of %d readings",
                 (int)r->thermometer.instrument.readings);
    else
        snprintf(thermometer, sizeof thermometer, "typed");
    snprintf(text, size,
             "The reference meter's readings %s; the thermometer's %s. A reference read over SCPI enters U with its "
             "readings' spread as normal (s/\u221an, Type A) and the instrument's resolution as rectangular, in place "
             "of the digits typed.",
             meter, thermometer);
}

void Methods(XmlWriter *xml, const VerificationRecord *r, const LabFile *lab) {
    // The laboratory's procedure identifies the method, with its revision.
    static char procedure[2 * FREE_TEXT_SIZE + 64], method[2 * FREE_TEXT_SIZE + 512];
    const char *named = lab != nullptr ? lab->procedure : "";
    const char *revision = Stated(lab, lab != nullptr ? lab->procedureRevision : "");
    // A procedure "P-7" with revision "2" gives "P-7, revision 2". Without a procedure this text
    // is not used: the reference is left out below, while the description says "not stated".
    snprintf(procedure, sizeof procedure, "%s, revision %s", named, revision);
    snprintf(method, sizeof method,
             "Procedure: %s; revision %s. At each test point DAC0 (or DAC1) was set to the test value and the reference "
             "meter read; each device reading is the mean of 32 samples. Each quantity was judged at every test point "
             "against its limit of error under the decision rule stated.",
             Stated(lab, named), revision);
    XmlOpen(xml, "dcc:usedMethods", "");
    Method(xml, "vantrel_verification", "Verification against the Vantrel's published accuracy", "ILAC-G8:09/2019",
           method, named[0] != '\0' ? procedure : nullptr);
    // The two ends of k come from the shapes of the terms: a single rectangular term of half-width
    // a has u = a / sqrt(3) and a 95 % half-width of 0.95 a, so k is about 1.645; normal terms
    // alone give 1.96. A record without a budget states the fixed k = 2 instead.
    if (r->hasBudget)
        Method(xml, "vantrel_uncertainty", "Uncertainty", nullptr,
               "U is the half-width of the interval of 95 % coverage probability of the error, found from the "
               "distribution of its budget's terms: the samples' spread and the standards' certificates as normal, the "
               "standards' specifications, the digits read and the device's count as rectangular. Its coverage factor "
               "k = U / u_c, between about 1.65 and 1.96, is stated beside each U; each point's budget is in the "
               "record.",
               nullptr);
    else
        Method(xml, "vantrel_uncertainty", "Uncertainty", nullptr,
               "U is stated with a coverage factor k = 2 (about 95 %); its budget was not recorded (a record of format "
               "1).",
               nullptr);
    // When both readings were typed there is nothing to add, and this method is left out.
    if (r->meter.hasInstrument || r->thermometer.hasInstrument) {
        char origin[512];
        ReadingsOrigin(r, origin, sizeof origin);
        Method(xml, "vantrel_readings", "Readings", nullptr, origin, nullptr);
    }
    XmlClose(xml, "dcc:usedMethods");
}

void EquipmentQuantity(XmlWriter *xml, const char *name, double value, int32_t shift, const char *unit) {
    XmlOpen(xml, "dcc:measuringEquipmentQuantity", "");
    DccText(xml, "dcc:name", "%s", name);
    DsiReal(xml, value, shift, unit);
    XmlClose(xml, "dcc:measuringEquipmentQuantity");
}

// Describes one standard twice over, as a sentence for a reader and as separate elements for a
// program. named and hasInstrument are independent: a standard can have a certificate, an
// instrument read over SCPI, both or neither, and each part is written only for what is there.
void Standard(XmlWriter *xml, const VerificationRecord *r, const RecordStandard *s, bool thermometer) {
    static char description[4 * FREE_TEXT_SIZE + STANDARD_RANGE_LIMIT * 200 + 512];
    char accuracy[STANDARD_RANGE_LIMIT * 200] = "not recorded (a record of format 1)";
    if (r->hasBudget)
        FormatStandardAccuracy(s, thermometer, "\u00b1", "\u00b0C", accuracy, sizeof accuracy);
    // n carries the end of the text so far, so each further part begins on the terminator of the
    // one before and replaces it.
    int n = s->named ? snprintf(description, sizeof description, "%s, certificate %s, due %s%s.", s->identification,
                                s->certificate, s->due, s->overdue ? " (overdue; use allowed)" : "")
                     : snprintf(description, sizeof description, "%s; no certificate: not traceable.", s->identification);
    n += snprintf(description + n, sizeof description - (size_t)n, " Accuracy: %s.", accuracy);
    const RecordInstrument *instrument = &s->instrument;
    // Without a firmware both its label and its text print as nothing, and the sentence closes
    // right after the serial number.
    if (s->hasInstrument)
        snprintf(description + n, sizeof description - (size_t)n, " Read over SCPI: %s %s, serial %s%s%s.",
                 instrument->maker, instrument->model, instrument->serial,
                 instrument->firmware[0] != '\0' ? ", firmware " : "", instrument->firmware);
    DccOpen(xml, "dcc:measuringEquipment", thermometer ? "vantrel_thermometer" : "vantrel_referenceMeter");
    DccText(xml, "dcc:name", "%s", thermometer ? "Thermometer" : "Reference meter");
    DccRich(xml, "dcc:description", nullptr, "%s", description);
    if (s->hasInstrument) {
        XmlOpen(xml, "dcc:manufacturer", "");
        DccText(xml, "dcc:name", "%s", instrument->maker);
        XmlClose(xml, "dcc:manufacturer");
        XmlElement(xml, "dcc:model", instrument->model);
    }
    // A stated default names no instrument of the laboratory's, but one read
    // over SCPI is the instrument whose serial its *IDN? gave.
    if (s->named || s->hasInstrument) {
        XmlOpen(xml, "dcc:identifications", "");
        // A standard that is named and was read over SCPI gets three identifications: the
        // laboratory's own, the serial number and the certificate.
        if (s->named)
            DccIdentification(xml, "calibrationLaboratory", s->identification, "Identification");
        if (s->hasInstrument)
            DccIdentification(xml, "manufacturer", instrument->serial, "Serial number");
        if (s->named) {
            char certificate[FREE_TEXT_SIZE + 64];
            // An identification has room for an issuer, a value and a name, so the due date goes
            // into the name and the certificate's number stays alone as the value.
            snprintf(certificate, sizeof certificate, "Calibration certificate, due %s", s->due);
            DccIdentification(xml, "other", s->certificate, certificate);
        }
        XmlClose(xml, "dcc:identifications");
    }
    if (s->hasInstrument) {
        XmlOpen(xml, "dcc:measuringEquipmentQuantities", "");
        // A range, resolution or settling time of 0 is taken as not known and is left out rather
        // than stated as 0. The number of readings is written in each case.
        if (instrument->range > 0.0)
            EquipmentQuantity(xml, "DC volts range", instrument->range, 0, DSI_VOLT);
        if (instrument->resolution > 0.0)
            EquipmentQuantity(xml, "Resolution", instrument->resolution, 0, thermometer ? DSI_DEGREE_CELSIUS : DSI_VOLT);
        EquipmentQuantity(xml, "Readings averaged for each reference", instrument->readings, 0, DSI_ONE);
        if (instrument->settle > 0.0)
            EquipmentQuantity(xml, "Settling time after the voltage was set", instrument->settle, 0, DSI_SECOND);
        XmlClose(xml, "dcc:measuringEquipmentQuantities");
    }
    XmlClose(xml, "dcc:measuringEquipment");
}

void Equipment(XmlWriter *xml, const VerificationRecord *r) {
    // A record of format 1 without standards names none.
    if (!r->traceable && !r->hasBudget)
        return;
    XmlOpen(xml, "dcc:measuringEquipments", "");
    Standard(xml, r, &r->meter, false);
    Standard(xml, r, &r->thermometer, true);
    XmlClose(xml, "dcc:measuringEquipments");
}

// Leaves dcc:influenceCondition and dcc:data open for the values that follow; each call needs its
// EndCondition, or the elements after it would end up inside this condition.
void Condition(XmlWriter *xml, const char *refType, const char *name, const char *status) {
    DccOpen(xml, "dcc:influenceCondition", refType);
    DccText(xml, "dcc:name", "%s", name);
    XmlWords(xml, "dcc:status", status);
    XmlOpen(xml, "dcc:data", "");
}

// Closes what Condition opened, the inner element first.
void EndCondition(XmlWriter *xml) {
    XmlClose(xml, "dcc:data");
    XmlClose(xml, "dcc:influenceCondition");
}

// One value of the conditions, or why it is not there.
void ConditionValue(XmlWriter *xml, const char *name, bool recorded, bool stated, double value, const char *unit) {
    // recorded is about the record's format, stated about this one value. A humidity left out of a
    // record that has conditions reads "not stated"; with no conditions at all it reads "not
    // recorded", whatever stated says. The value itself is not used in either case.
    if (!recorded || !stated) {
        DccNoQuantity(xml, "vantrel_notStated", name, recorded ? "not stated" : "not recorded (a record of format 1)");
        return;
    }
    XmlOpen(xml, "dcc:quantity", "");
    DccText(xml, "dcc:name", "%s", name);
    DsiReal(xml, value, 0, unit);
    XmlClose(xml, "dcc:quantity");
}

void Conditions(XmlWriter *xml, const VerificationRecord *r, int kind) {
    // Each condition carries this status, which tells the room of the as-found run from that of
    // the as-left run.
    const char *status = kind == 0 ? "beforeAdjustment" : "afterAdjustment";
    const RecordConditions *k = &r->conditions;
    XmlOpen(xml, "dcc:influenceConditions", "");
    Condition(xml, "vantrel_thermometerReading", "Temperature, the thermometer's reading", status);
    // The thermometer's reading has no flag of its own: where the conditions were recorded, it
    // counts as stated.
    ConditionValue(xml, "Thermometer", r->hasConditions, true, k->temperature, DSI_DEGREE_CELSIUS);
    EndCondition(xml);
    Condition(xml, "vantrel_ambientTemperature", "Ambient temperature", status);
    ConditionValue(xml, "Ambient temperature", r->hasConditions, k->hasAmbientTemperature, k->ambientTemperature,
                   DSI_DEGREE_CELSIUS);
    EndCondition(xml);
    Condition(xml, "vantrel_relativeHumidity", "Relative humidity", status);
    ConditionValue(xml, "Relative humidity", r->hasConditions, k->hasHumidity, k->relativeHumidity, DSI_PERCENT);
    EndCondition(xml);
    // A reading of the device through its constants, not of the room.
    Condition(xml, "vantrel_deviceTemperature", "Device temperature, its own sensor through its constants", status);
    // These two do not depend on hasConditions and are written for a record of any format, start
    // and end as two values of one condition.
    ConditionValue(xml, "At the start", true, true, k->deviceTemperatureStart, DSI_DEGREE_CELSIUS);
    ConditionValue(xml, "At the end", true, true, k->deviceTemperatureEnd, DSI_DEGREE_CELSIUS);
    EndCondition(xml);
    XmlClose(xml, "dcc:influenceConditions");
}

void RecordMetaData(XmlWriter *xml, const VerificationRecord *r) {
    XmlOpen(xml, "dcc:measurementMetaData", "");
    DccStatementFacts verdict = DccFacts("vantrel_verdict");
    verdict.declarationName = "Verdict";
    // The verdict is given both as the DCC's word, for programs, and by name in the declaration,
    // for readers.
    verdict.conformity = DccConformity(r->verdict);
    DccStatement(xml, "dcc:metaData", &verdict, "The verification's verdict, its worst quantity's: %s.",
                 VerdictName(r->verdict));
    DccStatementFacts rule = DccFacts("vantrel_decisionRule");
    rule.declarationName = "Decision rule";
    rule.norm = "ILAC-G8:09/2019";
    DccStatement(xml, "dcc:metaData", &rule, "%s", r->ruleStatement);
    // Each exclusion becomes a statement of its own. When there are none this is said outright, so
    // that a reader need not wonder whether one was left out.
    for (int32_t i = 0; i < r->exclusionCount; i++)
        DccNote(xml, "dcc:metaData", "vantrel_exclusion", "Exclusion: not verified", "%s", r->exclusions[i]);
    if (r->exclusionCount == 0)
        DccNote(xml, "dcc:metaData", "vantrel_noExclusion", "Exclusions",
                "None: the method verified everything it names.");
    XmlClose(xml, "dcc:measurementMetaData");
}

// The calls follow the order in which the schema expects the parts of a measurement result, so
// they cannot be rearranged freely. kind must match the record: it decides the refType, the status
// of the conditions and whether an adjustment is named among the software.
void Result(XmlWriter *xml, const VerificationRecord *r, int kind, const LabFile *lab) {
    DccOpen(xml, "dcc:measurementResult", kind == 0 ? "vantrel_asFound" : "vantrel_asLeft");
    DccText(xml, "dcc:name", "%s", KIND_LABELS[kind]);
    DccRich(xml, "dcc:description", nullptr,
            "The errors %s the adjustment (%s), verified from %s to %s by %s; a record of format %d, whose table of "
            "constants has the checksum %s.",
            kind == 0 ? "before" : "after", KIND_PHRASES[kind], r->date, r->finished,
            r->hasTechnician ? r->technician : "a technician not named in the record", (int)r->formatVersion,
            r->tableCrc32);
    Methods(xml, r, lab);
    UsedSoftware(xml, r, kind);
    Equipment(xml, r);
    Conditions(xml, r, kind);
    XmlOpen(xml, "dcc:results", "");
    // One dcc:result for each quantity, in the record's order; the record is passed along for its
    // rule and its traceability.
    for (int32_t i = 0; i < r->quantityCount; i++)
        Quantity(xml, &r->quantities[i], r);
    XmlClose(xml, "dcc:results");
    RecordMetaData(xml, r);
    XmlClose(xml, "dcc:measurementResult");
}

}  // namespace

void DccMeasurementResults(XmlWriter *xml, const Certificate *c) {
    XmlOpen(xml, "dcc:measurementResults", "");
    // The as-found record is optional. The as-left record is not: it is read without a check, so
    // the certificate must have one.
    if (c->asFound != nullptr)
        Result(xml, c->asFound, 0, c->lab);
    Result(xml, c->asLeft, 1, c->lab);
    XmlClose(xml, "dcc:measurementResults");
}
