/*
 * Turns the raw measurements into judged points, quantities and one overall verdict in the record.
 * JudgeMeasurements drives it: each Judge function adds a quantity, adds its points, fills each
 * point's uncertainty budget and hands the point to Judge. The input ranges come first, because
 * DAC1 has no meter of its own and is referred through the judged points of the 0 V to +5 V range.
 * CloseQuantity then works out the tested span, the quantity's verdict and the text of what was
 * not tested. The remaining public functions supply ranges, resolutions and on-code voltages, and
 * the printed output shares some of them.
 */
#include "vantrel-device/verification/verify_points.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/record/budget.h"
#include "vantrel-device/record/record_text.h"
#include "vantrel-device/record/standard_terms.h"

namespace {

const char LIMIT_SOURCE[] = "the Vantrel's published accuracy, as vantrel-device's accuracy table holds it";

// error, limit, U from the budget, TUR, the rule the TUR allows, the verdict.
void Judge(RecordPoint *point, const RecordQuantity *quantity, DecisionRule rule) {
    // The budget and halfCode must be complete before this call, and the steps build on each
    // other: the limit and U give the TUR, the TUR gives the rule, and the rule gives the verdict.
    // The error is positive when the device is high: 2.5012 V against 2.5000 V gives +0.0012 V.
    // The limit is taken at the device's value, not the reference's.
    point->error = point->device - point->reference;
    point->limit = QuantityLimit(quantity, point->device);
    point->uncertainty = EvaluateBudget(&point->budget);
    point->tur = TestUncertaintyRatio(point->limit, point->uncertainty);
    // A TUR of exactly 1 still counts as decidable.
    point->decidable = point->tur >= 1.0;
    point->rule = PointRule(rule, point->tur);
    point->verdict = DecidePoint(point->rule, point->error, point->halfCode, point->limit, point->uncertainty);
}

// A point that tests testValue (none: the sensor's one point), taken at nominal.
RecordPoint *AddPoint(RecordQuantity *quantity, const double *testValue, double nominal, double reference,
                      double device) {
    // The point lives in the quantity's own array and is cleared first, so budget terms and a
    // halfCode that the caller does not set count as zero.
    RecordPoint *point = &quantity->points[quantity->pointCount++];
    memset(point, 0, sizeof *point);
    point->hasTestValue = testValue != nullptr;
    point->testValue = testValue != nullptr ? *testValue : 0.0;
    point->nominal = nominal;
    point->reference = reference;
    point->device = device;
    return point;
}

RecordQuantity *AddQuantity(VerificationRecord *record, Quantity measured, double resolution) {
    RecordQuantity *quantity = &record->quantities[record->quantityCount++];
    memset(quantity, 0, sizeof *quantity);
    quantity->option = measured;
    snprintf(quantity->name, sizeof quantity->name, "%s", QuantityName(measured));
    quantity->celsius = measured == QUANTITY_TEMPERATURE;
    // The resolution matters for input ranges; the outputs and the sensor pass 0.
    const AccuracyEntry *accuracy = AccuracyFor(measured, resolution);
    quantity->limitFraction = accuracy->fraction;
    quantity->limitFixed = accuracy->fixed;
    snprintf(quantity->limitSource, sizeof quantity->limitSource, "%s", LIMIT_SOURCE);
    snprintf(quantity->traceability, sizeof quantity->traceability, "%s", MethodTraceability(measured));
    return quantity;
}

// count is the size of one converter count in the unit of the reading, not a number of samples;
// that number is in the reading itself.
void SampleInputs(PointBudget *budget, const SampleMean *reading, double count) {
    budget->samples = reading->count;
    budget->spread = reading->deviation;
    budget->count = count;
}

// A reference typed (its last digit) or read over SCPI (its readings and
// the instrument's resolution).
void ReadingInputs(PointBudget *budget, const ReferenceReading *reading) {
    // A count of zero marks a typed reading. Only one of the two groups is filled, and the other
    // keeps the zeros from AddPoint, so the budget does not count the resolution twice.
    if (reading->count > 0) {
        budget->referenceReadings = reading->count;
        budget->referenceSpread = reading->spread;
        budget->referenceResolution = reading->resolution;
    } else {
        budget->typed = reading->resolution;
    }
}

// A reading of the meter: how it was taken, and the meter's terms there.
void MeterInputs(PointBudget *budget, const VerificationRecord *record, const ReferenceReading *meter) {
    ReadingInputs(budget, meter);
    StandardTermsAt(&record->meter, REFERENCE_METER, meter->value, &budget->reference);
}

void JudgeRange(const Measurements *measured, const RangeReadings *range, VerificationRecord *record) {
    RecordQuantity *quantity = AddQuantity(record, range->option, range->resolution);
    double count = RangeCount(range->option, range->resolution);
    // The zero reference is exactly 0 V: no reference term.
    const double zeroVolts = 0.0;
    // This point has to be added first: InputReferenceAt expects the points in rising order from 0
    // V.
    RecordPoint *zero = AddPoint(quantity, &zeroVolts, 0.0, 0.0, range->zero.mean);
    SampleInputs(&zero->budget, &range->zero, count);
    zero->budget.reference.source = REFERENCE_NONE;
    Judge(zero, quantity, record->rule);
    for (int32_t i = 0; i < VERIFY_VOLT_COUNT; i++) {
        // A voltage outside the range is skipped, so the quantity's points are packed together
        // while the measurements keep the index of VERIFY_VOLTS. The two indexes must not be
        // exchanged.
        if (!RangeCovers(range->option, VERIFY_VOLTS[i]))
            continue;
        const ReferenceReading *meter = &measured->meter[i];
        RecordPoint *point =
            AddPoint(quantity, &VERIFY_VOLTS[i], measured->outputVolts[0][i], meter->value, range->points[i].mean);
        SampleInputs(&point->budget, &range->points[i], count);
        MeterInputs(&point->budget, record, meter);
        Judge(point, quantity, record->rule);
    }
}

void JudgeDac0(const Measurements *measured, VerificationRecord *record) {
    RecordQuantity *quantity = AddQuantity(record, QUANTITY_DAC0, 0);
    double halfCode = OutputHalfCode(&record->table, QUANTITY_DAC0);
    for (int32_t i = 0; i < VERIFY_VOLT_COUNT; i++) {
        double volts = measured->outputVolts[0][i];
        // The voltage asked for serves as both nominal and device value, and the meter is the
        // reference. With 2.000 V set and 1.998 V measured, the error is +0.002 V. No samples are
        // entered, as nothing is read from the device here.
        RecordPoint *point = AddPoint(quantity, &VERIFY_VOLTS[i], volts, measured->meter[i].value, volts);
        MeterInputs(&point->budget, record, &measured->meter[i]);
        point->halfCode = halfCode;
        Judge(point, quantity, record->rule);
    }
}

// DAC1 is measured on AIN1 through the 0 V to +5 V range, which the meter
// has just verified on AIN0 (the inputs share their constants): what AIN1
// reads stands for the voltage that the range's points, reading against
// reference, put there. Its noise and the range's own uncertainty count
// in the reference's volts.
void JudgeDac1(const Measurements *measured, const RecordQuantity *input, VerificationRecord *record) {
    RecordQuantity *quantity = AddQuantity(record, QUANTITY_DAC1, 0);
    double count = RangeCount(QUANTITY_0_5V, STANDARD_RESOLUTION);
    double halfCode = OutputHalfCode(&record->table, QUANTITY_DAC1);
    for (int32_t i = 0; i < VERIFY_VOLT_COUNT; i++) {
        const SampleMean *reading = &measured->dac1[i];
        // Uses the range's points and their U, so JudgeRange must have finished with that range.
        InputReference through = InputReferenceAt(input, reading->mean);
        double volts = measured->outputVolts[1][i];
        RecordPoint *point = AddPoint(quantity, &VERIFY_VOLTS[i], volts, through.volts, volts);
        SampleInputs(&point->budget, reading, count);
        // Spread and count are in volts as AIN1 reads them, while the reference is in corrected
        // volts. Both are scaled before Judge evaluates the budget, or the terms would be summed
        // in different units.
        point->budget.spread *= through.scale;
        point->budget.count *= through.scale;
        point->budget.reference.source = REFERENCE_INPUT;
        point->budget.reference.inputUncertainty = through.uncertainty;
        point->budget.reference.coverageFactor = through.coverageFactor;
        point->halfCode = halfCode;
        Judge(point, quantity, record->rule);
    }
}

void JudgeTemperature(const Measurements *measured, VerificationRecord *record) {
    RecordQuantity *quantity = AddQuantity(record, QUANTITY_TEMPERATURE, 0);
    const ReferenceReading *thermometer = &measured->thermometer;
    // The temperature cannot be set, so there is no test value and the thermometer's reading is
    // the nominal one. The sensor reads in kelvin and is brought to degrees C for the comparison.
    RecordPoint *point =
        AddPoint(quantity, nullptr, thermometer->value, thermometer->value, measured->sensor.mean - KELVIN_OFFSET);
    // The spread needs no conversion, since a kelvin and a degree C are the same size.
    SampleInputs(&point->budget, &measured->sensor, measured->sensorCount);
    ReadingInputs(&point->budget, thermometer);
    StandardTermsAt(&record->thermometer, REFERENCE_THERMOMETER, thermometer->value, &point->budget.reference);
    Judge(point, quantity, record->rule);
}

// The span its points test, and what of the quantity lies beyond it.
void CloseQuantity(RecordQuantity *quantity, VerificationRecord *record) {
    // Starting from the first point, not from 0, keeps a span that lies wholly above zero right;
    // the quantity must have at least one point.
    quantity->testedLow = quantity->points[0].nominal;
    quantity->testedHigh = quantity->points[0].nominal;
    for (int32_t p = 0; p < quantity->pointCount; p++) {
        const RecordPoint *point = &quantity->points[p];
        quantity->testedLow = fmin(quantity->testedLow, point->nominal);
        quantity->testedHigh = fmax(quantity->testedHigh, point->nominal);
    }
    quantity->verdict = WorstVerdict(quantity->points, quantity->pointCount);
    // The text is written straight into the next free slot, which counts as used only when there
    // was an exclusion. The limit is tested first, so a full list is not written past its end.
    if (record->exclusionCount < RECORD_EXCLUSION_LIMIT &&
        MethodExclusion(quantity, record->exclusions[record->exclusionCount]))
        record->exclusionCount++;
}

}  // namespace

