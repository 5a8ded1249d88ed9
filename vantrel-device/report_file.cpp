/*
 * Wraps the tool's file reading and writing for reports: each result code becomes 0 or -1, and
 * each failure a line on standard error. The checks for existence and for overwriting are
 * separate, so a caller can ask about several files before it writes the first.
 */
#include "vantrel-device/report_file.h"

#include <stdio.h>

#include "vantrel-device/file_io.h"

bool ReportFileExists(const char *path) {
    FileKind kind = FILE_KIND_ABSENT;
    unsigned mode = 0;
    FileProblem problem;
    // What cannot be looked at is left to the write, which says why.
    return LookAtFile(path, &kind, &mode, &problem) == FILE_DONE && kind != FILE_KIND_ABSENT;
}

int WriteReportFile(const char *path, const char *text, size_t length, bool replace, const char *verb) {
    char problem[PROBLEM_TEXT_SIZE];
    int written = WriteToolFile(path, text, length, replace, problem);
    if (written == FILE_IO_EXISTS) {
        fprintf(stderr, "vantrel-device: %s exists; nothing written (%s --force replaces it)\n", path, verb);
        return -1;
    }
    if (written == FILE_IO_FAILED) {
        fprintf(stderr, "vantrel-device: %s: not written: %s\n", path, problem);
        return -1;
    }
    // This counts as a failure although the new file is already at path, so a caller must not take
    // -1 to mean that nothing changed there.
    if (written == FILE_IO_NOT_DURABLE) {
        fprintf(stderr, "vantrel-device: %s: the file is in place, but a crash may still undo it: %s\n", path, problem);
        return -1;
    }
    return 0;
}

int ReadReportInput(const char *path, char *text, size_t limit, size_t *length, const char *what) {
    char problem[PROBLEM_TEXT_SIZE];
    // One byte more than the file may hold tells one that is too large.
    if (ReadToolFile(path, text, limit + 1, length, problem) != FILE_IO_OK) {
        fprintf(stderr, "vantrel-device: %s: refused: %s\n", path, problem);
        return -1;
    }
    // A length of limit + 1 is possible only because the read above was given that much room;
    // exactly limit bytes still pass.
    if (*length > limit) {
        fprintf(stderr, "vantrel-device: %s: refused: larger than %s can be (%d bytes)\n", path, what, (int)limit);
        return -1;
    }
    return 0;
}
