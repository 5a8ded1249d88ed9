/*
 * Moves a table of constants between memory and its text file. Loading hands the parser to
 * LoadToolFile as a callback; storing formats the text, parses it back, compares the bits and only
 * then writes. The time of saving is part of the text, so a new file is stamped before it is
 * stored. Both directions work in static buffers, so neither function may run in two threads at
 * once.
 */
#include "vantrel-device/constants/constants_store.h"

#include <stdio.h>

#include "vantrel-device/constants/table_compare.h"
#include "vantrel-device/basics/calendar.h"
#include "vantrel-device/basics/clock.h"
#include "vantrel-device/basics/replaced_copy.h"

int LoadConstantsFile(const char *path, ConstantsFile *file) {
    static char text[CONSTANTS_FILE_LIMIT + 1];
    // The format's own check refuses a file too large to be valid.
    return LoadToolFile(path, text, CONSTANTS_FILE_LIMIT, nullptr,
                        [](const char *whole, size_t length, void *parsed, char problem[PROBLEM_TEXT_SIZE]) {
                            // The lambda captures nothing, so file reaches it through the void
                            // pointer, which must therefore point to a ConstantsFile.
                            return ParseConstantsFile(whole, length, static_cast<ConstantsFile *>(parsed), problem);
                        },
                        file);
}

int StoreConstantsFile(const char *path, const ConstantsFile *file, bool replace) {
    static char text[CONSTANTS_FILE_LIMIT];
    size_t length = 0;
    char problem[PROBLEM_TEXT_SIZE];
    char shown[PROBLEM_PATH_LIMIT + 1];
    ShowPath(path, shown);
    if (FormatConstantsFile(file, text, sizeof text, &length, problem) != 0) {
        SayProblem("%s: not saved: %s", shown, problem);
        return FILE_IO_FAILED;
    }
    // A file that would not read back as it is must never be written.
    static ConstantsFile check;
    if (ParseConstantsFile(text, length, &check, problem) != 0) {
        SayProblem("%s: not saved: the text would not read back: %s", shown, problem);
        return FILE_IO_FAILED;
    }
    // Bits, not ==: a -0 read back as 0 would pass ==, yet is refused here. The time of saving is
    // not compared.
    if (!SameTable(&check.table, &file->table) || !SameBits(check.edition, file->edition)) {
        SayProblem("%s: not saved: the text would not read back bit for bit", shown);
        return FILE_IO_FAILED;
    }
    char kept[REPLACED_COPY_PATH_SIZE] = "";
    // Only the replacing write is given kept; after the plain one it is still empty.
    int written = replace ? WriteToolFileKeeping(path, text, length, kept, problem)
                          : WriteToolFile(path, text, length, false, problem);
    if (written == FILE_IO_FAILED)
        SayProblem("%s: not saved: %s", shown, problem);
    PrintKeptCopy(path, kept);  // none after an interrupt (FILE_IO_ABANDONED)
    if (written == FILE_IO_NOT_DURABLE)
        SayProblem("%s: the file is in place, but a crash may still undo it: %s", shown, problem);
    return written;
}

int StampConstantsFile(ConstantsFile *file) {
    int64_t now = 0;
    // When the clock gives no time, saved keeps what it held.
    if (ToolNow("save with", &now) != 0)
        return -1;
    return FormatUtcTime(now, file->saved);
}
