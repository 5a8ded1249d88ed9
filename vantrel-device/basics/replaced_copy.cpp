/*
 * Replaces a file only after its old bytes have been saved beside it under a time-stamped name.
 * WriteToolFileKeeping reads the old file into one static buffer, has KeepReplaced find a free
 * name and write the copy through a callback, then writes the new contents, removing the copy
 * again if that write fails. CheckWritable runs the same reading beforehand without replacing
 * anything. An empty copy path tells callers and PrintKeptCopy that no copy was kept.
 */
#include "vantrel-device/basics/replaced_copy.h"

#include <stdint.h>
#include <stdio.h>

#include "vantrel-device/basics/calendar.h"
#include "vantrel-device/basics/clock.h"
#include "vantrel-device/basics/tool_files.h"

namespace {

enum { COPY_ATTEMPTS = 100 };

// What a write keeps of the file it replaces, one write at a time.
char replacedBytes[REPLACED_FILE_LIMIT + 1];

// A file's bytes, and why its copy could not be written.
struct KeptBytes {
    const char *text;
    size_t length;
    char *problem;
};

// The callback KeepReplaced calls for each name it tries. It passes false where the replacing
// write passes true, so that a name already taken comes back as FILE_IO_EXISTS and the next one is
// tried.
int WriteKeptBytes(const char *copy, void *context) {
    const KeptBytes *kept = static_cast<const KeptBytes *>(context);
    return WriteToolFile(copy, kept->text, kept->length, false, kept->problem);
}

}  // namespace

// Its own refusals go into problem, while a failure inside write is reported only through context,
// leaving problem empty. After a failure copy may still hold the last name tried, so the caller
// must clear it.
int KeepReplaced(const char *path, const char *what, WriteReplacedCopy write, void *context,
                 char copy[REPLACED_COPY_PATH_SIZE], char problem[PROBLEM_TEXT_SIZE]) {
    char shown[PROBLEM_PATH_LIMIT + 1];
    ShowPath(path, shown);
    copy[0] = '\0';
    problem[0] = '\0';
    char stamp[UTC_TEXT_SIZE];
    int64_t now = 0;
    if (ToolNow("name a kept copy with", &now) != 0 || FormatUtcStamp(now, stamp) != 0)
        return Refuse(problem, "no time to name %s with", what);
    // The names end in ".replaced-STAMP", then "-2" up to "-100", so several copies made within
    // one stamp do not collide.
    for (int attempt = 1; attempt <= COPY_ATTEMPTS; attempt++) {
        int length = attempt == 1 ? snprintf(copy, REPLACED_COPY_PATH_SIZE, "%s.replaced-%s", path, stamp)
                                  : snprintf(copy, REPLACED_COPY_PATH_SIZE, "%s.replaced-%s-%d", path, stamp, attempt);
        if (length < 0 || length >= REPLACED_COPY_PATH_SIZE)
            return Refuse(problem, "%s: the path is too long to keep %s beside it", shown, what);
        int written = write(copy, context);
        // Only a taken name is worth another attempt; success and every other failure go straight
        // back to the caller.
        if (written != FILE_IO_EXISTS)
            return written;
    }
    return Refuse(problem, "no free name to keep %s beside %s", what, shown);
}

void PrintKeptCopy(const char *path, const char *copy) {
    if (copy[0] == '\0')
        return;
    static char shownPath[PROBLEM_PATH_LIMIT + 1], shownCopy[PROBLEM_PATH_LIMIT + 1];
    ShowPath(path, shownPath);
    ShowPath(copy, shownCopy);
    printf("Kept the old %s as %s\n", shownPath, shownCopy);
}

int ReadWhatIsReplaced(const char *path, char old[REPLACED_FILE_LIMIT + 1], size_t *length, bool *regular,
                       char problem[PROBLEM_TEXT_SIZE]) {
    *length = 0;
    FileKind kind = FILE_KIND_ABSENT;
    unsigned mode = 0;
    FileProblem looked{};
    // What is not a regular file is refused by the write, untouched; what
    // cannot be looked at, said by it.
    *regular = LookAtFile(path, &kind, &mode, &looked) == FILE_DONE && kind == FILE_KIND_REGULAR;
    if (!*regular)
        return FILE_IO_OK;
    // The room is one byte above the limit, so that a file that is too large shows it by its
    // length below.
    if (ReadToolFile(path, old, REPLACED_FILE_LIMIT + 1, length, problem) != FILE_IO_OK) {
        // Refuse writes into problem, so the reason is copied out first rather than formatted onto
        // itself; 3000 characters of it leave room for the sentence around it.
        char reason[PROBLEM_TEXT_SIZE];
        snprintf(reason, sizeof reason, "%s", problem);
        return Refuse(problem, "what it holds cannot be kept, so it is not replaced: %.3000s", reason);
    }
    if (*length > REPLACED_FILE_LIMIT)
        return Refuse(problem, "it holds more than %d bytes, more than any file of this tool, which --force cannot "
                               "keep, so it is not replaced", (int)REPLACED_FILE_LIMIT);
    return FILE_IO_OK;
}

int CheckWritable(const char *path, bool replace, char problem[PROBLEM_TEXT_SIZE]) {
    size_t length = 0;
    bool regular = false;
    // The bytes read here are dropped: only whether they could be kept matters, and the actual
    // write reads them anew.
    if (replace && ReadWhatIsReplaced(path, replacedBytes, &length, &regular, problem) != FILE_IO_OK)
        return FILE_IO_FAILED;
    return TryToolFileBeside(path, problem);
}

int WriteToolFileKeeping(const char *path, const char *text, size_t length, char copy[REPLACED_COPY_PATH_SIZE],
                         char problem[PROBLEM_TEXT_SIZE]) {
    copy[0] = '\0';
    size_t oldLength = 0;
    bool regular = false;
    if (ReadWhatIsReplaced(path, replacedBytes, &oldLength, &regular, problem) != FILE_IO_OK)
        return FILE_IO_FAILED;
    // With no regular file there is nothing to copy, and copy stays empty.
    if (!regular)
        return WriteToolFile(path, text, length, true, problem);
    KeptBytes kept = {replacedBytes, oldLength, problem};
    char naming[PROBLEM_TEXT_SIZE];
    int saved = KeepReplaced(path, "what it holds", WriteKeptBytes, &kept, copy, naming);
    // An abandoned save is passed on as it is, so that the caller can tell it from a failure.
    if (saved == FILE_IO_ABANDONED) {
        copy[0] = '\0';
        return saved;
    }
    if (saved != FILE_IO_OK) {
        // A copy in place but not known to be on the disk is no copy yet.
        if (saved == FILE_IO_NOT_DURABLE)
            remove(copy);
        // A filled naming means that no name could be made or found; otherwise problem already
        // holds the reason from WriteKeptBytes.
        if (naming[0] != '\0')
            snprintf(problem, PROBLEM_TEXT_SIZE, "%s", naming);
        char reason[PROBLEM_TEXT_SIZE];
        snprintf(reason, sizeof reason, "%s", problem);
        copy[0] = '\0';
        return Refuse(problem, "what it holds could not be kept, so it is not replaced: %.3000s", reason);
    }
    int written = WriteToolFile(path, text, length, true, problem);
    // These results mean that the old file was not replaced, so its copy would be a needless
    // duplicate. After FILE_IO_NOT_DURABLE the copy stays.
    if (written == FILE_IO_FAILED || written == FILE_IO_EXISTS || written == FILE_IO_ABANDONED) {
        remove(copy);
        copy[0] = '\0';
    }
    return written;
}
