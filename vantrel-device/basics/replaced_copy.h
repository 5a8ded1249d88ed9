// What --force and restore keep of what they replace: a copy beside it,
// named PATH.replaced-YYYYMMDDTHHMMSSZ (then -2, -3, ... when that is
// taken), so that nothing the tool replaces is lost. The name ends in no
// extension of ours: a glob such as *.json takes the file, not its copies.
#ifndef VANTREL_DEVICE_BASICS_REPLACED_COPY_H
#define VANTREL_DEVICE_BASICS_REPLACED_COPY_H

#include <stddef.h>

#include "vantrel-device/basics/problem.h"

enum {
    REPLACED_COPY_PATH_SIZE = 4096,
    // The largest file a write keeps: above the largest the tool writes
    // (a page, 2 MiB). What cannot be kept is not replaced.
    REPLACED_FILE_LIMIT = 2 * 1024 * 1024
};

// Writes the copy with write(copy, context), which must make copy anew and
// never replace anything there (FILE_IO_EXISTS: the next name is tried),
// and tells its own failure. Returns write's FILE_IO_ value, or
// FILE_IO_FAILED with problem saying why no name could be had (what names
// the copy there: "the replaced table"); copy holds the name tried last.
typedef int (*WriteReplacedCopy)(const char *copy, void *context);
int KeepReplaced(const char *path, const char *what, WriteReplacedCopy write, void *context,
                 char copy[REPLACED_COPY_PATH_SIZE], char problem[PROBLEM_TEXT_SIZE]);

// What a --force write of path would replace, read so that it can be kept:
// its bytes in old, their number in *length, *regular true. Nothing there,
// or not a regular file: *regular false, nothing read (the write refuses it
// or says what is wrong). A regular file of more than REPLACED_FILE_LIMIT
// bytes, or one that cannot be read, cannot be kept: FILE_IO_FAILED, with
// problem saying that it is not replaced.
int ReadWhatIsReplaced(const char *path, char old[REPLACED_FILE_LIMIT + 1], size_t *length, bool *regular,
                       char problem[PROBLEM_TEXT_SIZE]);

// What a write of path (with replace, a --force write keeping what it
// replaces) can be asked before its text exists, as the write asks it: with
// replace, whether what path holds can be kept (ReadWhatIsReplaced); and
// whether its folder takes a new file (TryToolFileBeside). For a verb that
// would lose work to a write it cannot make, asked before that work; the
// write asks again, since things change meanwhile. FILE_IO_OK, or
// FILE_IO_FAILED with problem saying why.
int CheckWritable(const char *path, bool replace, char problem[PROBLEM_TEXT_SIZE]);

// Writes text as the whole new content of path as WriteToolFile does with
// replace, but keeps what path holds first: its bytes, in a copy named as
// above (copy, "" when nothing was there). Nothing at path: written only if
// nothing appears there meanwhile (FILE_IO_EXISTS). A regular file of more
// than REPLACED_FILE_LIMIT bytes, or one that cannot be read, is not
// replaced (FILE_IO_FAILED, problem says why); when the write fails or is
// abandoned (FILE_IO_ABANDONED), the copy is removed again, its file being
// still in place.
int WriteToolFileKeeping(const char *path, const char *text, size_t length, char copy[REPLACED_COPY_PATH_SIZE],
                         char problem[PROBLEM_TEXT_SIZE]);

// "Kept the old PATH as COPY" on standard output, when copy is not "".
void PrintKeptCopy(const char *path, const char *copy);

#endif
