#ifndef VANTREL_DEVICE_REPORTS_REPORT_FILE_H
#define VANTREL_DEVICE_REPORTS_REPORT_FILE_H

#include <stddef.h>

// True when something is at path: without --force, certificate writes none
// of its files when one of them is there.
bool ReportFileExists(const char *path);

// Says that path is there and that verb --force replaces it. Returns -1.
int RefuseExistingReportFile(const char *path, const char *verb);

// Writes a page or a JSON copy atomically, as save writes a table: never
// over an existing file without replace. Returns 0, or -1 after saying on
// standard error what went wrong; verb names the command that replaces.
int WriteReportFile(const char *path, const char *text, size_t length, bool replace, const char *verb);

#endif
