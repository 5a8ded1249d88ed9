#ifndef VANTREL_DEVICE_RECORD_RECORD_READ_H
#define VANTREL_DEVICE_RECORD_RECORD_READ_H

#include <stddef.h>

#include "vantrel-device/basics/problem.h"
#include "vantrel-device/record/record_model.h"

// A verification record as verify writes it, read and checked against its
// schema, field by field, before anything uses it.

enum { RECORD_FILE_LIMIT = 1048576 };  // bytes; verify writes about 82 KiB for a Vantrel, up to 125 KiB for an Apex

// Reads a record's whole text. Returns 0 with *record filled, or -1 with
// problem naming the field that is wrong and how; *record is then
// undefined. Beyond the schema it refuses what verify never writes and a
// hand edit leaves: a table whose checksum is not its own, an edition that
// is not its flag's, a verdict the decision rule does not give, an
// overdue flag that its dates contradict.
int ParseRecord(const char *text, size_t length, VerificationRecord *record, char problem[PROBLEM_TEXT_SIZE]);

// Reads and checks the record at path (a regular file of at most
// RECORD_FILE_LIMIT bytes). Returns 0, or -1 after saying on standard
// error what is wrong with it.
int LoadRecord(const char *path, VerificationRecord *record);

#endif
