#ifndef VANTREL_DEVICE_FILE_IO_H
#define VANTREL_DEVICE_FILE_IO_H

#include <stddef.h>

#include "vantrel-device/constants_file.h"

enum {
    FILE_IO_OK = 0,
    FILE_IO_FAILED = -1,
    FILE_IO_EXISTS = -2  // a write that may not replace found a file there
};

// Reads at most size bytes of the regular file at path into buffer; a
// longer file stops at size bytes, so a buffer one byte larger than any
// valid file tells a valid file from one that is too large. Refuses what is
// not a regular file (a folder, a FIFO, a device) without waiting on it.
int ReadRegularFile(const char *path, char *buffer, size_t size, size_t *length, char problem[PROBLEM_TEXT_SIZE]);

// Writes text as the whole new content of path, atomically: a new
// temporary file of our own in the same folder, flushed to the disk, then
// renamed to path, so that path is never seen half written. Without
// replace an existing path is left alone and FILE_IO_EXISTS returned; no
// race can make the rename replace a file that appeared meanwhile.
int WriteFileAtomically(const char *path, const char *text, size_t length, bool replace,
                        char problem[PROBLEM_TEXT_SIZE]);

#endif
