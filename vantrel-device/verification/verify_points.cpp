#include "vantrel-device/verification/verify_points.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "calibration/accuracy.h"
#include "calibration/cal_constants.h"
#include "calibration/cal_option.h"
#include "vantrel-device/record/budget.h"
#include "vantrel-device/record/record_text.h"
#include "vantrel-device/record/standard_terms.h"

namespace {

const double COUNTS_OVER_SPAN = 131072.0;  // 2^17 counts over a range's span at resolution 17
const double FINE_COUNTS = 256.0;          // resolution 18 counts 256 times finer
const double DAC_LAST_CODE = DAC_CODE_SPAN - 1.0;

const char LIMIT_SOURCE[] = "the Vantrel's published accuracy, as vantrel-device's accuracy table holds it";

// error, limit, U from the budget, TUR, the rule the TUR allows, the verdict.
void Judge(RecordPoint *point, const RecordQuantity *quantity, DecisionRule rule) {
    point->error = point->device - point->reference;
    point->limit = QuantityLimit(quantity, point->device);
    point->uncertainty = EvaluateBudget(&point->budget);
    point->tur = TestUncertaintyRatio(point->limit, point->uncertainty);
    point->decidable = point->tur >= 1.0;
    point->rule = PointRule(rule, point->tur);
    point->verdict = DecidePoint(point->rule, point->error, point->halfCode, point->limit, point->uncertainty);
}

// A point that tests testValue (none: the sensor's one point), taken at nominal.
RecordPoint *AddPoint(RecordQuantity *quantity, const double *testValue, double nominal, double reference,
                      double device) {
    RecordPoint *point = &quantity->points[quantity->pointCount++];
    memset(point, 0, sizeof *point);
    point->hasTestValue = testValue != nullptr;
    point->testValue = testValue != nullptr ? *testValue : 0.0;
    point->nominal = nominal;
    point->reference = reference;
    point->device = device;
    return point;
}

RecordQuantity *AddQuantity(VerificationRecord *record, int32_t option, double resolution) {
    RecordQuantity *quantity = &record->quantities[record->quantityCount++];
    memset(quantity, 0, sizeof *quantity);
    quantity->option = option;
    snprintf(quantity->name, sizeof quantity->name, "%s", CalOptionName(option));
    quantity->celsius = option == CAL_OPTION_TEMPERATURE;
    const AccuracyEntry *accuracy = AccuracyFor(option, resolution);
    quantity->limitFraction = accuracy->fraction;
    quantity->limitFixed = accuracy->fixed;
    snprintf(quantity->limitSource, sizeof quantity->limitSource, "%s", LIMIT_SOURCE);
    snprintf(quantity->traceability, sizeof quantity->traceability, "%s", MethodTraceability(option));
    return quantity;
}

void SampleInputs(PointBudget *budget, const SampleMean *reading, double count) {
    budget->samples = reading->count;
    budget->spread = reading->deviation;
    budget->count = count;
}

// A reference typed (its last digit) or read over SCPI (its readings and
// the instrument's resolution).
void ReadingInputs(PointBudget *budget, const ReferenceReading *reading) {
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
    RecordPoint *zero = AddPoint(quantity, &zeroVolts, 0.0, 0.0, range->zero.mean);
    SampleInputs(&zero->budget, &range->zero, count);
    zero->budget.reference.source = REFERENCE_NONE;
    Judge(zero, quantity, record->rule);
    for (int32_t i = 0; i < VERIFY_VOLT_COUNT; i++) {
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
    RecordQuantity *quantity = AddQuantity(record, CAL_OPTION_DAC0, 0);
    double halfCode = OutputHalfCode(&record->table, CAL_OPTION_DAC0);
    for (int32_t i = 0; i < VERIFY_VOLT_COUNT; i++) {
        double volts = measured->outputVolts[0][i];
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
    RecordQuantity *quantity = AddQuantity(record, CAL_OPTION_DAC1, 0);
    double count = RangeCount(CAL_OPTION_0_5V, STANDARD_RESOLUTION);
    double halfCode = OutputHalfCode(&record->table, CAL_OPTION_DAC1);
    for (int32_t i = 0; i < VERIFY_VOLT_COUNT; i++) {
        const SampleMean *reading = &measured->dac1[i];
        InputReference through = InputReferenceAt(input, reading->mean);
        double volts = measured->outputVolts[1][i];
        RecordPoint *point = AddPoint(quantity, &VERIFY_VOLTS[i], volts, through.volts, volts);
        SampleInputs(&point->budget, reading, count);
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
    RecordQuantity *quantity = AddQuantity(record, CAL_OPTION_TEMPERATURE, 0);
    const ReferenceReading *thermometer = &measured->thermometer;
    RecordPoint *point =
        AddPoint(quantity, nullptr, thermometer->value, thermometer->value, measured->sensor.mean - KELVIN_OFFSET);
    SampleInputs(&point->budget, &measured->sensor, measured->sensorCount);
    ReadingInputs(&point->budget, thermometer);
    StandardTermsAt(&record->thermometer, REFERENCE_THERMOMETER, thermometer->value, &point->budget.reference);
    Judge(point, quantity, record->rule);
}

// The span its points test, and what of the quantity lies beyond it.
void CloseQuantity(RecordQuantity *quantity, VerificationRecord *record) {
    quantity->testedLow = quantity->points[0].nominal;
    quantity->testedHigh = quantity->points[0].nominal;
    for (int32_t p = 0; p < quantity->pointCount; p++) {
        const RecordPoint *point = &quantity->points[p];
        quantity->testedLow = fmin(quantity->testedLow, point->nominal);
        quantity->testedHigh = fmax(quantity->testedHigh, point->nominal);
    }
    quantity->verdict = WorstVerdict(quantity->points, quantity->pointCount);
    if (record->exclusionCount < RECORD_EXCLUSION_LIMIT &&
        MethodExclusion(quantity, record->exclusions[record->exclusionCount]))
        record->exclusionCount++;
}

}  // namespace

int32_t VerifiedRanges(double edition, int32_t options[VERIFY_QUANTITY_LIMIT],
                       double resolutions[VERIFY_QUANTITY_LIMIT]) {
    int32_t count = 0;
    for (int32_t option = CAL_OPTION_PM_5V; option <= CAL_OPTION_0_0V625; option++) {
        const CalOptionEntry *entry = CalOptionEntryFor(option);
        if (entry->apexOnly && !IsApexEdition(edition))
            continue;
        options[count] = option;
        resolutions[count] = RangeResolution(option, edition);
        count++;
    }
    return count;
}

double RangeResolution(int32_t option, double edition) {
    return CalOptionEntryFor(option)->apexOnly && edition == EDITION_APEX ? HIGH_RESOLUTION : STANDARD_RESOLUTION;
}

bool IsZeroReference(const RecordQuantity *quantity, const RecordPoint *point) {
    const CalOptionEntry *entry = CalOptionEntryFor(quantity->option);
    return entry != nullptr && entry->kind == CAL_KIND_INPUT_RANGE && point->nominal == 0.0 &&
           point->reference == 0.0;
}

double OnCodeVolts(const ConstantsTable *table, int32_t output, double volts) {
    const CalOptionEntry *entry = CalOptionEntryFor(CAL_OPTION_DAC0 + output);
    double slope = table->constants[entry->slopeSlot];  // codes per volt
    double offset = table->constants[entry->offsetSlot];
    if (!(slope > 0.0) || !isfinite(slope) || !isfinite(offset))
        return volts;
    double code = floor(volts * slope + offset + 0.5);
    if (code < 0.0 || code > DAC_LAST_CODE)
        return volts;
    return (code - offset) / slope;
}

const char *MethodTraceability(int32_t option) {
    if (option == CAL_OPTION_DAC1)
        return "AIN1 on the 0V to +5V range, itself verified against the reference meter";
    if (option == CAL_OPTION_TEMPERATURE)
        return "the thermometer";
    return "the reference meter";
}

bool MethodExclusion(const RecordQuantity *quantity, char text[FREE_TEXT_SIZE]) {
    const CalOptionEntry *entry = CalOptionEntryFor(quantity->option);
    double high = quantity->testedHigh;
    if (entry->kind == CAL_KIND_TEMPERATURE) {
        snprintf(text, FREE_TEXT_SIZE, "%.60s: tested at %.2f degrees C only", quantity->name, high);
        return true;
    }
    if (entry->kind == CAL_KIND_OUTPUT) {
        snprintf(text, FREE_TEXT_SIZE, "%.60s: below %.3f V and from %.3f V to its full scale, %.2f V, not tested",
                 quantity->name, quantity->testedLow, high, DAC_FULL_SCALE_V);
        return true;
    }
    double top = entry->rangeCode == RANGE_PM_5V ? entry->spanVolts / 2.0 : entry->spanVolts;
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

double RangeCount(int32_t option, double resolution) {
    double count = CalOptionEntryFor(option)->spanVolts / COUNTS_OVER_SPAN;
    return resolution == HIGH_RESOLUTION ? count / FINE_COUNTS : count;
}

InputReference InputReferenceAt(const RecordQuantity *input, double reading) {
    // The segment between the points whose readings hold the reading: the
    // points in order, 0 V first; past the ends, the end segments.
    int32_t upper = 1;
    while (upper < input->pointCount - 1 && input->points[upper].device < reading)
        upper++;
    const RecordPoint *a = &input->points[upper - 1];
    const RecordPoint *b = &input->points[upper];
    InputReference through;
    through.scale = fabs((b->reference - a->reference) / (b->device - a->device));
    through.volts = a->reference + (reading - a->device) * (b->reference - a->reference) / (b->device - a->device);
    // The wider of the two points' U, with its own k.
    const RecordPoint *wider = a->uncertainty >= b->uncertainty ? a : b;
    through.uncertainty = wider->uncertainty * through.scale;
    through.coverageFactor = wider->budget.coverageFactor;
    return through;
}

void JudgeMeasurements(const Measurements *measured, VerificationRecord *record) {
    record->quantityCount = 0;
    record->exclusionCount = 0;
    const RecordQuantity *input = nullptr;
    for (int32_t r = 0; r < measured->rangeCount; r++) {
        JudgeRange(measured, &measured->ranges[r], record);
        if (measured->ranges[r].option == CAL_OPTION_0_5V)
            input = &record->quantities[record->quantityCount - 1];
    }
    JudgeDac0(measured, record);
    if (input != nullptr)
        JudgeDac1(measured, input, record);
    JudgeTemperature(measured, record);
    for (int32_t q = 0; q < record->quantityCount; q++)
        CloseQuantity(&record->quantities[q], record);
    record->verdict = WorstVerdict(record->quantities, record->quantityCount);
}
