#ifndef VANTREL_DEVICE_REPORTS_REPORT_FILE_H
#define VANTREL_DEVICE_REPORTS_REPORT_FILE_H

#include <stddef.h>

// True when something is at path: without --force, certificate writes none
// of its files when one of them is there.
bool ReportFileExists(const char *path);

// Says that path is there and that verb --force replaces it. Returns -1.
int RefuseExistingReportFile(const char *path, const char *verb);

// Writes a page or a JSON copy atomically, as save writes a table: never
// over an existing file without replace, and with it only once what path
// holds is kept beside it, which is named on standard output. Returns
// FILE_IO_OK, or another FILE_IO_ value after saying on standard error what
// went wrong (FILE_IO_NOT_DURABLE: in place, not surely; nothing said for
// FILE_IO_ABANDONED, an interrupt); verb names the command that replaces.
int WriteReportFile(const char *path, const char *text, size_t length, bool replace, const char *verb);

#endif
