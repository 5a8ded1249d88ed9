// The one model of a verification record: what verify measured and
// decided, as it fills it in and writes it (record_write), and as
// certificate and history read it back (record_read). Its text is JSON,
// doc/verification-record.md; record_description.h describes its fields
// once, for the writer, the reader and the tests; record.schema.json is
// its schema. verify
// writes format 4: each point's test value beside the value set or read,
// and, when a reference was read over SCPI, the instrument's identity and
// each point's reference readings. The reader also reads format 3
// (record-3.schema.json: format 4 but the test values, only for a
// reference read over SCPI), format 2 (record-2.schema.json: neither) and
// format 1, whose budget, conditions and item were not recorded
// (hasBudget, hasConditions false); their points' test values are matched
// to the nearest of the test table (testValueMatched).
#ifndef VANTREL_DEVICE_RECORD_RECORD_MODEL_H
#define VANTREL_DEVICE_RECORD_RECORD_MODEL_H

#include <stdint.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/basics/calendar.h"
#include "vantrel-device/basics/free_text.h"
#include "vantrel-device/constants/constants_file.h"
#include "vantrel-device/record/decision.h"

enum {
    RECORD_FORMAT_VERSION = 4,             // what verify writes; 1 to 3 are still read
    RECORD_INSTRUMENT_FORMAT_VERSION = 3,  // the first with a reference read over SCPI (format 2 held typed ones)
    RECORD_TEST_VALUE_FORMAT_VERSION = 4,  // the first that states each point's test value
    RECORD_IDENTITY_SIZE = 64,   // one field of an instrument's *IDN?
    RECORD_QUANTITY_LIMIT = 10,  // one per option 1 to 10
    RECORD_POINT_LIMIT = 32,
    RECORD_EXCLUSION_LIMIT = 16,
    RECORD_VERSION_SIZE = 16,
    RECORD_CHECKSUM_SIZE = 9,    // 8 hex digits and the terminator
    STANDARD_RANGE_LIMIT = 8,
    BUDGET_COMPONENT_LIMIT = 8
};

// In the order history sorts two records of the same time.
enum RecordKind { RECORD_AS_FOUND, RECORD_AS_LEFT, RECORD_VERIFICATION, RECORD_KIND_COUNT };

// What a standard's stated accuracy is: a specification limit, no
// confidence given (rectangular), or an expanded uncertainty with its k
// (normal).
enum AccuracyKind { ACCURACY_SPECIFICATION, ACCURACY_EXPANDED, ACCURACY_KIND_COUNT };

// A standard's accuracy on one of its ranges: readingFraction of |reading|
// + rangeFraction of the range's full scale + fixed.
struct StandardAccuracy {
    double range;            // the range's full scale, in the unit; 0: one accuracy for every reading
    double readingFraction;
    double rangeFraction;
    double fixed;            // in the unit (volts, degrees C)
    AccuracyKind kind;
    double coverageFactor;   // k of an expanded uncertainty; 0 for a specification
};

// A standard that verify read over SCPI (format 3): who it says it is, and
// how it was read. The fields of *IDN? are free texts.
struct RecordInstrument {
    char maker[RECORD_IDENTITY_SIZE];
    char model[RECORD_IDENTITY_SIZE];
    char serial[RECORD_IDENTITY_SIZE];
    char firmware[RECORD_IDENTITY_SIZE];
    double range;       // the meter's fixed DC range it read on, in volts; 0: the thermometer (none set)
    double resolution;  // the resolution it took there, in the unit; 0: not known (the thermometer)
    int32_t readings;   // readings averaged for each reference
    double settle;      // seconds waited after an output was set; 0 for the thermometer
};

// A reference standard as the record names it: the bench's, from the
// standards file, or the stated default verify takes without one.
struct RecordStandard {
    bool named;  // false: the stated default, not a named instrument; no certificate, no due date
    char identification[FREE_TEXT_SIZE];  // for the default, what it is taken to be
    char certificate[FREE_TEXT_SIZE];     // "" when not named
    char due[DAY_TEXT_SIZE];              // "" when not named
    bool overdue;                         // due lies before the record's UTC day
    int32_t rangeCount;                   // 1 or more; in increasing range
    StandardAccuracy ranges[STANDARD_RANGE_LIMIT];
    bool hasInstrument;                   // read over SCPI (format 3); false: its readings typed
    RecordInstrument instrument;
};

enum ReferenceSource { REFERENCE_NONE, REFERENCE_METER, REFERENCE_THERMOMETER, REFERENCE_INPUT, REFERENCE_SOURCE_COUNT };

// Where a point's reference comes from, and the standard's terms there.
struct ReferenceTerms {
    ReferenceSource source;  // none: the zero reference, exactly 0 V
    double range;            // the standard's range its reading was taken on (its full scale; 0: its only one)
    double readingPart;      // the standard's accuracy there: the part of the reading ...
    double rangePart;        // ... and the part of the range, with the fixed part
    AccuracyKind kind;
    double coverageFactor;   // of an expanded uncertainty, or of the input a reference comes through
    double inputUncertainty; // REFERENCE_INPUT: the expanded uncertainty of the input's reference, scaled
};

enum Distribution { DISTRIBUTION_NORMAL, DISTRIBUTION_RECTANGULAR, DISTRIBUTION_COUNT };

// One contribution to a point's standard uncertainty.
struct BudgetComponent {
    char source[48];  // "samples", "device count", "typed digit", "meter, of reading", ...
    Distribution distribution;
    double standardUncertainty;
};

