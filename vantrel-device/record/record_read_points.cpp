/*
 * Reads the quantities list of a parsed record into a VerificationRecord and recomputes each
 * derived figure from the figures it rests on, so that an edited or inconsistent value is refused.
 * Control runs downward: ReadQuantities takes one quantity at a time, ReadQuantity settles its
 * identity and then its points, and ReadPoint goes through the budget before error, limit, U, TUR
 * and verdict. The record's format, decision rule, edition flag, output constants and standards
 * must already be filled, as the checks here take them as given. The checker carries a path of
 * keys: Enter and EnterItem extend it, Leave takes it back, and a refusal returns without Leave,
 * so the message is given with the path still at the wrong field. The first refusal ends the read
 * with -1 and leaves the record partly filled.
 */
#include "vantrel-device/record/record_read_points.h"

#include <math.h>
#include <initializer_list>
#include <stdio.h>
#include <string.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/basics/problem.h"
#include "vantrel-device/record/budget.h"
#include "vantrel-device/record/figure_bounds.h"
#include "vantrel-device/record/record_description.h"
#include "vantrel-device/record/record_fields.h"
#include "vantrel-device/record/record_read_instrument.h"
#include "vantrel-device/record/record_text.h"
#include "vantrel-device/record/standard_terms.h"
#include "vantrel-device/record/test_values.h"

// The quantities of a record and their points, each checked against what
// the record's own figures give: a point's error, limit, TUR and verdict,
// and in format 2 its rule, half code and budget, from which U follows.

