/*
 * Reads and writes whole files through the shared file layer and turns its outcomes into the
 * tool's own messages. On the reading side LoadToolFile takes the bytes from ReadToolFile, checks
 * their number and hands them to the caller's parser; a failure at any of these steps ends in
 * RefuseToolFile, which prints it. On the writing side WriteToolFile and TryToolFileBeside share
 * the temporary names and DescribeSaveFailure, so a trial fails in the words the save would use.
 * Functions that take a problem buffer print nothing themselves; RefuseOneFileTwice takes none and
 * prints its own line.
 */
#include "vantrel-device/basics/tool_files.h"

#include <stdio.h>
#include <string.h>

#include "files/file_identity.h"
#include "vantrel-device/basics/interruption.h"

namespace {

const TemporaryNames TEMPORARIES = {TEMPORARY_PREFIX, "0123456789abcdef"};

// A sentence about path: before, the path as shown, after.
void Describe(char problem[PROBLEM_TEXT_SIZE], const char *before, const char *path, const char *after) {
    char shown[PROBLEM_PATH_LIMIT + 1];
    ShowPath(path, shown);
    snprintf(problem, PROBLEM_TEXT_SIZE, "%s%s%s", before, shown, after);
}

// "WHAT PATH: REASON".
void Explain(char problem[PROBLEM_TEXT_SIZE], const char *what, const char *path, const FileProblem *failed) {
    char shown[PROBLEM_PATH_LIMIT + 1];
    char reason[FILE_REASON_SIZE];
    ShowPath(path, shown);
    FileReason(failed, reason);
    snprintf(problem, PROBLEM_TEXT_SIZE, "%s %s: %s", what, shown, reason);
}

}  // namespace

int LoadToolFile(const char *path, char *text, size_t limit, const char *what, ParseToolText parse, void *parsed) {
    size_t length = 0;
    char problem[PROBLEM_TEXT_SIZE];
    // One byte more than the file may hold tells one that is too large.
    if (ReadToolFile(path, text, limit + 1, &length, problem) != FILE_IO_OK)
        return RefuseToolFile(path, problem);
    // With a limit of 100, up to 101 bytes are read: a file of exactly 100 passes on to parse,
    // while one of 5000 stops at 101 and is refused here.
    if (what != nullptr && length > limit) {
        snprintf(problem, PROBLEM_TEXT_SIZE, "larger than %s can be (%d bytes)", what, (int)limit);
        return RefuseToolFile(path, problem);
    }
    if (parse(text, length, parsed, problem) != 0)
        return RefuseToolFile(path, problem);
    return 0;
}

int RefuseToolFile(const char *path, const char *problem) {
    char shown[PROBLEM_PATH_LIMIT + 1];
    ShowPath(path, shown);
    return SayProblem("%s: refused: %s", shown, problem);
}

int ReadToolFile(const char *path, char *buffer, size_t size, size_t *length, char problem[PROBLEM_TEXT_SIZE]) {
    FileProblem failed{};
    if (ReadRegularFile(path, buffer, size, length, &failed) == FILE_DONE)
        return FILE_IO_OK;
    // The step that failed picks the wording. Describe serves the steps whose name already says
    // everything; Explain adds the reason from FileReason, for steps where the path alone would
    // not tell why.
    switch (failed.step) {
    case FILE_STEP_NOT_REGULAR:
        Describe(problem, "", path, " is not a regular file");
        break;
    case FILE_STEP_CHANGED:
        Describe(problem, "", path, " changed while it was opened: not read");
        break;
    case FILE_STEP_READ:
        Explain(problem, "cannot read", path, &failed);
        break;
    default:
        Explain(problem, "cannot open", path, &failed);
        break;
    }
    return FILE_IO_FAILED;
}

