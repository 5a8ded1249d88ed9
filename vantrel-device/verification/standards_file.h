#ifndef VANTREL_DEVICE_VERIFICATION_STANDARDS_FILE_H
#define VANTREL_DEVICE_VERIFICATION_STANDARDS_FILE_H

#include <stddef.h>

#include "vantrel-device/basics/calendar.h"
#include "vantrel-device/basics/problem.h"
#include "vantrel-device/record/record_model.h"

// The bench's reference standards, as a small text file made once:
//
//   vantrel-device standards 3
//   meter identification Bench multimeter DM-6, serial 21-0417
//   meter serial 21-0417
//   meter certificate C-2026-1183
//   meter due 2027-06-30
//   meter range 1 V: 0.004 % of reading + 0.0007 % of range, specification
//   meter range 10 V: 0.0035 % of reading + 0.0005 % of range, specification
//   thermometer identification Probe thermometer PT-100, serial 88-12
//   thermometer certificate C-2026-1184
//   thermometer due 2027-03-31
//   thermometer accuracy 0.05 degrees C, expanded uncertainty k = 2
//
// Each item once, but "meter range" once for each range the meter reads on
// (1 to 8); any order; lines starting with # and empty lines are passed
// over. An accuracy is a specification limit (no confidence given:
// rectangular) or an expanded uncertainty with its k (normal), as the
// data sheet or the calibration certificate states it; a meter's part of
// the range may be a fixed value instead ("+ 0.000007 V"). Texts are free
// texts (basics/free_text.h); due dates YYYY-MM-DD. "meter serial" and
// "thermometer serial" (format 3, each at most once) name the serial that
// the instrument's *IDN? must give when verify reads it over SCPI
// (--meter, --thermometer); format 2 is format 3 without them. Format 1 (one
// "meter accuracy FRACTION FIXED" and one "thermometer accuracy DEGREES",
// specification limits for every reading) is still read.

enum { STANDARDS_FILE_LIMIT = 4096, STANDARDS_SERIAL_SIZE = 64 };

// The highest voltage verify may read: the meter's ranges must hold it.
const double STANDARDS_HIGHEST_READING = 5.0;

struct ReferenceStandards {
    RecordStandard meter;        // named, its ranges in increasing order
    RecordStandard thermometer;  // named, one accuracy for every reading
    char meterSerial[STANDARDS_SERIAL_SIZE];        // "" when the file names none
    char thermometerSerial[STANDARDS_SERIAL_SIZE];
};

// Returns 0 with *standards filled, or -1 with problem saying what is wrong.
int ParseStandardsFile(const char *text, size_t length, ReferenceStandards *standards,
                       char problem[PROBLEM_TEXT_SIZE]);

// True when the standard's due date lies before today ("YYYY-MM-DD").
bool IsOverdue(const RecordStandard *standard, const char *today);

// Reads the standards file at path and judges its due dates against today:
// one past its date is refused unless allowOverdue, and then noted on
// standard output. Returns 0, or -1 after saying on standard error why.
int LoadStandardsFile(const char *path, bool allowOverdue, const char *today, ReferenceStandards *standards);

// The record's standards: the file's on today (traceable), or, without a
// file (null), the stated defaults (not traceable).
void NameStandards(const ReferenceStandards *standards, const char *today, VerificationRecord *record);

#endif
