#include "calibration/cal_option.h"

#include "device_facts/device_facts.h"

namespace {

constexpr CalOptionKind KindOf(QuantityKind kind) {
    return kind == QUANTITY_INPUT_RANGE ? CAL_KIND_INPUT_RANGE
           : kind == QUANTITY_OUTPUT    ? CAL_KIND_OUTPUT
                                        : CAL_KIND_TEMPERATURE;
}

// An option calibrates the quantity of its number, its name and slots.
constexpr CalOptionEntry Option(CalOption option) {
    const QuantityFacts &q = QUANTITIES[option - CAL_OPTION_PM_5V];
    return {option, q.name, KindOf(q.kind), q.slopeSlot, q.offsetSlot,
            q.rangeCode, q.topVolts, q.spanVolts, q.apexOnly};
}

// Indexed by option - 1.
constexpr CalOptionEntry OPTIONS[] = {
    Option(CAL_OPTION_PM_5V), Option(CAL_OPTION_PM_5V_APEX), Option(CAL_OPTION_0_5V),   Option(CAL_OPTION_0_5V_APEX),
    Option(CAL_OPTION_0_2V5), Option(CAL_OPTION_0_1V25),     Option(CAL_OPTION_0_0V625), Option(CAL_OPTION_DAC0),
    Option(CAL_OPTION_DAC1),  Option(CAL_OPTION_TEMPERATURE),
};

constexpr int32_t OPTION_COUNT = (int32_t)(sizeof(OPTIONS) / sizeof(OPTIONS[0]));

// The lookup accepts options up to CAL_OPTION_TEMPERATURE, so a shorter table would be indexed
// past its end.
static_assert(OPTION_COUNT == CAL_OPTION_TEMPERATURE, "one row for each of the options 1 to 10");

// A record names a quantity by the number of the option that calibrates it.
constexpr bool OptionsAreTheirQuantities() {
    for (int32_t i = 0; i < OPTION_COUNT; i++) {
        if (OPTIONS[i].option != CAL_OPTION_PM_5V + i || QUANTITIES[i].quantity != OPTIONS[i].option)
            return false;
    }
    return true;
}
static_assert(OptionsAreTheirQuantities(), "row option - 1 describes option, which calibrates quantity option");

}  // namespace

// Options 1 to 10 are the quantities' numbers.
const CalOptionEntry *CalOptionEntryFor(int32_t option) {
    return QuantityFactsOf(option) != nullptr ? &OPTIONS[option - CAL_OPTION_PM_5V] : nullptr;
}

const char *CalOptionName(int32_t option) { return QuantityName(option); }