namespace {

// Does the rule give verdict at this point? At a boundary, within rounding,
// either neighbour is right.
bool VerdictFits(DecisionRule rule, const RecordPoint *point) {
    // The slack scales with limit and uncertainty, the two figures the error is weighed against,
    // so it works alike for small and large quantities. With a limit of 0.01 and a U of 0.002 it
    // is 1.2e-11.
    double slack = 1e-9 * (point->limit + point->uncertainty);
    double magnitude = fabs(point->error);
    // The unshifted error is tried first; the shifted ones matter only when the error lies within
    // the slack of a boundary, where they give the verdicts of both sides.
    for (double nudge : {0.0, -slack, slack}) {
        double shifted = magnitude + nudge;
        // An error near zero less the slack would turn negative, and a magnitude can't be, hence
        // the clamp to 0.
        if (DecidePoint(rule, shifted < 0 ? 0 : shifted, point->halfCode, point->limit, point->uncertainty) ==
            point->verdict)
            return true;
    }
    return false;
}

// Reads the budget's reference object in two steps: first the plain fields, which give the source,
// then the optional numbers, whose presence must match that source exactly. A standard (meter or
// thermometer) needs both accuracy parts and a kind, an input range needs a coverage factor and an
// input uncertainty, and no other source may hold any of them.
int ReadReferenceTerms(RecordChecker *checker, const Json &object, int32_t format, ReferenceTerms *terms) {
    const RecordField *key = &BUDGET_FIELDS[KEY_BUDGET_REFERENCE];
    size_t at = Enter(checker, key->key);
    const Json &field = Field(object, key);
    const RecordField *fields = REFERENCE_FIELDS;
    if (CheckObject(checker, field, &REFERENCE_OBJECT, format) != 0 ||
        ReadKeptFields(checker, field, &REFERENCE_OBJECT, format, terms) != 0)
        return -1;
    bool standard = terms->source == REFERENCE_METER || terms->source == REFERENCE_THERMOMETER;
    // Slots in order: range, reading part, range part, coverage factor, input uncertainty. The
    // test further down uses these numbers, so a new optional field needs a slot here and a
    // condition there.
    bool present[5] = {};
    if (ReadOptionalNumber(checker, field, &fields[KEY_REFERENCE_RANGE], &present[0], &terms->range) != 0 ||
        ReadOptionalNumber(checker, field, &fields[KEY_REFERENCE_READING_PART], &present[1], &terms->readingPart) != 0 ||
        ReadOptionalNumber(checker, field, &fields[KEY_REFERENCE_RANGE_PART], &present[2], &terms->rangePart) != 0 ||
        ReadOptionalNumber(checker, field, &fields[KEY_REFERENCE_COVERAGE_FACTOR], &present[3],
                           &terms->coverageFactor) != 0 ||
        ReadOptionalNumber(checker, field, &fields[KEY_REFERENCE_INPUT_UNCERTAINTY], &present[4],
                           &terms->inputUncertainty) != 0)
        return -1;
    // The default for sources that state no kind, so that the field is set whichever source it is;
    // a standard's own choice replaces it below.
    terms->kind = ACCURACY_SPECIFICATION;
    if (standard) {
        int32_t kind = 0;
        if (ReadChoice(checker, field, &fields[KEY_REFERENCE_KIND], &kind) != 0)
            return -1;
        terms->kind = (AccuracyKind)kind;
    } else if (!IsNull(field, &fields[KEY_REFERENCE_KIND])) {
        return Refuse(checker, "%s", "only a standard has a kind");
    }
    bool input = terms->source == REFERENCE_INPUT;
    bool factor = (standard && terms->kind == ACCURACY_EXPANDED) || input;
    // Slots 1 to 4 must be present exactly when the source calls for them, while a range is
    // optional for a standard and barred elsewhere. A meter with a specification passes with both
    // parts and no coverage factor; the same meter with an expanded accuracy must state the factor
    // as well.
    if (present[1] != standard || present[2] != standard || present[3] != factor || present[4] != input ||
        (present[0] && !standard))
        return Refuse(checker, "%s", "holds figures its source has not, or lacks one it has");
    Leave(checker, at);
    return 0;
}

// Reads the stated components as they stand; whether they are right is settled in ReadBudget,
// which works them out again. An empty list passes here, and the upper bound is checked before the
// loop because the index goes straight into the budget's array.
int ReadComponents(RecordChecker *checker, const Json &object, int32_t format, PointBudget *budget) {
    const RecordField *key = &BUDGET_FIELDS[KEY_BUDGET_COMPONENTS];
    size_t at = Enter(checker, key->key);
    const Json &field = Field(object, key);
    if (!field.is_array() || field.size() > (size_t)key->high)
        return Refuse(checker, "not a list of at most %d components", (int)key->high);
    budget->componentCount = (int32_t)field.size();
    const RecordField *fields = COMPONENT_FIELDS;
    for (size_t i = 0; i < field.size(); i++) {
        size_t itemAt = EnterItem(checker, i);
        BudgetComponent *component = &budget->components[i];
        // The name is read into a buffer of free text size and copied only once its length is
        // known to fit the component's own field.
        char source[FREE_TEXT_SIZE];
        if (CheckObject(checker, field[i], &COMPONENT_OBJECT, format) != 0 ||
            ReadText(checker, field[i], &fields[KEY_COMPONENT_SOURCE], source) != 0 ||
            ReadKeptFields(checker, field[i], &COMPONENT_OBJECT, format, component) != 0)
            return -1;
        size_t length = strlen(source);
        // Equal length is refused too, since the terminator needs a byte: a 32-byte field would
        // take at most 31 characters. The copy of length + 1 then brings the terminator along.
        if (length >= sizeof component->source)
            return Refuse(checker, "%s", "source: no component has such a name");
        memcpy(component->source, source, length + 1);
        Leave(checker, itemAt);
    }
    Leave(checker, at);
    return 0;
}

// U is the 95 % half-width rounded up; another program's distribution
// functions may put it a hair away, never a rounding step.
bool UncertaintyFollows(double width, double uncertainty) {
    // Both edges of the allowed band are rounded up, and U may lie anywhere between the results.
    // Usually the two agree; at a step they differ: a half-width of 0.5 has edges 0.4999995 and
    // 0.5000005, which round up to 0.50 and 0.51, so either is taken. The factor 1e-12 only
    // absorbs floating-point noise in the rounded figures.
    double low = RoundUpToTwoDigits(width * (1.0 - 1e-6));
    double high = RoundUpToTwoDigits(width * (1.0 + 1e-6));
    return uncertainty >= low * (1.0 - 1e-12) && uncertainty <= high * (1.0 + 1e-12);
}

// U and k (within a millionth) both from the half-width.
bool FollowsFrom(double width, double combined, double uncertainty, double coverage) {
    // With a combined uncertainty of zero there is nothing to divide by: k is then 0, its
    // tolerance is 0 as well, and only a stated coverage of exactly 0 fits.
    double k = combined > 0.0 ? width / combined : 0.0;
    return UncertaintyFollows(width, uncertainty) && fabs(coverage - k) <= 1e-6 * k;
}

// The budget's inputs, and what follows from them checked against what the
// record says followed: the standard's terms from its accuracy, every
// component, u_c, and U and its coverage factor k as the record states them.
int ReadBudget(RecordChecker *checker, const Json &object, const VerificationRecord *record, double coverage,
               RecordPoint *point) {
    // The reads are chained so that each finds what it needs: the reference terms come before the
    // reference readings, and the components last. Coverage comes in as a parameter because it is
    // a field of the point, not of the budget.
    const RecordField *key = &POINT_FIELDS[KEY_POINT_BUDGET];
    size_t at = Enter(checker, key->key);
    const Json &field = Field(object, key);
    PointBudget *budget = &point->budget;
    const RecordField *fields = BUDGET_FIELDS;
    int32_t format = record->formatVersion;
    if (CheckObject(checker, field, &BUDGET_OBJECT, format) != 0 ||
        ReadKeptFields(checker, field, &BUDGET_OBJECT, format, budget) != 0 ||
        ReadReferenceTerms(checker, field, format, &budget->reference) != 0 ||
        (InFormat(&fields[KEY_BUDGET_REFERENCE_READINGS], format) &&
         ReadReferenceReadings(checker, field, record, budget) != 0) ||
        ReadComponents(checker, field, format, budget) != 0)
        return -1;
    const ReferenceTerms *terms = &budget->reference;
    if (terms->source == REFERENCE_METER || terms->source == REFERENCE_THERMOMETER) {
        const RecordStandard *standard = terms->source == REFERENCE_METER ? &record->meter : &record->thermometer;
        // The accuracy terms depend on the reading, so they are looked up at the point's reference
        // value and compared with those the budget states. A reading that no range of the standard
        // holds is refused before any comparison.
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
    // Static storage keeps this copy off the stack. It is shared by all calls and overwritten by
    // each, so budgets must be read one at a time, not from several threads.
    static PointBudget recomputed;
    recomputed = *budget;
    // Evaluation works on the copy, so the components and combined uncertainty the record states
    // stay in budget to be compared with the result.
    EvaluateBudget(&recomputed);
    // The counts are compared first, so the loop never looks at a component only one side has.
    // Order counts too: the same components listed in another order are refused.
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
    // U and k belong to the point, so the path leaves the budget before they are checked and a
    // refusal about them names the point.
    Leave(checker, at);
    // A record written before verify convolved every rectangle holds the
    // half-width it gave then, a little narrower from the third rectangle
    // on: a U and k that follow from that are what verify wrote, and taken.
    double width = recomputed.coverageFactor * recomputed.combined;
    if (!FollowsFrom(width, budget->combined, point->uncertainty, coverage)) {
        // The former half-width replaces the current one only if U and k both follow from it. A
        // record that fits neither keeps the current width, and the refusals below then quote
        // today's figures.
        double former = FormerBudgetHalfWidth(budget);
        if (FollowsFrom(former, budget->combined, point->uncertainty, coverage))
            width = former;
    }
    // The factor kept in the budget is worked out from the accepted width, not copied from the
    // record: a width of 0.0098 over a combined 0.005 gives 1.96. ReadPoint keeps the stated
    // figure separately.
    budget->coverageFactor = budget->combined > 0.0 ? width / budget->combined : 0.0;
    // These two tests repeat the halves of FollowsFrom one by one, so that the message can say
    // whether U or the coverage factor is the one that doesn't follow.
    if (!UncertaintyFollows(width, point->uncertainty))
        return Refuse(checker, "uncertainty %.17g is not the U its budget gives, %.17g", point->uncertainty,
                      RoundUpToTwoDigits(width));
    if (fabs(coverage - budget->coverageFactor) > 1e-6 * budget->coverageFactor)
        return Refuse(checker, "coverage_factor %.17g is not U's over u_c, %.17g", coverage, budget->coverageFactor);
    return 0;
}

// Where a quantity's references come from: the meter for an input range
// (none at its zero reference) and DAC0, the 0 V to +5 V range for DAC1, the
// thermometer for the sensor.
bool SourceFits(const RecordQuantity *quantity, const RecordPoint *point) {
    ReferenceSource source = point->budget.reference.source;
    if (quantity->option == QUANTITY_TEMPERATURE)
        return source == REFERENCE_THERMOMETER;
    if (quantity->option == QUANTITY_DAC1)
        return source == REFERENCE_INPUT;
    if (quantity->option == QUANTITY_DAC0)
        return source == REFERENCE_METER;
    // What remains are the input ranges. A point without a source needs both its nominal and its
    // reference at exactly 0; a nominal of 0 with a reference of 0.00001 must name the meter.
    return source == REFERENCE_METER || (source == REFERENCE_NONE && point->nominal == 0.0 && point->reference == 0.0);
}

// Where the quantity's references come from, in words, for a refusal.
const char *SourcesOf(const RecordQuantity *quantity) {
    // The branches mirror those of SourceFits and have to change with them, or a refusal would
    // name a source that the check doesn't accept.
    if (quantity->option == QUANTITY_TEMPERATURE)
        return "the thermometer";
    if (quantity->option == QUANTITY_DAC1)
        return "the 0V to +5V range it is read through";
    if (quantity->option == QUANTITY_DAC0)
        return "the meter";
    return "the meter, and none only at its zero reference (0 V)";
}

// A figure inside its field's window, else refused by its key.
int CheckInWindow(RecordChecker *checker, const RecordQuantity *quantity, const RecordField *field, double value) {
    // The window depends on both the field and the quantity's option, so the same key can have
    // different bounds from one quantity to the next.
    FigureWindow window;
    FieldWindowOf(field, quantity->option, &window);
    size_t at = Enter(checker, field->key);
    if (!InWindow(window, value))
        return Refuse(checker, "%.17g is outside %g to %g %s, beyond any figure a verification of %s gives", value,
                      window.low, window.high, UnitName(quantity->celsius), quantity->name);
    Leave(checker, at);
    return 0;
}

// The test value, the reference and the device's reading, each where a
// verification of the quantity can put it.
int CheckPointFigures(RecordChecker *checker, const RecordQuantity *quantity, const RecordPoint *point) {
    return CheckInWindow(checker, quantity, &POINT_FIELDS[KEY_POINT_NOMINAL], point->nominal) != 0 ||
                   CheckInWindow(checker, quantity, &POINT_FIELDS[KEY_POINT_REFERENCE], point->reference) != 0 ||
                   CheckInWindow(checker, quantity, &POINT_FIELDS[KEY_POINT_DEVICE], point->device) != 0
               ? -1
               : 0;
}

// The option's test values as a list for a message: "0, 0.3, 0.45 V".
void TestValueList(const RecordQuantity *quantity, char *text, size_t size) {
    double values[RECORD_POINT_LIMIT];
    int32_t count = TestValues(quantity->option, values);
    // snprintf returns the length the text would have had, so used can pass size when the list is
    // cut short. With 198 of 200 bytes used, adding ", 0.45" makes it 204: the loop stops, and the
    // unit is left off. Testing used < size before each call keeps size - used from wrapping round
    // to a huge unsigned number.
    size_t used = 0;
    text[0] = '\0';
    for (int32_t i = 0; i < count && used < size; i++) {
        int n = snprintf(text + used, size - used, "%s%.10g", i == 0 ? "" : ", ", values[i]);
        used += n > 0 ? (size_t)n : 0;
    }
    if (used < size)
        snprintf(text + used, size - used, " %s", UnitName(quantity->celsius));
}

// Format 4: the sensor's one point states no test value; any other point
// one of its quantity's, the one its nominal was set for: the nearest to it,
// or within half a code of it through the output's constants (DAC1 sets
// DAC1's points, DAC0 every other), which an output whose constants are
// far off may leave farther from it than the next test value.
int CheckTestValue(RecordChecker *checker, const VerificationRecord *record, const RecordQuantity *quantity,
                   const RecordPoint *point) {
    size_t at = Enter(checker, POINT_FIELDS[KEY_POINT_TEST_VALUE].key);
    bool sensor = quantity->option == QUANTITY_TEMPERATURE;
    if (sensor && point->hasTestValue)
        return Refuse(checker, "%.10g, but the sensor's one point has none: it is taken wherever the room is",
                      point->testValue);
    if (sensor) {
        Leave(checker, at);
        return 0;
    }
    char list[200];
    TestValueList(quantity, list, sizeof list);
    if (!point->hasTestValue)
        return Refuse(checker, "null, but a point of %s tests one of %s", quantity->name, list);
    double nearest = 0.0;
    // The stated value must equal a test value exactly, with no tolerance: 0.3001, whose nearest
    // is 0.3, is refused. Later comparisons of test values can therefore use plain equality.
    bool matched = NearestTestValue(quantity->option, point->testValue, &nearest) && nearest == point->testValue;
    if (!matched)
        return Refuse(checker, "%.10g is none of the test values of %s, %s", point->testValue, quantity->name, list);
    Quantity output = quantity->option == QUANTITY_DAC1 ? QUANTITY_DAC1 : QUANTITY_DAC0;
    double halfCode = OutputHalfCode(&record->table, output);
    // Either way of fitting is enough. With a half code of 0.0006, a nominal of 0.4505 fits the
    // test value 0.45 by its distance of 0.0005, even if another test value were nearer to it. The
    // factor 1 + 1e-9 lets a distance of just half a code through despite rounding.
    bool setFor = (NearestTestValue(quantity->option, point->nominal, &nearest) && nearest == point->testValue) ||
                  fabs(point->nominal - point->testValue) <= halfCode * (1 + 1e-9);
    if (!setFor)
        return Refuse(checker, "%.10g is not the test value nominal %.10g was taken for", point->testValue,
                      point->nominal);
    Leave(checker, at);
    return 0;
}

// An earlier format states no test value: each point takes its quantity's
// nearest to its nominal, the nearer of two points that would take the same
// one keeping it; the sensor's one point has none.
void MatchTestValues(RecordQuantity *quantity) {
    for (int32_t i = 0; i < quantity->pointCount; i++) {
        RecordPoint *point = &quantity->points[i];
        // Marks the value as matched here rather than stated by the record, whether or not the
        // point ends up keeping one.
        point->testValueMatched = true;
        point->hasTestValue = NearestTestValue(quantity->option, point->nominal, &point->testValue);
    }
    for (int32_t i = 0; i < quantity->pointCount; i++) {
        for (int32_t j = i + 1; j < quantity->pointCount; j++) {
            RecordPoint *a = &quantity->points[i];
            RecordPoint *b = &quantity->points[j];
            if (!a->hasTestValue || !b->hasTestValue || a->testValue != b->testValue)
                continue;
            // On equal distances the later point loses. With nominals 0.29 and 0.302 both matched
            // to 0.3, the first is farther and gives it up. The loser isn't offered another test
            // value and its testValue still holds the old number, so hasTestValue must be looked
            // at before it.
            RecordPoint *farther = fabs(b->nominal - b->testValue) < fabs(a->nominal - a->testValue) ? a : b;
            farther->hasTestValue = false;
        }
    }
}

// U neither finer than any measurement of the Vantrel (a TUR of at most
// TUR_AT_MOST) nor wider than the quantity's figures reach; limit is
// already the accuracy table's.
int CheckUncertainty(RecordChecker *checker, const RecordQuantity *quantity, const RecordPoint *point) {
    const RecordField *field = &POINT_FIELDS[KEY_POINT_UNCERTAINTY];
    size_t at = Enter(checker, field->key);
    FigureWindow window = ReadingWindow(quantity->option);
    FigureWindow span;
    FieldWindowOf(field, quantity->option, &span);
    // Both tests are written as a negated comparison so that a NaN, which fails any comparison, is
    // refused as well. For a limit above zero this one also turns away a U of zero or less, which
    // is why it has to come before the TUR is checked by dividing by U. A limit of 0.01 asks for a
    // U of at least 1e-8.
    if (!(point->uncertainty >= point->limit / CeilingOf(POINT_FIELDS[KEY_POINT_TUR].ceiling)))
        return Refuse(checker, "%.17g is below a millionth of its limit %.17g: no measurement of the Vantrel is that "
                               "fine", point->uncertainty, point->limit);
    // The span of the uncertainty field sets the bound; the reading window is there only to word
    // the message.
    if (!(point->uncertainty <= span.high))
        return Refuse(checker, "%.17g is wider than every figure of %s, %g to %g %s", point->uncertainty,
                      quantity->name, window.low, window.high, UnitName(quantity->celsius));
    Leave(checker, at);
    return 0;
}

// Fills and checks one point. The quantity's identity must have been checked already, since the
// option and limit figures used here come from it. Windows come first, then the rule and budget
// where the format has them, and last the chain from error to verdict, in which a figure is used
// to check the next only after it has been checked itself.
int ReadPoint(RecordChecker *checker, const Json &field, const VerificationRecord *record, const RecordQuantity *quantity,
              RecordPoint *point) {
    const RecordField *fields = POINT_FIELDS;
    int32_t format = record->formatVersion;
    // Format 1 states no rule of a point's own: the record's decided it.
    point->rule = record->rule;
    // These defaults must be set before the fields are read: a format that states a half code or a
    // rule overwrites them, and one that doesn't keeps them.
    point->halfCode = 0.0;
    point->statedCoverageFactor = 2.0;  // format 1 states U with k = 2
    if (CheckObject(checker, field, &POINT_OBJECT, format) != 0 ||
        ReadKeptFields(checker, field, &POINT_OBJECT, format, point) != 0 ||
        CheckPointFigures(checker, quantity, point) != 0 ||
        (InFormat(&fields[KEY_POINT_TEST_VALUE], format) && CheckTestValue(checker, record, quantity, point) != 0))
        return -1;
    if (InFormat(&fields[KEY_POINT_BUDGET], format)) {
        double coverage = 0.0;
        if (ReadNumber(checker, field, &fields[KEY_POINT_COVERAGE_FACTOR], &coverage) != 0 ||
            CheckInWindow(checker, quantity, &fields[KEY_POINT_HALF_CODE], point->halfCode) != 0)
            return -1;
        // The half code is recomputed from the output constants the record itself holds, so
        // changing those constants without the points is caught here.
        if (!Near(point->halfCode, OutputHalfCode(&record->table, quantity->option)))
            return Refuse(checker, "half_code %.17g is not half a code of %s through its constants, %.17g",
                          point->halfCode, quantity->name, OutputHalfCode(&record->table, quantity->option));
        // Simple acceptance only where the TUR allows it; at the threshold, within rounding, either.
        if (point->rule != PointRule(record->rule, point->tur) &&
            point->rule != PointRule(record->rule, point->tur * (1 + 1e-9)) &&
            point->rule != PointRule(record->rule, point->tur * (1 - 1e-9)))
            return Refuse(checker, "rule '%s' at a tur of %.17g is not what the %s rule gives",
                          DecisionRuleName(point->rule), point->tur, DecisionRuleName(record->rule));
        // Needs the point's reference and uncertainty, both read above, and fills the budget whose
        // source SourceFits looks at next.
        if (ReadBudget(checker, field, record, coverage, point) != 0)
            return -1;
        point->statedCoverageFactor = coverage;
        if (!SourceFits(quantity, point)) {
            // ReadBudget has already left the budget's path, so the three keys are entered again
            // to point the message at the source. No Leave is needed, as the refusal ends the
            // read.
            Enter(checker, POINT_FIELDS[KEY_POINT_BUDGET].key);
            Enter(checker, BUDGET_FIELDS[KEY_BUDGET_REFERENCE].key);
            Enter(checker, REFERENCE_FIELDS[KEY_REFERENCE_SOURCE].key);
            return Refuse(checker, "'%s', but %s at %.10g %s takes its reference from %s",
                          REFERENCE_SOURCE_NAMES[point->budget.reference.source], quantity->name, point->nominal,
                          UnitName(quantity->celsius), SourcesOf(quantity));
        }
    }
    // What a hand edit of one figure leaves behind.
    if (!Near(point->error, point->device - point->reference))
        return Refuse(checker, "error %.17g is not device - reference", point->error);
    // The limit is taken at the device's reading, not at the reference. It is the accuracy table's
    // because CheckQuantityIdentity has held the quantity's fraction and fixed part against that
    // table.
    if (!Near(point->limit, QuantityLimit(quantity, point->device)))
        return Refuse(checker, "limit %.17g is not the quantity's limit at %.17g", point->limit, point->device);
    if (CheckUncertainty(checker, quantity, point) != 0)
        return -1;
    // A limit of 0.01 with a U of 0.002 gives a tur of 5 and a decidable point; with a U of 0.02
    // it gives 0.5, and the point must say it isn't decidable.
    if (!Near(point->tur, point->limit / point->uncertainty))
        return Refuse(checker, "tur %.17g is not limit / uncertainty", point->tur);
    if (point->decidable != (point->tur >= 1))
        return Refuse(checker, "decidable is %s with a tur of %.17g", point->decidable ? "true" : "false", point->tur);
    if (!VerdictFits(point->rule, point))
        return Refuse(checker, "the verdict '%s' is not what the decision rule gives", VERDICT_NAMES[point->verdict]);
    return 0;
}

// Reads the stated span into the quantity and checks only its order; equal ends are fine, as one
// point gives just that. Whether it matches the points is left to CheckTested, since they haven't
// been read yet.
int ReadTested(RecordChecker *checker, const Json &object, int32_t format, RecordQuantity *quantity) {
    const RecordField *key = &QUANTITY_FIELDS[KEY_QUANTITY_TESTED];
    size_t at = Enter(checker, key->key);
    const Json &field = Field(object, key);
    if (CheckObject(checker, field, &TESTED_OBJECT, format) != 0 ||
        ReadKeptFields(checker, field, &TESTED_OBJECT, format, quantity) != 0)
        return -1;
    if (quantity->testedLow > quantity->testedHigh)
        return Refuse(checker, "low %.17g lies above high %.17g", quantity->testedLow, quantity->testedHigh);
    Leave(checker, at);
    return 0;
}

// The tested span is the values its points were taken at, lowest to highest.
int CheckTested(RecordChecker *checker, const RecordQuantity *quantity) {
    // Starting from the first point relies on there being one; ReadQuantity has refused an empty
    // list by then.
    double low = quantity->points[0].nominal;
    double high = low;
    for (int32_t i = 1; i < quantity->pointCount; i++) {
        low = fmin(low, quantity->points[i].nominal);
        high = fmax(high, quantity->points[i].nominal);
    }
    size_t at = Enter(checker, QUANTITY_FIELDS[KEY_QUANTITY_TESTED].key);
    // Compared exactly, since the ends are nominals picked out and not computed: points at 0.3, 0
    // and 0.45 must state 0 to 0.45.
    if (quantity->testedLow != low || quantity->testedHigh != high)
        return Refuse(checker, "%.17g to %.17g is not the span of the values its points were taken at, %.17g to %.17g",
                      quantity->testedLow, quantity->testedHigh, low, high);
    Leave(checker, at);
    return 0;
}

// One field of a quantity against what the option and accuracy tables say.
int RefuseField(RecordChecker *checker, int32_t key, const char *reason) {
    // Enters the key without a matching Leave, so it may be used only to end the read.
    Enter(checker, QUANTITY_FIELDS[key].key);
    return Refuse(checker, "%s", reason);
}

// What the option table and the accuracy table say of the option on the
// record's edition: it is there, its name, its unit, its limit.
int CheckQuantityIdentity(RecordChecker *checker, const VerificationRecord *record, const RecordQuantity *quantity) {
    char reason[240];
    Quantity option = quantity->option;
    const char *name = QuantityName(option);
    const AccuracyEntry *accuracy = EditionAccuracy(option, record->editionFlag);
    // No accuracy entry means the option doesn't exist on this edition. This comes first because
    // the limit comparison below reads through the pointer.
    if (accuracy == nullptr) {
        snprintf(reason, sizeof reason, "%d (%s) is not on a %s (edition flag %.17g): only a Vantrel Apex has it",
                 (int)option, name, EditionName(record->editionFlag), record->editionFlag);
        return RefuseField(checker, KEY_QUANTITY_OPTION, reason);
    }
    if (strcmp(quantity->name, name) != 0) {
        char shown[61];
        // The name is the record's own text, so it is passed through ShowValue with a limit of 60,
        // one less than the buffer, before it goes into the message.
        ShowValue(quantity->name, strlen(quantity->name), sizeof shown - 1, shown);
        snprintf(reason, sizeof reason, "'%s' is not the name of option %d, '%s'", shown, (int)option, name);
        return RefuseField(checker, KEY_QUANTITY_NAME, reason);
    }
    bool celsius = option == QUANTITY_TEMPERATURE;
    if (quantity->celsius != celsius) {
        snprintf(reason, sizeof reason, "'%s' is not the unit of %s, '%s'", UnitName(quantity->celsius), name,
                 UnitName(celsius));
        return RefuseField(checker, KEY_QUANTITY_UNIT, reason);
    }
    // Three arrays in step: index 0 is the fraction and index 1 the fixed part, in the keys, the
    // recorded figures and the table alike.
    const int32_t keys[] = {KEY_QUANTITY_LIMIT_FRACTION, KEY_QUANTITY_LIMIT_FIXED};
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

// Reads one quantity in the order its checks depend on: own fields and unit, identity, points,
// then what is drawn from all points together, the tested span and the worst verdict.
int ReadQuantity(RecordChecker *checker, const Json &field, const VerificationRecord *record, RecordQuantity *quantity) {
    const RecordField *fields = QUANTITY_FIELDS;
    int32_t format = record->formatVersion;
    int32_t unit = 0;
    if (CheckObject(checker, field, &QUANTITY_OBJECT, format) != 0 ||
        ReadKeptFields(checker, field, &QUANTITY_OBJECT, format, quantity) != 0 ||
        ReadChoice(checker, field, &fields[KEY_QUANTITY_UNIT], &unit) != 0 ||
        (InFormat(&fields[KEY_QUANTITY_TESTED], format) && ReadTested(checker, field, format, quantity) != 0))
        return -1;
    quantity->celsius = unit == 1;
    // Must come before the points: their windows, test values and limits are all looked up by the
    // option and limit figures this confirms.
    if (CheckQuantityIdentity(checker, record, quantity) != 0)
        return -1;
    const RecordField *pointsKey = &fields[KEY_QUANTITY_POINTS];
    size_t at = Enter(checker, pointsKey->key);
    const Json &points = Field(field, pointsKey);
    if (!points.is_array() || points.empty())
        return Refuse(checker, "not a list of one point or more");
    // Bounds the index into the quantity's points before the count is stored or a point is read.
    if (points.size() > (size_t)pointsKey->high)
        return Refuse(checker, "more than %d points, more than verify measures", (int)pointsKey->high);
    quantity->pointCount = (int32_t)points.size();
    for (size_t i = 0; i < points.size(); i++) {
        size_t itemAt = EnterItem(checker, i);
        if (ReadPoint(checker, points[i], record, quantity, &quantity->points[i]) != 0)
            return -1;
        // A test value is tested once.
        for (size_t j = 0; j < i; j++) {
            // Only earlier points are compared, so a repeat is reported at the later one, and the
            // message gives the earlier one's index counted from 0.
            const RecordPoint *earlier = &quantity->points[j];
            const RecordPoint *point = &quantity->points[i];
            if (InFormat(&POINT_FIELDS[KEY_POINT_TEST_VALUE], format) && point->hasTestValue &&
                earlier->hasTestValue && earlier->testValue == point->testValue) {
                Enter(checker, POINT_FIELDS[KEY_POINT_TEST_VALUE].key);
                return Refuse(checker, "%.10g is point %d's test value too: each is tested once", point->testValue,
                              (int)j);
            }
        }
        Leave(checker, itemAt);
    }
    Leave(checker, at);
    // Matching needs the complete list, as two points may compete for one value. Unlike a stated
    // repeat, which is refused above, a repeat found here just leaves the farther point without a
    // test value.
    if (!InFormat(&POINT_FIELDS[KEY_POINT_TEST_VALUE], format))
        MatchTestValues(quantity);
    if (InFormat(&fields[KEY_QUANTITY_TESTED], format) && CheckTested(checker, quantity) != 0)
        return -1;
    // Each point's verdict has been checked against its rule by now, so the worst of them is a
    // sound measure for the quantity's own.
    Verdict worst = WorstVerdict(quantity->points, quantity->pointCount);
    if (quantity->verdict != worst)
        return Refuse(checker, "verdict '%s' is not its worst point's, '%s'", VERDICT_NAMES[quantity->verdict],
                      VERDICT_NAMES[worst]);
    return 0;
}

}  // namespace

// Entry point for the list. Returns 0 once all quantities have passed, or -1 after the checker has
// been told of the first thing wrong, in which case the record's contents shouldn't be used.
int ReadQuantities(RecordChecker *checker, const Json &object, VerificationRecord *record) {
    const RecordField *key = &TOP_FIELDS[KEY_QUANTITIES];
    size_t at = Enter(checker, key->key);
    const Json &field = Field(object, key);
    if (!field.is_array() || field.empty())
        return Refuse(checker, "not a list of one quantity or more");
    if (field.size() > (size_t)key->high)
        return Refuse(checker, "more than %d quantities", (int)key->high);
    record->quantityCount = (int32_t)field.size();
    for (size_t i = 0; i < field.size(); i++) {
        size_t itemAt = EnterItem(checker, i);
        RecordQuantity *quantity = &record->quantities[i];
        if (ReadQuantity(checker, field[i], record, quantity) != 0)
            return -1;
        // The option is known only after the quantity has been read, so repeats are looked for
        // afterwards, among the earlier entries.
        for (size_t j = 0; j < i; j++) {
            if (record->quantities[j].option == quantity->option)
                return Refuse(checker, "option %d is there twice", (int)quantity->option);
        }
        Leave(checker, itemAt);
    }
    Leave(checker, at);
    return 0;
}
