/*
 * Derives each window from the device's quantity facts, so voltages scale with their own span
 * while temperature takes fixed limits. EditionAccuracy uses the same facts to pick the row of the
 * accuracy table.
 */
#include "vantrel-device/record/figure_bounds.h"

#include "device_facts/device_facts.h"

namespace {

const double SPAN_REACH = 10.0;
const double ABSOLUTE_ZERO_CELSIUS = -KELVIN_OFFSET;
const double HIGHEST_READING_CELSIUS = 1000.0;

// The span of an quantity's voltages: an input range's, an output's full scale.
double VoltageSpan(const QuantityFacts *entry) {
    return entry->kind == QUANTITY_INPUT_RANGE ? entry->spanVolts : DAC_FULL_SCALE_V;
}

FigureWindow VoltageWindow(Quantity quantity) {
    const QuantityFacts *entry = QuantityFactsOf(quantity);
    // A full scale of 4.86 V gives -48.6 to 48.6. A quantity without facts gets reach 0, so no
    // figure but zero lies in its window.
    double reach = entry != nullptr ? SPAN_REACH * VoltageSpan(entry) : 0.0;
    return FigureWindow{-reach, reach};
}

}  // namespace

FigureWindow StimulusWindow(Quantity quantity) {
    if (quantity == QUANTITY_TEMPERATURE)
        return FigureWindow{BENCH_LOWEST_CELSIUS, BENCH_HIGHEST_CELSIUS};
    return VoltageWindow(quantity);
}

FigureWindow ReadingWindow(Quantity quantity) {
    if (quantity == QUANTITY_TEMPERATURE)
        return FigureWindow{ABSOLUTE_ZERO_CELSIUS, HIGHEST_READING_CELSIUS};
    return VoltageWindow(quantity);
}

bool InWindow(FigureWindow window, double value) { return value >= window.low && value <= window.high; }

const AccuracyEntry *EditionAccuracy(Quantity quantity, double edition) {
    const QuantityFacts *entry = QuantityFactsOf(quantity);
    if (entry == nullptr || !QuantityOnEdition(quantity, edition))
        return nullptr;
    // Only input ranges have rows by resolution; for the other kinds the row is looked up with
    // resolution 0.
    if (entry->kind != QUANTITY_INPUT_RANGE)
        return AccuracyFor(quantity, 0);
    bool fine = entry->apexOnly && edition == EDITION_APEX;
    return AccuracyFor(quantity, fine ? HIGH_RESOLUTION : STANDARD_RESOLUTION);
}
