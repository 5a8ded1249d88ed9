/*
 * Loads and saves constants files, telling failures on standard error with the path as ShowPath
 * renders it. A load reads the whole text and then parses it into the caller's struct. A save
 * formats the struct, parses its own text again and compares the two before WriteToolFile is
 * called, so a failed check leaves an existing file as it was. StampConstantsFile sets the time of
 * saving, which a save does not do itself.
 */
#include "vantrel-device/constants_store.h"

#include <stdio.h>
#include <time.h>

#include "vantrel-device/table_compare.h"
#include "vantrel-device/utc_time.h"

int LoadConstantsFile(const char *path, ConstantsFile *file) {
    // One byte more than a valid file can hold tells a file that is too large.
    static char text[CONSTANTS_FILE_LIMIT + 1];
    size_t length = 0;
    char problem[PROBLEM_TEXT_SIZE];
    char shown[PROBLEM_PATH_LIMIT + 1];
    ShowPath(path, shown);
    // The || keeps the parser from running on text that was not read. Both steps put their reason
    // into the same buffer, so one message serves either failure.
    if (ReadToolFile(path, text, sizeof text, &length, problem) != FILE_IO_OK ||
        ParseConstantsFile(text, length, file, problem) != 0) {
        fprintf(stderr, "vantrel-device: %s: refused: %s\n", shown, problem);
        return -1;
    }
    return 0;
}

int StoreConstantsFile(const char *path, const ConstantsFile *file, bool replace) {
    static char text[CONSTANTS_FILE_LIMIT];
    size_t length = 0;
    char problem[PROBLEM_TEXT_SIZE];
    char shown[PROBLEM_PATH_LIMIT + 1];
    ShowPath(path, shown);
    if (FormatConstantsFile(file, text, sizeof text, &length, problem) != 0) {
        fprintf(stderr, "vantrel-device: %s: not saved: %s\n", shown, problem);
        return FILE_IO_FAILED;
    }
    // A file that would not read back as it is must never be written.
    static ConstantsFile check;
    if (ParseConstantsFile(text, length, &check, problem) != 0) {
        fprintf(stderr, "vantrel-device: %s: not saved: the text would not read back: %s\n", shown, problem);
        return FILE_IO_FAILED;
    }
    // A successful parse is not enough: a constant written with too few digits would parse to a
    // neighbouring double, and this comparison catches that.
    if (!SameTable(&check.table, &file->table) || !SameBits(check.edition, file->edition)) {
        fprintf(stderr, "vantrel-device: %s: not saved: the text would not read back bit for bit\n", shown);
        return FILE_IO_FAILED;
    }
    int written = WriteToolFile(path, text, length, replace, problem);
    if (written == FILE_IO_FAILED)
        fprintf(stderr, "vantrel-device: %s: not saved: %s\n", shown, problem);
    else if (written == FILE_IO_NOT_DURABLE)
        fprintf(stderr, "vantrel-device: %s: the file is in place, but a crash may still undo it: %s\n", shown,
                problem);
    return written;
}

int StampConstantsFile(ConstantsFile *file) {
    if (FormatUtcTime(time(nullptr), file->saved) != 0) {
        fprintf(stderr, "vantrel-device: the clock gives no time to save with\n");
        return -1;
    }
    return 0;
}
