#ifndef VANTREL_DEVICE_RECORD_RECORD_WRITE_H
#define VANTREL_DEVICE_RECORD_RECORD_WRITE_H

#include <stddef.h>

#include "vantrel-device/basics/problem.h"
#include "vantrel-device/record/record_model.h"

enum { RECORD_TEXT_LIMIT = 262144 };  // well above the largest record, an Apex's read over SCPI, about 125 KiB

// The record's JSON text, of format RECORD_FORMAT_VERSION, ending with a line end, into
// text (size bytes). Returns -1 with problem saying why when a number is
// not finite (JSON has no such number) or the text does not fit.
int FormatRecord(const VerificationRecord *record, char *text, size_t size, size_t *length,
                 char problem[PROBLEM_TEXT_SIZE]);

// Writes the record to path as verify does (never over an existing file
// without replace, nor over anything but a regular file with it, and with
// it only once what path holds is kept beside it, which is named).
// Returns FILE_IO_OK after saying where it is, or FILE_IO_FAILED or
// FILE_IO_EXISTS after saying on standard error that no record was
// written, or FILE_IO_NOT_DURABLE after saying it is in place, not surely;
// FILE_IO_ABANDONED, saying nothing, when an interrupt came first.
int WriteRecordFile(const char *path, bool replace, const VerificationRecord *record);

#endif
