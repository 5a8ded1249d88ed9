// vantrel-device's use of the shared file layer (files/safe_files.h): its
// temporaries' names and its words for what went wrong.
#ifndef VANTREL_DEVICE_BASICS_TOOL_FILES_H
#define VANTREL_DEVICE_BASICS_TOOL_FILES_H

#include <stddef.h>
#include <stdint.h>

#include "files/safe_files.h"
#include "vantrel-device/basics/problem.h"

enum {
    FILE_IO_OK = FILE_DONE,
    FILE_IO_FAILED = FILE_FAILED,
    FILE_IO_EXISTS = FILE_EXISTS,           // a write that may not replace found a file there
    FILE_IO_NOT_DURABLE = FILE_NOT_DURABLE,  // the file is in place, but its folder could not be synced to the disk
    FILE_IO_ABANDONED = FILE_ABANDONED       // interrupted before it was put in place: nothing there, nothing said
};

// The temporary of a write: TEMPORARY_PREFIX, 16 random hex digits and
// ".tmp", in the folder of the file written.
#define TEMPORARY_PREFIX ".vantrel-device-"

// Reads at most size bytes of the regular file at path into buffer; a
// longer file stops at size bytes, so a buffer one byte larger than any
// valid file tells a valid file from one that is too large. Refuses what is
// not a regular file (a folder, a FIFO, a device) without opening it, and a
// path that names something else by the time it is opened.
int ReadToolFile(const char *path, char *buffer, size_t size, size_t *length, char problem[PROBLEM_TEXT_SIZE]);

// One line on standard error: "vantrel-device: PATH: refused: PROBLEM",
// the path shown escaped. Returns -1.
int RefuseToolFile(const char *path, const char *problem);

// Turns a file's whole text into parsed: 0, or -1 with problem saying what
// is wrong with it.
typedef int (*ParseToolText)(const char *text, size_t length, void *parsed, char problem[PROBLEM_TEXT_SIZE]);

// Reads the regular file at path into text (of limit + 1 bytes) and parses
// it. Returns 0, or -1 after one line on standard error: the path, shown
// escaped, and what is wrong. With what, a file of more than limit bytes
// is refused as larger than what can be; without, parse sees its first
// limit + 1 bytes and refuses it itself.
int LoadToolFile(const char *path, char *text, size_t limit, const char *what, ParseToolText parse, void *parsed);

// Writes text as the whole new content of path, atomically: a new
// temporary file of our own in the same folder, flushed to the disk, then
// renamed to path, so that path is never seen half written. Without
// replace an existing path is left alone and FILE_IO_EXISTS returned; no
// race can make the rename replace a file that appeared meanwhile. With
// replace only a regular file, or a link to one (the link itself), is
// replaced; anything else is refused, untouched.
// FILE_IO_NOT_DURABLE: path holds text, but a crash may still undo that.
// FILE_IO_ABANDONED: an interrupt came before the rename (interruption.h),
// which is not made; the temporary is removed.
int WriteToolFile(const char *path, const char *text, size_t length, bool replace, char problem[PROBLEM_TEXT_SIZE]);

// Whether WriteToolFile could make its temporary beside path (one is made
// and removed): a folder not there, not writable or read-only refused, in
// the words the write would use. FILE_IO_OK, or FILE_IO_FAILED with
// problem saying why.
int TryToolFileBeside(const char *path, char problem[PROBLEM_TEXT_SIZE]);

// A file that a command reads or writes, as its command line names it.
struct ToolFileUse {
    const char *option;  // "--out", "--standards", "the record"
    const char *path;    // nullptr: not given
    bool written;
};

// Refuses a command that would write a file over one it reads, or two of
// its files into one: the files compared by what they are, not by their
// names (files/file_identity.h), so "./left.json", a link or a second
// spelling of a file not there yet are caught. One line on standard error
// names both uses, their paths shown escaped, "which VERB reads" or
// "also writes", then nothing ("nothing written"). A path that cannot be
// looked at is left to its read or write, which says why. Returns 0 or -1.
int RefuseOneFileTwice(const char *verb, const ToolFileUse *uses, int32_t count, const char *nothing);

#endif
