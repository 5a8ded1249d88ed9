// The one model of a verification record: what verify measured and
// decided, as it fills it in and writes it (record_write), and as
// certificate and history read it back (record_read). Its text is JSON,
// doc/verification-record.md; record.schema.json is its schema.
#ifndef VANTREL_DEVICE_RECORD_RECORD_MODEL_H
#define VANTREL_DEVICE_RECORD_RECORD_MODEL_H

#include <stdint.h>

#include "vantrel-device/basics/calendar.h"
#include "vantrel-device/basics/free_text.h"
#include "vantrel-device/constants/constants_file.h"
#include "vantrel-device/record/decision.h"

enum {
    RECORD_QUANTITY_LIMIT = 10,  // one per option 1 to 10
    RECORD_POINT_LIMIT = 32,
    RECORD_EXCLUSION_LIMIT = 16,
    RECORD_VERSION_SIZE = 16,
    RECORD_CHECKSUM_SIZE = 9     // 8 hex digits and the terminator
};

// In the order history sorts two records of the same time.
enum RecordKind { RECORD_AS_FOUND, RECORD_AS_LEFT, RECORD_VERIFICATION, RECORD_KIND_COUNT };

// A reference standard as the record names it.
struct RecordStandard {
    bool present;  // false: none was named (null in the record)
    char identification[FREE_TEXT_SIZE];
    char certificate[FREE_TEXT_SIZE];
    char due[DAY_TEXT_SIZE];
    bool overdue;              // due lies before the record's UTC day
    double accuracyFraction;   // the meter's stated accuracy: of the reading ...
    double accuracyFixed;      // ... and fixed, volts; the thermometer's: degrees C (its fraction 0)
};

struct RecordPoint {
    double nominal;      // the test value asked for
    double reference;    // the true value, as the reference gives it
    double device;       // what the device says
    double error;        // device - reference
    double limit;        // the limit of error at device
    double uncertainty;  // U of error, k = 2
    double tur;          // limit / uncertainty
    bool decidable;      // tur >= 1
    Verdict verdict;
};

struct RecordQuantity {
    int32_t option;  // 1 to 10, the option of vantrel-cal that calibrates it
    char name[FREE_TEXT_SIZE];
    bool celsius;  // the unit: degrees C, else V
    double limitFraction;
    double limitFixed;
    char traceability[FREE_TEXT_SIZE];
    Verdict verdict;  // its worst point's
    int32_t pointCount;
    RecordPoint points[RECORD_POINT_LIMIT];
};

struct VerificationRecord {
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
    ConstantsTable table;
    char tableCrc32[RECORD_CHECKSUM_SIZE];
    bool traceable;                // the meter and the thermometer are both named
    bool allowOverdue;
    RecordStandard meter;
    RecordStandard thermometer;
    double temperatureStart;       // the device's own sensor, degrees C
    double temperatureEnd;
    DecisionRule rule;
    char ruleStatement[FREE_TEXT_SIZE];
    int32_t exclusionCount;
    char exclusions[RECORD_EXCLUSION_LIMIT][FREE_TEXT_SIZE];
    int32_t quantityCount;
    RecordQuantity quantities[RECORD_QUANTITY_LIMIT];  // in option order
    Verdict verdict;               // its worst quantity's
};

#endif
