/*
 * Ties each calibration option to its procedure, the slots for its accepted constants and its
 * range figures in one table, and finds a row by option number. The lookup indexes the table
 * directly instead of searching it, so row order matters. Compile-time checks hold that order, the
 * row count and the ownership of slots, and a table edit that breaks one of them does not build.
 */
#include "calibration/cal_option.h"

#include "calibration/cal_constants.h"
#include "driver/morvaneio.h"

namespace {

// Indexed by option - 1.
constexpr CalOptionEntry OPTIONS[] = {
    {CAL_OPTION_PM_5V, "-5V to +5V", CAL_KIND_INPUT_RANGE, 16, 17, RANGE_PM_5V, 4.0, 10.0, 0},
    {CAL_OPTION_PM_5V_APEX, "-5V to +5V (Vantrel Apex)", CAL_KIND_INPUT_RANGE, 64, 65, RANGE_PM_5V, 4.0, 10.0, 1},
    {CAL_OPTION_0_5V, "0V to +5V", CAL_KIND_INPUT_RANGE, 0, 1, RANGE_0_5V, 4.0, 5.0, 0},
    {CAL_OPTION_0_5V_APEX, "0V to +5V (Vantrel Apex)", CAL_KIND_INPUT_RANGE, 48, 49, RANGE_0_5V, 4.0, 5.0, 1},
    {CAL_OPTION_0_2V5, "0V to +2.5V", CAL_KIND_INPUT_RANGE, 2, 3, RANGE_0_2V5, 2.0, 2.5, 0},
    {CAL_OPTION_0_1V25, "0V to +1.25V", CAL_KIND_INPUT_RANGE, 4, 5, RANGE_0_1V25, 1.0, 1.25, 0},
    {CAL_OPTION_0_0V625, "0V to +0.625V", CAL_KIND_INPUT_RANGE, 6, 7, RANGE_0_0V625, 0.5, 0.625, 0},
    {CAL_OPTION_DAC0, "DAC0", CAL_KIND_OUTPUT, 32, 33, 0, 0.0, 0.0, 0},
    {CAL_OPTION_DAC1, "DAC1", CAL_KIND_OUTPUT, 34, 35, 0, 0.0, 0.0, 0},
    {CAL_OPTION_TEMPERATURE, "Temperature", CAL_KIND_TEMPERATURE, 36, CAL_NO_SLOT, 0, 0.0, 0.0, 0},
};

constexpr int32_t OPTION_COUNT = (int32_t)(sizeof(OPTIONS) / sizeof(OPTIONS[0]));

// The lookup accepts options up to CAL_OPTION_TEMPERATURE, so a shorter table would be indexed
// past its end.
static_assert(OPTION_COUNT == CAL_OPTION_TEMPERATURE, "one row for each of the options 1 to 10");

constexpr bool RowsAreInOptionOrder() {
    for (int32_t i = 0; i < OPTION_COUNT; i++) {
        if (OPTIONS[i].option != CAL_OPTION_PM_5V + i)
            return false;
    }
    return true;
}
static_assert(RowsAreInOptionOrder(), "row option - 1 describes option");

constexpr bool SlotIsInTable(int32_t slot) { return slot >= 0 && slot < CAL_CONSTANT_COUNT; }

// Each slot lies in the device's table and belongs to one option only, and
// only the temperature has no offset: an accepted value never lands in
// another option's place.
constexpr bool SlotsAreOwnedOnce() {
    for (int32_t i = 0; i < OPTION_COUNT; i++) {
        const CalOptionEntry &row = OPTIONS[i];
        if (!SlotIsInTable(row.slopeSlot))
            return false;
        // Both sides must agree: a temperature row with an offset slot fails, and so does any
        // other row without one.
        if ((row.offsetSlot == CAL_NO_SLOT) != (row.kind == CAL_KIND_TEMPERATURE))
            return false;
        if (row.offsetSlot != CAL_NO_SLOT && (!SlotIsInTable(row.offsetSlot) || row.offsetSlot == row.slopeSlot))
            return false;
        for (int32_t j = 0; j < i; j++) {
            const CalOptionEntry &other = OPTIONS[j];
            // slopeSlot has passed SlotIsInTable, so it is not negative and cannot match another
            // row's CAL_NO_SLOT.
            if (row.slopeSlot == other.slopeSlot || row.slopeSlot == other.offsetSlot)
                return false;
            bool offsetTaken = row.offsetSlot == other.slopeSlot || row.offsetSlot == other.offsetSlot;
            // CAL_NO_SLOT marks an absence, so two rows without an offset would not count as
            // sharing a slot.
            if (row.offsetSlot != CAL_NO_SLOT && offsetTaken)
                return false;
        }
    }
    return true;
}
static_assert(SlotsAreOwnedOnce(), "every slot in the table, and no slot shared by two options");

}  // namespace

const CalOptionEntry *CalOptionEntryFor(int32_t option) {
    // The menu's 11 and 12 have no row, so they get nullptr like any number out of range.
    if (option < CAL_OPTION_PM_5V || option > CAL_OPTION_TEMPERATURE)
        return nullptr;
    return &OPTIONS[option - CAL_OPTION_PM_5V];
}

const char *CalOptionName(int32_t option) {
    const CalOptionEntry *entry = CalOptionEntryFor(option);
    return entry != nullptr ? entry->name : "";
}

// A flag of 2 counts as Apex here, though CalibrateInputRange reads at resolution 18 only for
// exactly 1.
bool IsApexEdition(double edition) { return !(edition == EDITION_STANDARD); }
