#include "vantrel-device/record/figure_bounds.h"

#include "calibration/cal_option.h"
#include "device_facts/device_facts.h"

namespace {

const double SPAN_REACH = 10.0;
const double ABSOLUTE_ZERO_CELSIUS = -KELVIN_OFFSET;
const double HIGHEST_READING_CELSIUS = 1000.0;

// The span of an option's voltages: an input range's, an output's full scale.
double VoltageSpan(const CalOptionEntry *entry) {
    return entry->kind == CAL_KIND_INPUT_RANGE ? entry->spanVolts : DAC_FULL_SCALE_V;
}

FigureWindow VoltageWindow(int32_t option) {
    const CalOptionEntry *entry = CalOptionEntryFor(option);
    double reach = entry != nullptr ? SPAN_REACH * VoltageSpan(entry) : 0.0;
    return FigureWindow{-reach, reach};
}

}  // namespace

FigureWindow StimulusWindow(int32_t option) {
    if (option == CAL_OPTION_TEMPERATURE)
        return FigureWindow{BENCH_LOWEST_CELSIUS, BENCH_HIGHEST_CELSIUS};
    return VoltageWindow(option);
}

FigureWindow ReadingWindow(int32_t option) {
    if (option == CAL_OPTION_TEMPERATURE)
        return FigureWindow{ABSOLUTE_ZERO_CELSIUS, HIGHEST_READING_CELSIUS};
    return VoltageWindow(option);
}

bool InWindow(FigureWindow window, double value) { return value >= window.low && value <= window.high; }

const AccuracyEntry *EditionAccuracy(int32_t option, double edition) {
    const CalOptionEntry *entry = CalOptionEntryFor(option);
    if (entry == nullptr || !QuantityOnEdition(option, edition))
        return nullptr;
    if (entry->kind != CAL_KIND_INPUT_RANGE)
        return AccuracyFor(option, 0);
    bool fine = entry->apexOnly && edition == EDITION_APEX;
    return AccuracyFor(option, fine ? HIGH_RESOLUTION : STANDARD_RESOLUTION);
}
