#ifndef VANTREL_DEVICE_FILE_IO_H
#define VANTREL_DEVICE_FILE_IO_H

#include <stddef.h>

#include "vantrel-device/constants_file.h"

enum {
    FILE_IO_OK = 0,
    FILE_IO_FAILED = -1,
    FILE_IO_EXISTS = -2,      // a write that may not replace found a file there
    FILE_IO_NOT_DURABLE = -3  // the file is in place, but its folder could not be synced to the disk
};

// The temporary of a write: TEMPORARY_PREFIX, 16 random hex digits and
// TEMPORARY_SUFFIX, in the folder of the file written.
#define TEMPORARY_PREFIX ".vantrel-device-"
#define TEMPORARY_SUFFIX ".tmp"

// Reads at most size bytes of the regular file at path into buffer; a
// longer file stops at size bytes, so a buffer one byte larger than any
// valid file tells a valid file from one that is too large. Refuses what is
// not a regular file (a folder, a FIFO, a device) without opening it, and a
// path that names something else by the time it is opened.
int ReadRegularFile(const char *path, char *buffer, size_t size, size_t *length, char problem[PROBLEM_TEXT_SIZE]);

// Writes text as the whole new content of path, atomically: a new
// temporary file of our own in the same folder, flushed to the disk, then
// renamed to path, so that path is never seen half written. Without
// replace an existing path is left alone and FILE_IO_EXISTS returned; no
// race can make the rename replace a file that appeared meanwhile.
// FILE_IO_NOT_DURABLE: path holds text, but a crash may still undo that.
int WriteFileAtomically(const char *path, const char *text, size_t length, bool replace,
                        char problem[PROBLEM_TEXT_SIZE]);

#endif