// A point's budget: its inputs, from which every component, u_c and U
// follow (record/budget.h computes them, for verify and for the reader).
struct PointBudget {
    int32_t samples;     // readings averaged; 0 when the device's value is set, not read
    double spread;       // their standard deviation
    double count;        // one count of the device's reading there, in the unit; 0 when not read
    double typed;        // the last digit typed of the reference; 0 when none is typed
    // A reference read over SCPI (format 3): the mean of this many
    // readings, their standard deviation, and the instrument's resolution;
    // 0 readings when the reference is typed or has no reading.
    int32_t referenceReadings;
    double referenceSpread;
    double referenceResolution;
    ReferenceTerms reference;
    int32_t componentCount;
    BudgetComponent components[BUDGET_COMPONENT_LIMIT];
    double combined;        // u_c
    double coverageFactor;  // k: the 95 % interval of the components' distribution over u_c
};

struct RecordPoint {
    // What the point tests: the value the test asks for (record/test_values.h:
    // 0.3 ... 4.5 V, 0 at an input's zero reference). None for the sensor's
    // one point, taken wherever the room is, nor for a point of an earlier
    // format near no test value.
    bool hasTestValue;
    double testValue;
    bool testValueMatched;  // an earlier format's point, which states none: the test value nearest its nominal
    double nominal;      // the value it was taken at: the voltage set (on a whole code), 0 at the zero
                         // reference, the thermometer's reading for the sensor
    double reference;    // the true value, as the reference gives it
    double device;       // what the device says
    double error;        // device - reference
    double limit;        // the limit of error at device
    double uncertainty;  // U of error, about 95 %
    double tur;          // limit / uncertainty
    bool decidable;      // tur >= 1
    DecisionRule rule;   // the rule that decided it: simple only at a TUR of SIMPLE_TUR_AT_LEAST or more
    double halfCode;     // DAC0 and DAC1: half a code, which any voltage between codes may add; else 0
    // k as the record's text states it (its reader's; verify leaves it 0):
    // U over u_c, within 1e-6 of budget.coverageFactor, which the reader
    // works out again; 2 in format 1. What a DCC states, digit for digit.
    double statedCoverageFactor;
    Verdict verdict;
    PointBudget budget;  // all zero when the record has none (format 1)
};

struct RecordQuantity {
    Quantity option;  // by the number of the option of vantrel-cal that calibrates it, 1 to 10
    char name[FREE_TEXT_SIZE];
    bool celsius;  // the unit: degrees C, else V
    double limitFraction;
    double limitFixed;
    char limitSource[FREE_TEXT_SIZE];   // where the limit comes from; "" in format 1
    char traceability[FREE_TEXT_SIZE];
    double testedLow;    // the lowest and highest test value; both 0 in format 1
    double testedHigh;
    Verdict verdict;  // its worst point's
    int32_t pointCount;
    RecordPoint points[RECORD_POINT_LIMIT];
};

// The conditions the results were taken in.
struct RecordConditions {
    double temperature;            // the thermometer's reading, degrees C
    double deviceTemperatureStart; // the device's own sensor, through its constants, before ...
    double deviceTemperatureEnd;   // ... and after the measurements
    bool hasAmbientTemperature;    // false: not stated
    double ambientTemperature;     // degrees C
    bool hasHumidity;              // false: not stated
    double relativeHumidity;       // percent
};

// The item calibrated, as far as the record knows it.
struct RecordItem {
    char manufacturer[FREE_TEXT_SIZE];  // "Morvane"
    char model[FREE_TEXT_SIZE];         // the edition's name
    bool hasSerial;                     // false: not stated
    char serial[FREE_TEXT_SIZE];
};

struct VerificationRecord {
    int32_t formatVersion;         // 1 to 4
    RecordKind kind;
    char asset[FREE_TEXT_SIZE];
    bool hasTechnician;
    char technician[FREE_TEXT_SIZE];
    char date[UTC_TEXT_SIZE];      // started
    char finished[UTC_TEXT_SIZE];
    char toolVersion[RECORD_VERSION_SIZE];
    double driverVersion;
    bool ethernet;
    char address[FREE_TEXT_SIZE];  // "" over USB
    double editionFlag;
    bool apex;                     // IsApexEdition(editionFlag)
    RecordItem item;
    bool hasReceived;              // the day the item was received, when given
    char received[DAY_TEXT_SIZE];
    bool hasCondition;             // the item's condition, when given ("as received: no damage")
    char condition[FREE_TEXT_SIZE];
    ConstantsTable table;
    char tableCrc32[RECORD_CHECKSUM_SIZE];
    bool traceable;                // both standards named
    bool allowOverdue;
    RecordStandard meter;
    RecordStandard thermometer;
    bool hasConditions;            // false in format 1: only the device's own temperatures are known
    RecordConditions conditions;
    DecisionRule rule;             // the rule asked for
    char ruleStatement[FREE_TEXT_SIZE];
    int32_t exclusionCount;
    char exclusions[RECORD_EXCLUSION_LIMIT][FREE_TEXT_SIZE];
    int32_t quantityCount;
    RecordQuantity quantities[RECORD_QUANTITY_LIMIT];  // in option order
    Verdict verdict;               // its worst quantity's
    bool hasBudget;                // false in format 1: U was not recorded with its inputs
};

#endif
