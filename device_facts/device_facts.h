// The Morvane Vantrel as its maker publishes it, described once for both
// programs: its editions, the scale of its readings, outputs and sensor,
// its quantities (seven input ranges, two outputs, the temperature sensor)
// with the slots of their constants, the accuracy each is verified against,
// and the points the programs test it at. vantrel-cal's option table and
// procedures take their numbers from here, vantrel-device all it knows of
// the device; neither holds a figure of the device of its own.
#ifndef DEVICE_FACTS_DEVICE_FACTS_H
#define DEVICE_FACTS_DEVICE_FACTS_H

#include <stdint.h>

#include "driver/morvaneio.h"

// ---- Editions

// The edition flag reads 1 on a Vantrel Apex and 0 on a standard Vantrel.
const int32_t EDITION_STANDARD = 0;
const int32_t EDITION_APEX = 1;

// The edition rule of both programs: a flag other than 0 (EDITION_STANDARD)
// is a Vantrel Apex, which has the Apex-only ranges; NaN is not 0.
bool IsApexEdition(double edition);

// The name of the device an edition flag stands for, by that rule:
// "Vantrel Apex" or "Vantrel"; both, the Vantrel's first, as a record's
// edition may hold them.
enum { EDITION_NAME_COUNT = 2 };
extern const char *const EDITION_NAMES[EDITION_NAME_COUNT];
const char *EditionName(double edition);

// ---- Readings

// Inputs read at resolution 17; an Apex-only range of a Vantrel Apex reads
// at 18 too, on a scale FINE_COUNTS times finer.
constexpr double STANDARD_RESOLUTION = 17;
constexpr double HIGH_RESOLUTION = 18;
const double FINE_COUNTS = 256.0;
const double HIGH_RESOLUTION_SCALE = 0.00390625;  // 1 / FINE_COUNTS

// At resolution 17 a range's span is 2^17 counts.
const double COUNTS_OVER_SPAN = 131072.0;

// ---- Outputs

// Output codes are on a 12-bit scale: DAC_CODE_SPAN codes for
// DAC_FULL_SCALE_V volts.
const double DAC_CODE_SPAN = 4096.0;
const double DAC_LAST_CODE = DAC_CODE_SPAN - 1.0;
const double DAC_FULL_SCALE_V = 4.86;
const double VOLTS_TO_DAC_CODE = 0.20576131687242796;  // 1 / DAC_FULL_SCALE_V

// The uncalibrated output code that nominally gives volts.
inline double NominalDacCode(double volts) { return volts * VOLTS_TO_DAC_CODE * DAC_CODE_SPAN; }

// ---- The temperature sensor

// It reads kelvin, nominally a hundredth of a kelvin a count.
const double KELVIN_OFFSET = 273.15;
const double NOMINAL_KELVIN_PER_COUNT = 0.01;

// ---- Quantities and the slots of their constants

// Numbered as vantrel-cal's menu numbers the options that calibrate them,
// which is how a record names them.
enum Quantity : int32_t {
    QUANTITY_PM_5V = 1,
    QUANTITY_PM_5V_APEX = 2,
    QUANTITY_0_5V = 3,
    QUANTITY_0_5V_APEX = 4,
    QUANTITY_0_2V5 = 5,
    QUANTITY_0_1V25 = 6,
    QUANTITY_0_0V625 = 7,
    QUANTITY_DAC0 = 8,
    QUANTITY_DAC1 = 9,
    QUANTITY_TEMPERATURE = 10
};
enum { QUANTITY_COUNT = 10 };

enum QuantityKind { QUANTITY_INPUT_RANGE, QUANTITY_OUTPUT, QUANTITY_SENSOR };

// The offset slot of the sensor, which has no offset.
const int32_t NO_SLOT = -1;

// rangeCode, lowVolts, spanVolts, topVolts and apexOnly are the input
// ranges'; an output's number is quantity - QUANTITY_DAC0.
struct QuantityFacts {
    Quantity quantity;
    const char *name;    // as vantrel-cal's menu and headers print it, and a record names it
    QuantityKind kind;
    int32_t slopeSlot;   // where its constants are in the device's table
    int32_t offsetSlot;  // NO_SLOT for the sensor
    int32_t rangeCode;   // what the device's input is set to
    double lowVolts;     // the range's lowest voltage
    double spanVolts;    // and its width, which percent errors are taken of
    double topVolts;     // the highest voltage vantrel-cal calibrates the range at
    bool apexOnly;       // only a Vantrel Apex has the range
};

