#include "vantrel-device/verification/verify_points.h"

#include <math.h>

#include <stdio.h>
#include <string.h>

#include "calibration/accuracy.h"
#include "calibration/cal_constants.h"
#include "calibration/cal_option.h"
#include "vantrel-device/record/record_text.h"
#include "vantrel-device/verification/verify_budget.h"

namespace {

const double COUNTS_OVER_SPAN = 131072.0;  // 2^17 counts over a range's span at resolution 17
const double FINE_COUNTS = 256.0;          // resolution 18 counts 256 times finer

void Judge(RecordPoint *point, const RecordQuantity *quantity, const PointBudget *budget, DecisionRule rule) {
    point->error = point->device - point->reference;
    point->limit = QuantityLimit(quantity, point->device);
    point->uncertainty = ExpandedUncertainty(CombinedUncertainty(budget));
    point->tur = TestUncertaintyRatio(point->limit, point->uncertainty);
    point->decidable = point->tur >= 1.0;
    point->verdict = Decide(rule, point->error, point->limit, point->uncertainty);
}

double MeterAccuracy(const VerificationRecord *record, double reading) {
    if (!record->traceable)
        return 0.0;
    return record->meter.accuracyFraction * fabs(reading) + record->meter.accuracyFixed;
}

RecordPoint *AddPoint(RecordQuantity *quantity, double nominal, double reference, double device) {
    RecordPoint *point = &quantity->points[quantity->pointCount++];
    *point = RecordPoint{};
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
    snprintf(quantity->traceability, sizeof quantity->traceability, "%s", MethodTraceability(option));
    const char *exclusion = MethodExclusion(option);
    if (exclusion != nullptr && record->exclusionCount < RECORD_EXCLUSION_LIMIT)
        snprintf(record->exclusions[record->exclusionCount++], FREE_TEXT_SIZE, "%s", exclusion);
    return quantity;
}

PointBudget SampleBudget(const SampleMean *reading, double count) {
    PointBudget budget = {};
    budget.samples = reading->count;
    budget.sampleDeviation = reading->deviation;
    budget.deviceCount = count;
    return budget;
}

void JudgeRange(const Measurements *measured, const RangeReadings *range, VerificationRecord *report) {
    RecordQuantity *quantity = AddQuantity(report, range->option, range->resolution);
    double count = RangeCount(range->option, range->resolution);
    // The zero reference is exactly 0 V: no reference term.
    PointBudget zero = SampleBudget(&range->zero, count);
    Judge(AddPoint(quantity, 0.0, 0.0, range->zero.mean), quantity, &zero, report->rule);
    for (int32_t i = 0; i < VERIFY_VOLT_COUNT; i++) {
        if (!RangeCovers(range->option, VERIFY_VOLTS[i]))
            continue;
        const TypedReading *meter = &measured->meter[i];
        PointBudget budget = SampleBudget(&range->points[i], count);
        budget.typedResolution = meter->resolution;
        budget.referenceAccuracy = MeterAccuracy(report, meter->value);
        Judge(AddPoint(quantity, VERIFY_VOLTS[i], meter->value, range->points[i].mean), quantity, &budget,
              report->rule);
    }
}

void JudgeDac0(const Measurements *measured, VerificationRecord *report) {
    RecordQuantity *quantity = AddQuantity(report, CAL_OPTION_DAC0, 0);
    for (int32_t i = 0; i < VERIFY_VOLT_COUNT; i++) {
        const TypedReading *meter = &measured->meter[i];
        PointBudget budget = {};
        budget.typedResolution = meter->resolution;
        budget.referenceAccuracy = MeterAccuracy(report, meter->value);
        Judge(AddPoint(quantity, VERIFY_VOLTS[i], meter->value, VERIFY_VOLTS[i]), quantity, &budget, report->rule);
    }
}

// DAC1 is measured on AIN1 through the 0 V to +5 V range, which the meter
// has just verified on AIN0 (the inputs share their constants): what AIN1
// reads stands for the voltage that the range's points, reading against
// reference, put there. Its noise and the range's own uncertainty count
// in the reference's volts.
void JudgeDac1(const Measurements *measured, const RecordQuantity *input, VerificationRecord *report) {
    RecordQuantity *quantity = AddQuantity(report, CAL_OPTION_DAC1, 0);
    double count = RangeCount(CAL_OPTION_0_5V, STANDARD_RESOLUTION);
    for (int32_t i = 0; i < VERIFY_VOLT_COUNT; i++) {
        const SampleMean *reading = &measured->dac1[i];
        InputReference through = InputReferenceAt(input, reading->mean);
        PointBudget budget = SampleBudget(reading, count);
        budget.sampleDeviation *= through.scale;
        budget.deviceCount *= through.scale;
        budget.chainUncertainty = through.uncertainty;
        Judge(AddPoint(quantity, VERIFY_VOLTS[i], through.volts, VERIFY_VOLTS[i]), quantity, &budget, report->rule);
    }
}

void JudgeTemperature(const Measurements *measured, VerificationRecord *report) {
    RecordQuantity *quantity = AddQuantity(report, CAL_OPTION_TEMPERATURE, 0);
    const TypedReading *typed = &measured->thermometer;
    PointBudget budget = SampleBudget(&measured->sensor, measured->sensorCount);
    budget.typedResolution = typed->resolution;
    budget.referenceAccuracy = report->traceable ? report->thermometer.accuracyFixed : 0.0;
    Judge(AddPoint(quantity, typed->value, typed->value, measured->sensor.mean - KELVIN_OFFSET), quantity, &budget,
          report->rule);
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
    return entry != nullptr && entry->kind == CAL_KIND_INPUT_RANGE && point->nominal == 0.0;
}

const char *MethodTraceability(int32_t option) {
    if (option == CAL_OPTION_DAC1)
        return "AIN1 on the 0V to +5V range, itself verified against the reference meter";
    if (option == CAL_OPTION_TEMPERATURE)
        return "the thermometer";
    return "the reference meter";
}

const char *MethodExclusion(int32_t option) {
    const CalOptionEntry *entry = CalOptionEntryFor(option);
    if (entry == nullptr || entry->kind != CAL_KIND_INPUT_RANGE || entry->rangeCode != RANGE_PM_5V)
        return nullptr;
    if (option == CAL_OPTION_PM_5V_APEX)
        return "-5V to +5V (Vantrel Apex): the negative half, -5 V to 0 V, is not verified: DAC0 gives no "
               "negative voltage";
    return "-5V to +5V: the negative half, -5 V to 0 V, is not verified: DAC0 gives no negative voltage";
}

bool RangeCovers(int32_t option, double volts) {
    const CalOptionEntry *entry = CalOptionEntryFor(option);
    double top = entry->rangeCode == RANGE_PM_5V ? entry->spanVolts / 2.0 : entry->spanVolts;
    return volts < top;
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
    through.uncertainty = fmax(a->uncertainty, b->uncertainty) * through.scale;
    return through;
}

void JudgeMeasurements(const Measurements *measured, VerificationRecord *report) {
    report->quantityCount = 0;
    report->exclusionCount = 0;
    const RecordQuantity *input = nullptr;
    for (int32_t r = 0; r < measured->rangeCount; r++) {
        JudgeRange(measured, &measured->ranges[r], report);
        if (measured->ranges[r].option == CAL_OPTION_0_5V)
            input = &report->quantities[report->quantityCount - 1];
    }
    JudgeDac0(measured, report);
    if (input != nullptr)
        JudgeDac1(measured, input, report);
    JudgeTemperature(measured, report);
    report->verdict = VERDICT_PASS;
    for (int32_t q = 0; q < report->quantityCount; q++) {
        RecordQuantity *quantity = &report->quantities[q];
        quantity->verdict = VERDICT_PASS;
        for (int32_t p = 0; p < quantity->pointCount; p++)
            quantity->verdict = WorseVerdict(quantity->verdict, quantity->points[p].verdict);
        report->verdict = WorseVerdict(report->verdict, quantity->verdict);
    }
}