int32_t VerifiedRanges(double edition, Quantity ranges[VERIFY_QUANTITY_LIMIT],
                       double resolutions[VERIFY_QUANTITY_LIMIT]) {
    int32_t count = 0;
    for (const QuantityFacts &facts : QUANTITIES) {
        // Both arrays are filled at the same index, in the order of QUANTITIES, and that order
        // carries on into the readings and the record.
        if (facts.kind != QUANTITY_INPUT_RANGE || !QuantityOnEdition(facts.quantity, edition))
            continue;
        ranges[count] = facts.quantity;
        resolutions[count] = RangeResolution(facts.quantity, edition);
        count++;
    }
    return count;
}

double RangeResolution(Quantity range, double edition) {
    // Only a range that the Apex edition alone has is read at high resolution; ranges common to
    // the editions keep the standard one, even on an Apex.
    return QuantityFactsOf(range)->apexOnly && edition == EDITION_APEX ? HIGH_RESOLUTION : STANDARD_RESOLUTION;
}

bool IsZeroReference(const RecordQuantity *quantity, const RecordPoint *point) {
    const QuantityFacts *entry = QuantityFactsOf(quantity->option);
    // Exact comparison with 0 works because JudgeRange stores literal zeros for this point. The
    // kind is tested as well, so an output's point at 0 V is not taken for it.
    return entry != nullptr && entry->kind == QUANTITY_INPUT_RANGE && point->nominal == 0.0 &&
           point->reference == 0.0;
}

