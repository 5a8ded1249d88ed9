#ifndef VANTREL_DEVICE_CONSTANTS_CONSTANTS_STORE_H
#define VANTREL_DEVICE_CONSTANTS_CONSTANTS_STORE_H

#include "vantrel-device/constants/constants_file.h"
#include "vantrel-device/basics/tool_files.h"

// Reads and checks a whole constants file. Returns 0, or -1 after telling
// on standard error what is wrong with it.
int LoadConstantsFile(const char *path, ConstantsFile *file);

// Writes a constants file atomically; with replace, only once what path
// holds is kept beside it (replaced_copy.h), which is named on standard
// output. Returns FILE_IO_OK, FILE_IO_EXISTS (without replace; nothing
// written, nothing said) or FILE_IO_FAILED or FILE_IO_NOT_DURABLE after
// telling why on standard error.
int StoreConstantsFile(const char *path, const ConstantsFile *file, bool replace);

// Fills in the time of saving: now.
int StampConstantsFile(ConstantsFile *file);

#endif
