#include "vantrel-device/record/record_read_points.h"

#include <math.h>
#include <initializer_list>
#include <stdio.h>
#include <string.h>

#include "calibration/cal_option.h"
#include "vantrel-device/basics/edition_name.h"
#include "vantrel-device/basics/problem.h"
#include "vantrel-device/record/figure_bounds.h"
#include "vantrel-device/record/record_fields.h"
#include "vantrel-device/record/budget.h"
#include "vantrel-device/record/record_read_instrument.h"
#include "vantrel-device/record/record_text.h"
#include "vantrel-device/record/standard_terms.h"

// The quantities of a record and their points, each checked against what
// the record's own figures give: a point's error, limit, TUR and verdict,
// and in format 2 its rule, half code and budget, from which U follows.

namespace {

// Does the rule give verdict at this point? At a boundary, within rounding,
// either neighbour is right.
bool VerdictFits(DecisionRule rule, const RecordPoint *point) {
    double slack = 1e-9 * (point->limit + point->uncertainty);
    double magnitude = fabs(point->error);
    for (double nudge : {0.0, -slack, slack}) {
        double shifted = magnitude + nudge;
        if (DecidePoint(rule, shifted < 0 ? 0 : shifted, point->halfCode, point->limit, point->uncertainty) ==
            point->verdict)
            return true;
    }
    return false;
}

int ReadReferenceTerms(RecordChecker *checker, const Json &object, ReferenceTerms *terms) {
    size_t at = Enter(checker, "reference");
    const Json &field = Field(object, "reference");
    const char *const keys[] = {"source", "range", "reading_part", "range_part", "kind", "coverage_factor",
                                "input_uncertainty"};
    int32_t source = 0;
    if (CheckObject(checker, field, keys, 7) != 0 ||
        ReadChoice(checker, field, "source", REFERENCE_SOURCE_NAMES, REFERENCE_SOURCE_COUNT, &source) != 0)
        return -1;
    terms->source = (ReferenceSource)source;
    bool standard = terms->source == REFERENCE_METER || terms->source == REFERENCE_THERMOMETER;
    bool present[5] = {};
    if (ReadOptionalNumber(checker, field, "range", BOUND_ABOVE_ZERO, &present[0], &terms->range) != 0 ||
        ReadOptionalNumber(checker, field, "reading_part", BOUND_AT_LEAST_ZERO, &present[1], &terms->readingPart) != 0 ||
        ReadOptionalNumber(checker, field, "range_part", BOUND_AT_LEAST_ZERO, &present[2], &terms->rangePart) != 0 ||
        ReadOptionalNumber(checker, field, "coverage_factor", BOUND_ABOVE_ZERO, &present[3], &terms->coverageFactor) != 0 ||
        ReadOptionalNumber(checker, field, "input_uncertainty", BOUND_ABOVE_ZERO, &present[4], &terms->inputUncertainty) !=
            0)
        return -1;
    terms->kind = ACCURACY_SPECIFICATION;
    if (standard) {
        int32_t kind = 0;
        if (ReadChoice(checker, field, "kind", ACCURACY_KIND_NAMES, ACCURACY_KIND_COUNT, &kind) != 0)
            return -1;
        terms->kind = (AccuracyKind)kind;
    } else if (!Field(field, "kind").is_null()) {
        return Refuse(checker, "%s", "only a standard has a kind");
    }
    bool input = terms->source == REFERENCE_INPUT;
    bool factor = (standard && terms->kind == ACCURACY_EXPANDED) || input;
    if (present[1] != standard || present[2] != standard || present[3] != factor || present[4] != input ||
        (present[0] && !standard))
        return Refuse(checker, "%s", "holds figures its source has not, or lacks one it has");
    Leave(checker, at);
    return 0;
}

int ReadComponents(RecordChecker *checker, const Json &object, PointBudget *budget) {
    size_t at = Enter(checker, "components");
    const Json &field = Field(object, "components");
    if (!field.is_array() || field.size() > BUDGET_COMPONENT_LIMIT)
        return Refuse(checker, "not a list of at most %d components", (int)BUDGET_COMPONENT_LIMIT);
    budget->componentCount = (int32_t)field.size();
    for (size_t i = 0; i < field.size(); i++) {
        size_t itemAt = EnterItem(checker, i);
        BudgetComponent *component = &budget->components[i];
        const char *const keys[] = {"source", "distribution", "standard_uncertainty"};
        int32_t distribution = 0;
        char source[FREE_TEXT_SIZE];
        if (CheckObject(checker, field[i], keys, 3) != 0 || ReadText(checker, field[i], "source", source) != 0 ||
            ReadChoice(checker, field[i], "distribution", DISTRIBUTION_NAMES, DISTRIBUTION_COUNT, &distribution) != 0 ||
            ReadBoundedNumber(checker, field[i], "standard_uncertainty", BOUND_ABOVE_ZERO, &component->standardUncertainty) !=
                0)
            return -1;
        size_t length = strlen(source);
        if (length >= sizeof component->source)
            return Refuse(checker, "%s", "source: no component has such a name");
        memcpy(component->source, source, length + 1);
        component->distribution = (Distribution)distribution;
        Leave(checker, itemAt);
    }
    Leave(checker, at);
    return 0;
}

// The budget's inputs, and what follows from them checked against what the
// record says followed: the standard's terms from its accuracy, every
// component, u_c, k and U.
int ReadBudget(RecordChecker *checker, const Json &object, const VerificationRecord *record, RecordPoint *point) {
    size_t at = Enter(checker, "budget");
    const Json &field = Field(object, "budget");
    PointBudget *budget = &point->budget;
    const char *const keys[] = {"samples", "spread", "count", "typed", "reference", "components", "combined"};
    const char *const keysThree[] = {"samples", "spread", "count", "typed", "reference_readings", "reference",
                                     "components", "combined"};
    bool three = record->formatVersion == RECORD_INSTRUMENT_FORMAT_VERSION;
    int64_t samples = 0;
    if ((three ? CheckObject(checker, field, keysThree, 8) : CheckObject(checker, field, keys, 7)) != 0 ||
        ReadInteger(checker, field, "samples", 0, 1000000, &samples) != 0 ||
        ReadBoundedNumber(checker, field, "spread", BOUND_AT_LEAST_ZERO, &budget->spread) != 0 ||
        ReadBoundedNumber(checker, field, "count", BOUND_AT_LEAST_ZERO, &budget->count) != 0 ||
        ReadBoundedNumber(checker, field, "typed", BOUND_AT_LEAST_ZERO, &budget->typed) != 0 ||
        ReadReferenceTerms(checker, field, &budget->reference) != 0 ||
        (three && ReadReferenceReadings(checker, field, record, budget) != 0) ||
        ReadComponents(checker, field, budget) != 0 ||
        ReadBoundedNumber(checker, field, "combined", BOUND_AT_LEAST_ZERO, &budget->combined) != 0)
        return -1;
    budget->samples = (int32_t)samples;
    const ReferenceTerms *terms = &budget->reference;
    if (terms->source == REFERENCE_METER || terms->source == REFERENCE_THERMOMETER) {
        const RecordStandard *standard = terms->source == REFERENCE_METER ? &record->meter : &record->thermometer;
        ReferenceTerms expected;
        if (StandardTermsAt(standard, terms->source, point->reference, &expected) != 0)
            return Refuse(checker, "no range of the %s holds its reading %.17g", REFERENCE_SOURCE_NAMES[terms->source],
                          point->reference);
        if (!Near(expected.range, terms->range) || !Near(expected.readingPart, terms->readingPart) ||
            !Near(expected.rangePart, terms->rangePart) || expected.kind != terms->kind ||
            !Near(expected.coverageFactor, terms->coverageFactor))
            return Refuse(checker, "reference: the %s's terms are not what its accuracy gives at %.17g",
                          REFERENCE_SOURCE_NAMES[terms->source], point->reference);
    }
    static PointBudget recomputed;
    recomputed = *budget;
    EvaluateBudget(&recomputed);
    bool same = recomputed.componentCount == budget->componentCount;
    for (int32_t i = 0; same && i < budget->componentCount; i++) {
        const BudgetComponent *a = &recomputed.components[i];
        const BudgetComponent *b = &budget->components[i];
        same = strcmp(a->source, b->source) == 0 && a->distribution == b->distribution &&
               Near(a->standardUncertainty, b->standardUncertainty);
    }
    if (!same)
        return Refuse(checker, "%s", "components: not what the budget's inputs give");
    if (!Near(recomputed.combined, budget->combined))
        return Refuse(checker, "combined %.17g is not the components' root sum of squares, %.17g", budget->combined,
                      recomputed.combined);
    Leave(checker, at);
    budget->coverageFactor = recomputed.coverageFactor;
    // U is the 95 % half-width rounded up; another program's distribution
    // functions may put it a hair away, never a rounding step.
    double width = recomputed.coverageFactor * recomputed.combined;
    double low = RoundUpToTwoDigits(width * (1.0 - 1e-6));
    double high = RoundUpToTwoDigits(width * (1.0 + 1e-6));
    if (!(point->uncertainty >= low * (1.0 - 1e-12) && point->uncertainty <= high * (1.0 + 1e-12)))
        return Refuse(checker, "uncertainty %.17g is not the U its budget gives, %.17g", point->uncertainty,
                      RoundUpToTwoDigits(width));
    return 0;
}

// Where a quantity's references come from: the meter for an input range
// (none at its zero reference) and DAC0, the 0 V to +5 V range for DAC1, the
// thermometer for the sensor.
bool SourceFits(const RecordQuantity *quantity, const RecordPoint *point) {
    ReferenceSource source = point->budget.reference.source;
    if (quantity->option == CAL_OPTION_TEMPERATURE)
        return source == REFERENCE_THERMOMETER;
    if (quantity->option == CAL_OPTION_DAC1)
        return source == REFERENCE_INPUT;
    if (quantity->option == CAL_OPTION_DAC0)
        return source == REFERENCE_METER;
    return source == REFERENCE_METER || (source == REFERENCE_NONE && point->nominal == 0.0 && point->reference == 0.0);
}

// A figure inside its window, else refused by its key.
int CheckInWindow(RecordChecker *checker, const RecordQuantity *quantity, const char *key, double value,
                  FigureWindow window) {
    size_t at = Enter(checker, key);
    if (!InWindow(window, value))
        return Refuse(checker, "%.17g is outside %g to %g %s, beyond any figure a verification of %s gives", value,
                      window.low, window.high, UnitName(quantity->celsius), quantity->name);
    Leave(checker, at);
    return 0;
}

// The test value, the reference and the device's reading, each where a
// verification of the quantity can put it.
int CheckPointFigures(RecordChecker *checker, const RecordQuantity *quantity, const RecordPoint *point) {
    FigureWindow stimulus = StimulusWindow(quantity->option);
    return CheckInWindow(checker, quantity, "nominal", point->nominal, stimulus) != 0 ||
                   CheckInWindow(checker, quantity, "reference", point->reference, stimulus) != 0 ||
                   CheckInWindow(checker, quantity, "device", point->device, ReadingWindow(quantity->option)) != 0
               ? -1
               : 0;
}

// U neither finer than any measurement of the Vantrel nor wider than the
// quantity's figures reach; limit is already the accuracy table's.
int CheckUncertainty(RecordChecker *checker, const RecordQuantity *quantity, const RecordPoint *point) {
    size_t at = Enter(checker, "uncertainty");
    FigureWindow window = ReadingWindow(quantity->option);
    if (!(point->uncertainty >= point->limit / TUR_AT_MOST))
        return Refuse(checker, "%.17g is below a millionth of its limit %.17g: no measurement of the Vantrel is that "
                               "fine", point->uncertainty, point->limit);
    if (!(point->uncertainty <= window.high - window.low))
        return Refuse(checker, "%.17g is wider than every figure of %s, %g to %g %s", point->uncertainty,
                      quantity->name, window.low, window.high, UnitName(quantity->celsius));
    Leave(checker, at);
    return 0;
}

int ReadPoint(RecordChecker *checker, const Json &field, const VerificationRecord *record, const RecordQuantity *quantity,
              RecordPoint *point) {
    bool two = record->formatVersion >= 2;
    const char *const keysOne[] = {"nominal", "reference", "device", "error", "limit",
                                   "uncertainty", "tur", "decidable", "verdict"};
    const char *const keysTwo[] = {"nominal", "reference", "device", "error", "limit", "uncertainty", "coverage_factor",
                                   "tur", "decidable", "rule", "half_code", "verdict", "budget"};
    if ((two ? CheckObject(checker, field, keysTwo, 13) : CheckObject(checker, field, keysOne, 9)) != 0 ||
        ReadNumber(checker, field, "nominal", &point->nominal) != 0 ||
        ReadNumber(checker, field, "reference", &point->reference) != 0 ||
        ReadNumber(checker, field, "device", &point->device) != 0 ||
        ReadNumber(checker, field, "error", &point->error) != 0 ||
        ReadBoundedNumber(checker, field, "limit", BOUND_ABOVE_ZERO, &point->limit) != 0 ||
        ReadBoundedNumber(checker, field, "uncertainty", BOUND_ABOVE_ZERO, &point->uncertainty) != 0 ||
        ReadBoundedNumber(checker, field, "tur", BOUND_ABOVE_ZERO, &point->tur) != 0 ||
        ReadBool(checker, field, "decidable", &point->decidable) != 0 || ReadVerdict(checker, field, &point->verdict) ||
        CheckPointFigures(checker, quantity, point) != 0)
        return -1;
    point->rule = record->rule;
    point->halfCode = 0.0;
    point->statedCoverageFactor = 2.0;  // format 1 states U with k = 2
    if (two) {
        int32_t rule = 0;
        double coverage = 0.0;
        if (ReadBoundedNumber(checker, field, "coverage_factor", BOUND_ABOVE_ZERO, &coverage) != 0 ||
            ReadChoice(checker, field, "rule", DECISION_RULE_NAMES, DECISION_RULE_COUNT, &rule) != 0 ||
            ReadBoundedNumber(checker, field, "half_code", BOUND_AT_LEAST_ZERO, &point->halfCode) != 0 ||
            CheckInWindow(checker, quantity, "half_code", point->halfCode, ReadingWindow(quantity->option)) != 0)
            return -1;
        point->rule = (DecisionRule)rule;
        if (!Near(point->halfCode, OutputHalfCode(&record->table, quantity->option)))
            return Refuse(checker, "half_code %.17g is not half a code of %s through its constants, %.17g",
                          point->halfCode, quantity->name, OutputHalfCode(&record->table, quantity->option));
        // Simple acceptance only where the TUR allows it; at the threshold, within rounding, either.
        if (point->rule != PointRule(record->rule, point->tur) &&
            point->rule != PointRule(record->rule, point->tur * (1 + 1e-9)) &&
            point->rule != PointRule(record->rule, point->tur * (1 - 1e-9)))
            return Refuse(checker, "rule '%s' at a tur of %.17g is not what the %s rule gives",
                          DecisionRuleName(point->rule), point->tur, DecisionRuleName(record->rule));
        if (ReadBudget(checker, field, record, point) != 0)
            return -1;
        if (fabs(coverage - point->budget.coverageFactor) > 1e-6 * point->budget.coverageFactor)
            return Refuse(checker, "coverage_factor %.17g is not U's over u_c, %.17g", coverage,
                          point->budget.coverageFactor);
        point->statedCoverageFactor = coverage;
        if (!SourceFits(quantity, point))
            return Refuse(checker, "its reference comes from the %s, which %s is not referred to",
                          REFERENCE_SOURCE_NAMES[point->budget.reference.source], quantity->name);
    }
    // What a hand edit of one figure leaves behind.
    if (!Near(point->error, point->device - point->reference))
        return Refuse(checker, "error %.17g is not device - reference", point->error);
    if (!Near(point->limit, QuantityLimit(quantity, point->device)))
        return Refuse(checker, "limit %.17g is not the quantity's limit at %.17g", point->limit, point->device);
    if (CheckUncertainty(checker, quantity, point) != 0)
        return -1;
    if (!Near(point->tur, point->limit / point->uncertainty))
        return Refuse(checker, "tur %.17g is not limit / uncertainty", point->tur);
    if (point->decidable != (point->tur >= 1))
        return Refuse(checker, "decidable is %s with a tur of %.17g", point->decidable ? "true" : "false", point->tur);
    if (!VerdictFits(point->rule, point))
        return Refuse(checker, "the verdict '%s' is not what the decision rule gives", VERDICT_NAMES[point->verdict]);
    return 0;
}

int ReadTested(RecordChecker *checker, const Json &object, RecordQuantity *quantity) {
    size_t at = Enter(checker, "tested");
    const Json &field = Field(object, "tested");
    const char *const keys[] = {"low", "high"};
    if (CheckObject(checker, field, keys, 2) != 0 || ReadNumber(checker, field, "low", &quantity->testedLow) != 0 ||
        ReadNumber(checker, field, "high", &quantity->testedHigh) != 0)
        return -1;
    if (quantity->testedLow > quantity->testedHigh)
        return Refuse(checker, "low %.17g lies above high %.17g", quantity->testedLow, quantity->testedHigh);
    Leave(checker, at);
    return 0;
}

// The tested span is its points' test values, lowest to highest.
int CheckTested(RecordChecker *checker, const RecordQuantity *quantity) {
    double low = quantity->points[0].nominal;
    double high = low;
    for (int32_t i = 1; i < quantity->pointCount; i++) {
        low = fmin(low, quantity->points[i].nominal);
        high = fmax(high, quantity->points[i].nominal);
    }
    size_t at = Enter(checker, "tested");
    if (quantity->testedLow != low || quantity->testedHigh != high)
        return Refuse(checker, "%.17g to %.17g is not the span of its points' test values, %.17g to %.17g",
                      quantity->testedLow, quantity->testedHigh, low, high);
    Leave(checker, at);
    return 0;
}

// One field of a quantity against what the option and accuracy tables say.
int RefuseField(RecordChecker *checker, const char *key, const char *reason) {
    Enter(checker, key);
    return Refuse(checker, "%s", reason);
}

// What the option table and the accuracy table say of the option on the
// record's edition: it is there, its name, its unit, its limit.
int CheckQuantityIdentity(RecordChecker *checker, const VerificationRecord *record, const RecordQuantity *quantity) {
    char reason[240];
    int32_t option = quantity->option;
    const char *name = CalOptionName(option);
    const AccuracyEntry *accuracy = EditionAccuracy(option, record->editionFlag);
    if (accuracy == nullptr) {
        snprintf(reason, sizeof reason, "%d (%s) is not on a %s (edition flag %.17g): only a Vantrel Apex has it",
                 (int)option, name, EditionName(record->editionFlag), record->editionFlag);
        return RefuseField(checker, "option", reason);
    }
    if (strcmp(quantity->name, name) != 0) {
        char shown[61];
        ShowValue(quantity->name, strlen(quantity->name), sizeof shown - 1, shown);
        snprintf(reason, sizeof reason, "'%s' is not the name of option %d, '%s'", shown, (int)option, name);
        return RefuseField(checker, "name", reason);
    }
    bool celsius = option == CAL_OPTION_TEMPERATURE;
    if (quantity->celsius != celsius) {
        snprintf(reason, sizeof reason, "'%s' is not the unit of %s, '%s'", UnitName(quantity->celsius), name,
                 UnitName(celsius));
        return RefuseField(checker, "unit", reason);
    }
    const char *const keys[] = {"limit_fraction", "limit_fixed"};
    const double recorded[] = {quantity->limitFraction, quantity->limitFixed};
    const double table[] = {accuracy->fraction, accuracy->fixed};
    for (int i = 0; i < 2; i++) {
        if (Near(recorded[i], table[i]))
            continue;
        snprintf(reason, sizeof reason, "%.17g is not the accuracy table's %s of %s on a %s, %.17g", recorded[i],
                 i == 0 ? "fraction" : "fixed part", name, EditionName(record->editionFlag), table[i]);
        return RefuseField(checker, keys[i], reason);
    }
    return 0;
}

int ReadQuantity(RecordChecker *checker, const Json &field, const VerificationRecord *record, RecordQuantity *quantity) {
    bool two = record->formatVersion >= 2;
    const char *const keysOne[] = {"option", "name", "unit", "limit_fraction", "limit_fixed",
                                   "traceability", "verdict", "points"};
    const char *const keysTwo[] = {"option", "name", "unit", "limit_fraction", "limit_fixed", "limit_source",
                                   "traceability", "tested", "verdict", "points"};
    const char *const units[] = {"V", "degrees C"};
    int64_t option = 0;
    int32_t unit = 0;
    if ((two ? CheckObject(checker, field, keysTwo, 10) : CheckObject(checker, field, keysOne, 8)) != 0 ||
        ReadInteger(checker, field, "option", 1, 10, &option) != 0 ||
        ReadText(checker, field, "name", quantity->name) != 0 ||
        ReadChoice(checker, field, "unit", units, 2, &unit) != 0 ||
        ReadBoundedNumber(checker, field, "limit_fraction", BOUND_AT_LEAST_ZERO, &quantity->limitFraction) != 0 ||
        ReadBoundedNumber(checker, field, "limit_fixed", BOUND_AT_LEAST_ZERO, &quantity->limitFixed) != 0 ||
        ReadText(checker, field, "traceability", quantity->traceability) != 0 ||
        ReadVerdict(checker, field, &quantity->verdict) != 0)
        return -1;
    if (two && (ReadText(checker, field, "limit_source", quantity->limitSource) != 0 ||
                ReadTested(checker, field, quantity) != 0))
        return -1;
    quantity->option = (int32_t)option;
    quantity->celsius = unit == 1;
    if (CheckQuantityIdentity(checker, record, quantity) != 0)
        return -1;
    size_t at = Enter(checker, "points");
    const Json &points = Field(field, "points");
    if (!points.is_array() || points.empty())
        return Refuse(checker, "not a list of one point or more");
    if (points.size() > RECORD_POINT_LIMIT)
        return Refuse(checker, "more than %d points, more than verify measures", (int)RECORD_POINT_LIMIT);
    quantity->pointCount = (int32_t)points.size();
    Verdict worst = VERDICT_PASS;
    for (size_t i = 0; i < points.size(); i++) {
        size_t itemAt = EnterItem(checker, i);
        if (ReadPoint(checker, points[i], record, quantity, &quantity->points[i]) != 0)
            return -1;
        worst = WorseVerdict(worst, quantity->points[i].verdict);
        Leave(checker, itemAt);
    }
    Leave(checker, at);
    if (two && CheckTested(checker, quantity) != 0)
        return -1;
    if (quantity->verdict != worst)
        return Refuse(checker, "verdict '%s' is not its worst point's, '%s'", VERDICT_NAMES[quantity->verdict],
                      VERDICT_NAMES[worst]);
    return 0;
}

}  // namespace

int ReadQuantities(RecordChecker *checker, const Json &object, VerificationRecord *record) {
    size_t at = Enter(checker, "quantities");
    const Json &field = Field(object, "quantities");
    if (!field.is_array() || field.empty())
        return Refuse(checker, "not a list of one quantity or more");
    if (field.size() > RECORD_QUANTITY_LIMIT)
        return Refuse(checker, "more than %d quantities", (int)RECORD_QUANTITY_LIMIT);
    record->quantityCount = (int32_t)field.size();
    for (size_t i = 0; i < field.size(); i++) {
        size_t itemAt = EnterItem(checker, i);
        RecordQuantity *quantity = &record->quantities[i];
        if (ReadQuantity(checker, field[i], record, quantity) != 0)
            return -1;
        for (size_t j = 0; j < i; j++) {
            if (record->quantities[j].option == quantity->option)
                return Refuse(checker, "option %d is there twice", (int)quantity->option);
        }
        Leave(checker, itemAt);
    }
    Leave(checker, at);
    return 0;
}
