/*
 * Checks and parses a record's text, then stores it with its verdicts and its asset's recomputed
 * due row in one write transaction. FileRecordText parses into g_record and opens the transaction;
 * FileParsed reads g_record and does the inserts, so filings must run one at a time. The outcome
 * is set ahead of each stage, so that an early return already carries the right one.
 */
#include "vantrel-device/store/store_filing.h"

#include <stdio.h>
#include <string.h>

#include "device_facts/device_facts.h"
#include "vantrel-device/basics/calendar.h"
#include "vantrel-device/basics/clock.h"
#include "vantrel-device/basics/crc32.h"
#include "vantrel-device/record/record_read.h"
#include "vantrel-device/record/record_text.h"
#include "vantrel-device/store/store_due.h"

namespace {

VerificationRecord g_record;

// A result without rows leaves the caller's number as it was, so callers start from 0 and read 0
// as no record.
int TakeId(void *context, const StoreValue *columns, int32_t count, char *) {
    if (count >= 1 && columns[0].kind == STORE_INTEGER)
        *(int64_t *)context = columns[0].integer;
    return 0;
}

// Needs an open write transaction, g_record parsed from this same text, and filing->checksum
// already set.
int FileParsed(Store *store, const char *text, size_t length, const char *filed, Filing *filing,
               char problem[PROBLEM_TEXT_SIZE]) {
    const VerificationRecord *r = &g_record;
    // Different bytes can share a CRC-32, so the bytes themselves decide; checksum and size alone
    // would not prove a duplicate.
    StoreValue same[3] = {StoreText(filing->checksum), StoreInteger((int64_t)length), StoreBytes(text, length)};
    int64_t id = 0;
    if (StoreRun(store, "SELECT id FROM vantrel_records WHERE checksum = $1 AND size = $2 AND bytes = $3", same, 3,
                 TakeId, &id, problem) != 0)
        return -1;
    // A duplicate is a success: the caller commits a transaction that changed nothing, and the due
    // row stays as it is.
    if (id != 0) {
        filing->outcome = FILING_ALREADY;
        filing->id = id;
        return 0;
    }
    StoreValue values[12] = {
        StoreText(filing->checksum),
        StoreInteger((int64_t)length),
        StoreBytes(text, length),
        StoreInteger(r->formatVersion),
        StoreText(r->asset),
        StoreTextOrNull(r->item.hasSerial, r->item.serial),
        StoreText(EditionName(r->editionFlag)),
        StoreText(KindName(r->kind)),
        StoreText(r->date),
        StoreText(r->finished),
        StoreText(VerdictName(r->verdict)),
        StoreText(filed),
    };
    if (StoreRun(store,
                 "INSERT INTO vantrel_records (checksum, size, bytes, format, asset, serial, model, kind, started, "
                 "finished, verdict, filed) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12) RETURNING id",
                 values, 12, TakeId, &id, problem) != 0)
        return -1;
    if (id == 0)
        return Refuse(problem, "%s", "the store gave the record no number");
    // Every quantity's verdict in one statement: one round trip to a server.
    char sql[64 + RECORD_QUANTITY_LIMIT * 24] = "INSERT INTO vantrel_verdicts (record, option, verdict) VALUES ";
    StoreValue verdicts[1 + 2 * RECORD_QUANTITY_LIMIT];
    verdicts[0] = StoreInteger(id);
    // The record's number is $1 in every row, and each quantity adds two values: two quantities
    // give ($1, $2, $3), ($1, $4, $5).
    for (int32_t q = 0; q < r->quantityCount; q++) {
        verdicts[1 + 2 * q] = StoreInteger(r->quantities[q].option);
        verdicts[2 + 2 * q] = StoreText(VerdictName(r->quantities[q].verdict));
        size_t used = strlen(sql);
        snprintf(sql + used, sizeof sql - used, "%s($1, $%d, $%d)", q > 0 ? ", " : "", (int)(2 + 2 * q),
                 (int)(3 + 2 * q));
    }
    // Without quantities the text ends at VALUES, which is no valid statement, so it is not run.
    if (r->quantityCount > 0 &&
        StoreRun(store, sql, verdicts, 1 + 2 * r->quantityCount, nullptr, nullptr, problem) != 0)
        return -1;
    // The record just read is not read again from its bytes.
    KnownRecord known = {id, r};
    // Comes after the insert, so that the asset's records as loaded include this one.
    if (RecomputeDue(store, r->asset, problem, &known) != 0)
        return -1;
    filing->outcome = FILING_FILED;
    filing->id = id;
    return 0;
}

}  // namespace

// Leading zeros are kept, so a CRC of 0x1a2b becomes 00001a2b and equal checksums are equal texts.
void RecordChecksum(const char *text, size_t length, char checksum[9]) {
    snprintf(checksum, 9, "%08x", (unsigned)Crc32(text, length));
}

int FileRecordText(Store *store, const char *text, size_t length, Filing *filing, char problem[PROBLEM_TEXT_SIZE]) {
    memset(filing, 0, sizeof *filing);
    filing->outcome = FILING_REFUSED;
    if (length > RECORD_FILE_LIMIT)
        return Refuse(problem, "larger than a record can be (%d bytes)", (int)RECORD_FILE_LIMIT);
    if (ParseRecord(text, length, &g_record, problem) != 0)
        return -1;
    RecordChecksum(text, length, filing->checksum);
    // From here on the record itself is acceptable, so whatever goes wrong is the store's or the
    // clock's failure.
    filing->outcome = FILING_FAILED;
    int64_t now = 0;
    char filed[UTC_TEXT_SIZE];
    if (ToolNow("file a record with", &now) != 0 || FormatUtcTime(now, filed) != 0)
        return Refuse(problem, "%s", "the clock gives no time to file the record with");
    char detail[PROBLEM_TEXT_SIZE];
    if (StoreBeginWrite(store, detail) != 0 || FileParsed(store, text, length, filed, filing, detail) != 0 ||
        StoreCommit(store, detail) != 0) {
        StoreRollback(store);
        // The due date's recomputation may have loaded the record that the rollback has just
        // undone; a later filing would otherwise count it.
        ForgetLoadedRecords();
        // FileParsed may already have set FILING_FILED or FILING_ALREADY when the commit fails, so
        // the outcome is set back.
        filing->outcome = FILING_FAILED;
        return Refuse(problem, "%.4000s; not filed", detail);
    }
    return 0;
}
