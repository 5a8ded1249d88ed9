// Filing a record: its bytes as they are, their checksum, and the fields
// it is found by, in one transaction with its verdicts and its asset's due
// date, so that a filer killed at any point leaves the record whole or
// absent. The same bytes filed again are filed once. Nothing here changes
// or removes a record once filed.
#ifndef VANTREL_DEVICE_STORE_STORE_FILING_H
#define VANTREL_DEVICE_STORE_STORE_FILING_H

#include <stddef.h>
#include <stdint.h>

#include "vantrel-device/store/store.h"

enum FilingOutcome { FILING_FILED, FILING_ALREADY, FILING_REFUSED, FILING_FAILED };

struct Filing {
    FilingOutcome outcome;
    int64_t id;  // the record's in the store, filed now or before
    char checksum[9];
};

// Files the record text (a whole record file's bytes). FILING_REFUSED: the
// record reader refuses it (problem says why); FILING_FAILED: the store
// failed, and nothing of it was kept. Returns 0 when filed or already
// there, else -1.
int FileRecordText(Store *store, const char *text, size_t length, Filing *filing, char problem[PROBLEM_TEXT_SIZE]);

// The checksum the store keeps: the CRC-32 of the bytes, 8 hex digits.
void RecordChecksum(const char *text, size_t length, char checksum[9]);

#endif
