#ifndef VANTREL_DEVICE_VERIFICATION_STANDARDS_FILE_H
#define VANTREL_DEVICE_VERIFICATION_STANDARDS_FILE_H

#include <stddef.h>

#include "vantrel-device/basics/calendar.h"
#include "vantrel-device/basics/free_text.h"
#include "vantrel-device/basics/problem.h"
#include "vantrel-device/record/record_model.h"

// The bench's reference standards, as a small text file made once:
//
//   vantrel-device standards 1
//   meter identification Bench multimeter DM-6, serial 21-0417
//   meter certificate C-2026-1183
//   meter due 2027-06-30
//   meter accuracy 0.000035 0.000005
//   thermometer identification Probe thermometer PT-100, serial 88-12
//   thermometer certificate C-2026-1184
//   thermometer due 2027-03-31
//   thermometer accuracy 0.1
//
// Each item once, in any order; lines starting with # and empty lines
// are passed over. The meter's accuracy is ±(fraction of reading + fixed
// volts), the thermometer's ±degrees C. Texts are free texts
// (basics/free_text.h); due dates YYYY-MM-DD.

enum { STANDARDS_FILE_LIMIT = 4096 };

struct ReferenceStandard {
    char identification[FREE_TEXT_SIZE];
    char certificate[FREE_TEXT_SIZE];
    char due[DAY_TEXT_SIZE];
    double fraction;  // of the reading; 0 for the thermometer
    double fixed;     // volts, or degrees C
};

struct ReferenceStandards {
    ReferenceStandard meter;
    ReferenceStandard thermometer;
};

// Returns 0 with *standards filled, or -1 with problem saying what is wrong.
int ParseStandardsFile(const char *text, size_t length, ReferenceStandards *standards,
                       char problem[PROBLEM_TEXT_SIZE]);

// True when the standard's due date lies before today ("YYYY-MM-DD").
bool IsOverdue(const ReferenceStandard *standard, const char *today);

// Reads the standards file at path and judges its due dates against today:
// one past its date is refused unless allowOverdue, and then noted on
// standard output. Returns 0, or -1 after saying on standard error why.
int LoadStandardsFile(const char *path, bool allowOverdue, const char *today, ReferenceStandards *standards);

// The standards as the record names them on today, and traceable.
void NameStandards(const ReferenceStandards *standards, const char *today, VerificationRecord *record);

#endif