// Gives the voltage of the code nearest to volts, so that setting it adds no rounding between
// codes. With a slope of 800 and an offset of 10, 1.0006 V comes to 810.48, rounds to code 810 and
// returns 1.0 V.
double OnCodeVolts(const ConstantsTable *table, int32_t output, double volts) {
    const QuantityFacts *entry = QuantityFactsOf(QUANTITY_DAC0 + output);
    double slope = table->constants[entry->slopeSlot];  // codes per volt
    double offset = table->constants[entry->offsetSlot];
    // Written as a negated comparison so that a NaN slope is caught too. Constants that cannot be
    // used leave the voltage as it was asked for.
    if (!(slope > 0.0) || !isfinite(slope) || !isfinite(offset))
        return volts;
    double code = floor(volts * slope + offset + 0.5);
    // A voltage the output has no code for is returned unchanged, not moved to the nearest end.
    if (code < 0.0 || code > DAC_LAST_CODE)
        return volts;
    return (code - offset) / slope;
}

const char *MethodTraceability(Quantity quantity) {
    if (quantity == QUANTITY_DAC1)
        return "AIN1 on the 0V to +5V range, itself verified against the reference meter";
    if (quantity == QUANTITY_TEMPERATURE)
        return "the thermometer";
    return "the reference meter";
}