// Indexed by quantity - 1.
inline constexpr QuantityFacts QUANTITIES[QUANTITY_COUNT] = {
    {QUANTITY_PM_5V, "-5V to +5V", QUANTITY_INPUT_RANGE, 16, 17, RANGE_PM_5V, -5.0, 10.0, 4.0, false},
    {QUANTITY_PM_5V_APEX, "-5V to +5V (Vantrel Apex)", QUANTITY_INPUT_RANGE, 64, 65, RANGE_PM_5V, -5.0, 10.0, 4.0, true},
    {QUANTITY_0_5V, "0V to +5V", QUANTITY_INPUT_RANGE, 0, 1, RANGE_0_5V, 0.0, 5.0, 4.0, false},
    {QUANTITY_0_5V_APEX, "0V to +5V (Vantrel Apex)", QUANTITY_INPUT_RANGE, 48, 49, RANGE_0_5V, 0.0, 5.0, 4.0, true},
    {QUANTITY_0_2V5, "0V to +2.5V", QUANTITY_INPUT_RANGE, 2, 3, RANGE_0_2V5, 0.0, 2.5, 2.0, false},
    {QUANTITY_0_1V25, "0V to +1.25V", QUANTITY_INPUT_RANGE, 4, 5, RANGE_0_1V25, 0.0, 1.25, 1.0, false},
    {QUANTITY_0_0V625, "0V to +0.625V", QUANTITY_INPUT_RANGE, 6, 7, RANGE_0_0V625, 0.0, 0.625, 0.5, false},
    {QUANTITY_DAC0, "DAC0", QUANTITY_OUTPUT, 32, 33, 0, 0.0, 0.0, 0.0, false},
    {QUANTITY_DAC1, "DAC1", QUANTITY_OUTPUT, 34, 35, 0, 0.0, 0.0, 0.0, false},
    {QUANTITY_TEMPERATURE, "Temperature", QUANTITY_SENSOR, 36, NO_SLOT, 0, 0.0, 0.0, 0.0, false},
};

// The row of a quantity's number, 1 to 10; nullptr for any other number.
const QuantityFacts *QuantityFactsOf(int32_t number);

// Its name, "" for a number that is no quantity.
const char *QuantityName(int32_t number);

// True when a device of this edition flag has the quantity: the Apex-only
// ranges only on a Vantrel Apex (IsApexEdition).
bool QuantityOnEdition(int32_t number, double edition);

// The top of an input range: 5 V for -5 V to +5 V.
inline double RangeHighVolts(const QuantityFacts *range) { return range->lowVolts + range->spanVolts; }

// True when the input range reaches volts: below its top.
bool RangeCovers(Quantity range, double volts);

// Which quantity's constant a slot holds.
struct SlotOwner {
    Quantity quantity;
    const char *name;
    bool isSlope;  // slope, else offset
};

// True with *owner filled when a quantity's constant is in slot.
bool FindSlotOwner(int32_t slot, SlotOwner *owner);

// "0V to +5V slope" for a quantity's slot, "" for another.
void DescribeSlot(int32_t slot, char *text, int32_t size);

// ---- Accuracy

// The Vantrel's published accuracy: the limit of error of each quantity as
// ±(fraction of the reading + fixed), in volts or, for the temperature
// sensor, in degrees Celsius (its fraction is 0). These are this project's
// figures for the simulated Vantrel; the maker's own figures for a real
// device replace them here and nowhere else.
struct AccuracyEntry {
    Quantity quantity;
    double resolution;  // the input resolution it holds at; 0 for the outputs and the sensor
    double fraction;    // of the reading
    double fixed;       // volts, or degrees C
};

// The row of a quantity at a resolution. An Apex-only range read at
// resolution 17 (an edition flag other than 0 and 1) holds what the same
// range holds at 17. nullptr for a quantity or resolution without one.
const AccuracyEntry *AccuracyFor(int32_t quantity, double resolution);

// fraction × |reading| + fixed.
double LimitOfError(const AccuracyEntry *entry, double reading);

// ---- Test points

// vantrel-cal calibrates an output at these voltages, measured through the
// 0 V to +5 V input; an input range at 0 V, a quarter, a half and three
// quarters of its topVolts, and topVolts.
const double DAC_TEST_VOLTS[] = {0.5, 1.0, 2.0, 3.0, 4.5};

// verify sets DAC0 to these voltages: one typed meter reading at each
// serves DAC0 and every input range that covers it. The lowest stays where
// a healthy but drifted output (up to 25 mV and 0.8 % off) is within 10 %
// of it, so that the far-off question asks only about slips; the three
// lowest give the 0 V to +0.625 V range three points, and 4.5 V is as high
// as any output reaches through its constants.
const double VERIFY_VOLTS[] = {0.3, 0.45, 0.6, 1.2, 2.4, 3.6, 4.5};
enum { VERIFY_VOLT_COUNT = sizeof VERIFY_VOLTS / sizeof VERIFY_VOLTS[0] };

#endif