namespace {

// Why a save of path, or its trial, failed, in the tool's words.
void DescribeSaveFailure(const char *path, const FileProblem &failed, char problem[PROBLEM_TEXT_SIZE]) {
    char reason[FILE_REASON_SIZE];
    char what[80];
    switch (failed.step) {
    // This text names no path, so whoever prints it has to say which file is meant.
    case FILE_STEP_FOLDER_SYNC:
        FileReason(&failed, reason);
        snprintf(problem, PROBLEM_TEXT_SIZE, "its folder could not be synced to the disk: %s", reason);
        break;
    case FILE_STEP_NOT_REGULAR:
        if (failed.throughLink && failed.kind == FILE_KIND_ABSENT)
            snprintf(what, sizeof what, " is a link that points nowhere; ");
        else
            snprintf(what, sizeof what, " is %s%s; ", failed.throughLink ? "a link to " : "", FileKindName(failed.kind));
        // Appends to whichever beginning was chosen above. The fixed words of the longer form take
        // 52 characters, which leaves 27 of the 80 bytes for FileKindName before the end of the
        // sentence would be cut.
        snprintf(what + strlen(what), sizeof what - strlen(what), "--force replaces only a regular file");
        Describe(problem, "", path, what);
        break;
    case FILE_STEP_NO_RANDOM:
        Describe(problem, "no random name for a temporary file beside ", path, "");
        break;
    case FILE_STEP_TOO_LONG:
        Describe(problem, "the path is too long for a temporary file beside it: ", path, "");
        break;
    case FILE_STEP_CREATE:
        Explain(problem, "cannot create a file beside", path, &failed);
        break;
    case FILE_STEP_NO_FREE_NAME:
        Describe(problem, "cannot create a temporary file beside ", path, "");
        break;
    default:
        Explain(problem, "cannot write", path, &failed);
        break;
    }
}

}  // namespace

int WriteToolFile(const char *path, const char *text, size_t length, bool replace, char problem[PROBLEM_TEXT_SIZE]) {
    // The values go by position, so they must follow the order in which SaveRules declares its
    // fields.
    SaveRules rules = {&TEMPORARIES, replace ? FILE_REPLACE_REGULAR : FILE_REPLACE_NOTHING, 0644, false, AbandonSave};
    FileProblem failed{};
    int saved = SaveFileAtomically(path, text, length, &rules, &failed);
    // Neither outcome fills problem, so a caller must look at the result before printing it.
    if (saved == FILE_DONE || saved == FILE_EXISTS)
        return saved;
    if (saved == FILE_ABANDONED) {
        snprintf(problem, PROBLEM_TEXT_SIZE, "interrupted");
        return saved;
    }
    // FILE_NOT_DURABLE comes this way too: it gets a problem text like a failure, but is returned
    // unchanged so that the caller can tell a file in place from one never written.
    DescribeSaveFailure(path, failed, problem);
    return saved;
}

int TryToolFileBeside(const char *path, char problem[PROBLEM_TEXT_SIZE]) {
    FileProblem failed{};
    if (TryTemporaryBeside(path, &TEMPORARIES, &failed) == FILE_DONE)
        return FILE_IO_OK;
    DescribeSaveFailure(path, failed, problem);
    return FILE_IO_FAILED;
}

int RefuseOneFileTwice(const char *verb, const ToolFileUse *uses, int32_t count, const char *nothing) {
    for (int32_t i = 0; i < count; i++) {
        if (!uses[i].written || uses[i].path == nullptr)
            continue;
        // Each written file against every file read and every file written before it.
        for (int32_t j = 0; j < count; j++) {
            // Two written files are compared once, when i is the later one: with written files at
            // 0 and 2, i = 0 skips j = 2 and i = 2 catches j = 0. A file that is only read is
            // compared wherever it stands in the list.
            if (j == i || uses[j].path == nullptr || (uses[j].written && j > i))
                continue;
            bool same = false;
            FileProblem problem{};
            if (LeadToOneFile(uses[i].path, uses[j].path, &same, &problem) != FILE_DONE || !same)
                continue;
            // Static storage is shared by all calls, so these texts hold only until the next one.
            static char written[PROBLEM_PATH_LIMIT + 1], other[PROBLEM_PATH_LIMIT + 1];
            ShowPath(uses[i].path, written);
            ShowPath(uses[j].path, other);
            return SayProblem("%s %s is the same file as %s %s, which %s %s; %s", uses[i].option, written,
                              uses[j].option, other, verb, uses[j].written ? "also writes" : "reads", nothing);
        }
    }
    return 0;
}