bool MethodExclusion(const RecordQuantity *quantity, char text[FREE_TEXT_SIZE]) {
    const QuantityFacts *entry = QuantityFactsOf(quantity->option);
    double high = quantity->testedHigh;
    if (entry->kind == QUANTITY_SENSOR) {
        // A single point has the same low and high, so one temperature says it all. The name is
        // cut at 60 characters to leave room for the rest of the text.
        snprintf(text, FREE_TEXT_SIZE, "%.60s: tested at %.2f degrees C only", quantity->name, high);
        return true;
    }
    if (entry->kind == QUANTITY_OUTPUT) {
        snprintf(text, FREE_TEXT_SIZE, "%.60s: below %.3f V and from %.3f V to its full scale, %.2f V, not tested",
                 quantity->name, quantity->testedLow, high, DAC_FULL_SCALE_V);
        return true;
    }
    double top = RangeHighVolts(entry);
    // A range that goes below zero has a whole half that DAC0 cannot reach, so its text names that
    // half besides the part above the highest point.
    if (entry->rangeCode == RANGE_PM_5V)
        snprintf(text, FREE_TEXT_SIZE,
                 "%.60s: the negative half, -%.4g V to 0 V, and from %.3f V to %.4g V not tested: DAC0 gives no "
                 "negative voltage, and no test point lies higher",
                 quantity->name, top, high, top);
    else
        snprintf(text, FREE_TEXT_SIZE, "%.60s: from %.3f V to the top of the range, %.4g V, not tested", quantity->name,
                 high, top);
    return true;
}

double RangeCount(Quantity range, double resolution) {
    double count = QuantityFactsOf(range)->spanVolts / COUNTS_OVER_SPAN;
    // One count in volts is the span divided by its number of counts; at high resolution it is
    // smaller by the factor FINE_COUNTS.
    return resolution == HIGH_RESOLUTION ? count / FINE_COUNTS : count;
}

InputReference InputReferenceAt(const RecordQuantity *input, double reading) {
    // The segment between the points whose readings hold the reading: the
    // points in order, 0 V first; past the ends, the end segments.
    int32_t upper = 1;
    // Needs at least two points. With readings of 0, 1 and 2 V, 1.5 V stops at the segment from 1
    // to 2; 2.3 V stops there too and is extended beyond it, and -0.1 V uses the segment from 0 to
    // 1.
    while (upper < input->pointCount - 1 && input->points[upper].device < reading)
        upper++;
    const RecordPoint *a = &input->points[upper - 1];
    const RecordPoint *b = &input->points[upper];
    InputReference through;
    // Reference volts for each volt read, without sign, as it scales uncertainties. Between points
    // reading 0 and 1.002 V against references of 0 and 1.000 V, a reading of 0.501 V gives 0.500
    // V and a scale of about 0.998.
    through.scale = fabs((b->reference - a->reference) / (b->device - a->device));
    through.volts = a->reference + (reading - a->device) * (b->reference - a->reference) / (b->device - a->device);
    // The wider of the two points' U, with its own k.
    const RecordPoint *wider = a->uncertainty >= b->uncertainty ? a : b;
    // The U of the range's point is brought into reference volts like the spread, and its coverage
    // factor goes with it so that the budget can turn it back into a standard uncertainty.
    through.uncertainty = wider->uncertainty * through.scale;
    through.coverageFactor = wider->budget.coverageFactor;
    return through;
}

// Both counts start at zero, so judging again replaces the earlier results. Without the 0 V to +5
// V range among those measured, DAC1 has nothing to be referred to and gets no quantity.
void JudgeMeasurements(const Measurements *measured, VerificationRecord *record) {
    record->quantityCount = 0;
    record->exclusionCount = 0;
    const RecordQuantity *input = nullptr;
    for (int32_t r = 0; r < measured->rangeCount; r++) {
        JudgeRange(measured, &measured->ranges[r], record);
        // The range just added is the last one in the record. Later quantities go into further
        // slots, so the pointer stays good until JudgeDac1 uses it.
        if (measured->ranges[r].option == QUANTITY_0_5V)
            input = &record->quantities[record->quantityCount - 1];
    }
    JudgeDac0(measured, record);
    if (input != nullptr)
        JudgeDac1(measured, input, record);
    JudgeTemperature(measured, record);
    // Each quantity's verdict is set here, so this loop has to end before the record's own verdict
    // is taken as the worst of them.
    for (int32_t q = 0; q < record->quantityCount; q++)
        CloseQuantity(&record->quantities[q], record);
    record->verdict = WorstVerdict(record->quantities, record->quantityCount);
}
