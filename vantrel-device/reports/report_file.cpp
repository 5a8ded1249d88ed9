/*
 * Puts a finished report text on disk and turns the outcome of the write into a message and a
 * status. ReportFileExists lets a caller ask beforehand, but the write still reports an existing
 * file itself, so one that appears in between meets the same refusal.
 */
#include "vantrel-device/reports/report_file.h"

#include <stdio.h>

#include "vantrel-device/basics/replaced_copy.h"
#include "vantrel-device/basics/tool_files.h"

bool ReportFileExists(const char *path) {
    FileKind kind = FILE_KIND_ABSENT;
    unsigned mode = 0;
    FileProblem problem;
    // What cannot be looked at is left to the write, which says why.
    return LookAtFile(path, &kind, &mode, &problem) == FILE_DONE && kind != FILE_KIND_ABSENT;
}

int RefuseExistingReportFile(const char *path, const char *verb) {
    char shown[PROBLEM_PATH_LIMIT + 1];
    ShowPath(path, shown);
    return SayProblem("%s exists; nothing written (%s --force replaces it)", shown, verb);
}

int WriteReportFile(const char *path, const char *text, size_t length, bool replace, const char *verb) {
    char problem[PROBLEM_TEXT_SIZE];
    // Starts empty because only the replacing write receives it, while PrintKeptCopy below reads
    // it in either case.
    char kept[REPLACED_COPY_PATH_SIZE] = "";
    int written = replace ? WriteToolFileKeeping(path, text, length, kept, problem)
                          : WriteToolFile(path, text, length, false, problem);
    if (written == FILE_IO_ABANDONED)
        return written;  // the interrupt's line says it
    if (written == FILE_IO_EXISTS) {
        // The refusal's -1 is dropped here, so the caller still gets FILE_IO_EXISTS.
        RefuseExistingReportFile(path, verb);
        return written;
    }
    char shown[PROBLEM_PATH_LIMIT + 1];
    ShowPath(path, shown);
    if (written == FILE_IO_FAILED)
        SayProblem("%s: not written: %s", shown, problem);
    // Also reached after a failed write, so a copy already set aside is still named.
    PrintKeptCopy(path, kept);
    if (written == FILE_IO_NOT_DURABLE)
        SayProblem("%s: the file is in place, but a crash may still undo it: %s", shown, problem);
    return written;
}
