// Whether two paths lead to one file, judged by the files themselves and
// not by their names: "left.json", "./left.json", "../here/left.json", an
// absolute path, a symbolic or a hard link all lead to the same file. So
// that no command writes over a file it reads, or writes two of its files
// into one.
//
// A file's identity is its device and inode on POSIX, its volume's serial
// number and its file index on Windows (GetFileInformationByHandle).
#ifndef FILES_FILE_IDENTITY_H
#define FILES_FILE_IDENTITY_H

#include <stdint.h>

#include "files/safe_files.h"

struct FileIdentity {
    uint64_t volume;  // st_dev; the volume serial number
    uint64_t index;   // st_ino; the file index
};

// What path names now, links followed: *present false when nothing is
// there, else true with its identity. On Windows only a regular file or a
// folder is opened to learn it (opening a device can itself do something):
// anything else fails, FILE_STEP_NOT_REGULAR.
int IdentifyFile(const char *path, bool *present, FileIdentity *identity, FileProblem *problem);

bool IsSameFile(const FileIdentity *a, const FileIdentity *b);

// Whether a and b lead to one file, now or once it is written: the same
// file when something is at both; the same name in the same folder when
// nothing is at either yet (the links at their ends followed, and on
// Windows the name's case and its final dots and spaces ignored, as the
// system ignores them); never when something is at one of them only.
// FILE_FAILED when either cannot be looked at: its read or its write will
// say why.
int LeadToOneFile(const char *a, const char *b, bool *same, FileProblem *problem);

#endif
