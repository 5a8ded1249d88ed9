#ifndef VANTREL_DEVICE_VERIFICATION_VERIFY_RESULT_H
#define VANTREL_DEVICE_VERIFICATION_VERIFY_RESULT_H

#include <stdint.h>

#include "calibration/accuracy.h"
#include "vantrel-device/constants/constants_file.h"
#include "vantrel-device/record/decision.h"
#include "vantrel-device/verification/verify_options.h"
#include "vantrel-device/verification/standards_file.h"

// The voltages DAC0 is set to: one typed meter reading at each serves
// DAC0 and every input range that covers it. The lowest stays where a
// healthy but drifted output (up to 25 mV and 0.8 % off) is within 10 % of
// it, so that the far-off question asks only about slips; the three lowest
// give the 0 V to +0.625 V range three points, and 4.5 V is as high as any
// output reaches through its constants.
const double VERIFY_VOLTS[] = {0.3, 0.45, 0.6, 1.2, 2.4, 3.6, 4.5};
enum {
    VERIFY_VOLT_COUNT = sizeof VERIFY_VOLTS / sizeof VERIFY_VOLTS[0],
    VERIFY_POINT_LIMIT = VERIFY_VOLT_COUNT + 1,  // and the zero reference
    VERIFY_QUANTITY_LIMIT = 10
};

struct VerifyPoint {
    double nominal;
    double reference;
    double device;
    double error;
    double limit;
    double uncertainty;  // U, k = 2
    double tur;
    bool decidable;
    Verdict verdict;
    bool zeroReference;  // the 0 V of channel 136, no entry
};

struct VerifyQuantity {
    int32_t option;
    double resolution;  // of an input range; 0 otherwise
    const AccuracyEntry *accuracy;
    bool negativeHalfExcluded;
    Verdict verdict;
    int32_t pointCount;
    VerifyPoint points[VERIFY_POINT_LIMIT];
};

struct VerifyReport {
    VerifyKind kind;
    DecisionRule rule;
    char date[UTC_TEXT_SIZE];
    char finished[UTC_TEXT_SIZE];
    double driverVersion;
    bool ethernet;
    const char *address;
    double edition;
    ConstantsTable table;
    bool traceable;
    ReferenceStandards standards;
    double temperatureStart;  // degrees C
    double temperatureEnd;
    int32_t quantityCount;
    VerifyQuantity quantities[VERIFY_QUANTITY_LIMIT];
    Verdict verdict;
};

#endif
