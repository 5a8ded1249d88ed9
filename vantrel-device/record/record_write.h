#ifndef VANTREL_DEVICE_RECORD_RECORD_WRITE_H
#define VANTREL_DEVICE_RECORD_RECORD_WRITE_H

#include <stddef.h>

#include "vantrel-device/verification/verify_result.h"

// The verification record, format version 1 (doc/verification-record.md,
// vantrel-device/record.schema.json).

enum { RECORD_TEXT_LIMIT = 65536 };  // well above the largest record

struct RecordIdentity {
    const char *asset;
    const char *technician;  // null for none
    const char *toolVersion;
    bool allowOverdue;
};

// The record's JSON text, ending with a line end, into text (size bytes).
// Returns -1 with problem saying why when a number is not finite (JSON has
// no such number) or the text does not fit.
int FormatRecord(const VerifyReport *report, const RecordIdentity *identity, char *text, size_t size,
                 size_t *length, char problem[PROBLEM_TEXT_SIZE]);

// CRC-32 of the 128 lines "slot N VALUE\n" as a saved constants file
// writes them.
uint32_t TableChecksum(const ConstantsTable *table);

#endif
