#ifndef VANTREL_DEVICE_REPORT_FILE_H
#define VANTREL_DEVICE_REPORT_FILE_H

#include <stddef.h>

// True when something is at path: without --force, certificate and
// history write none of their files when one of them is there.
bool ReportFileExists(const char *path);

// Writes a page or a JSON copy atomically, as save writes a table: never
// over an existing file without replace. Returns 0, or -1 after saying on
// standard error what went wrong; verb names the command that replaces.
int WriteReportFile(const char *path, const char *text, size_t length, bool replace, const char *verb);

// Reads the regular file at path, of at most limit bytes, into text (of
// limit + 1 bytes). Returns 0, or -1 after saying on standard error what
// is wrong; what names the kind of file in that message.
int ReadReportInput(const char *path, char *text, size_t limit, size_t *length, const char *what);

#endif
