#if !defined(_WIN32) && !defined(_GNU_SOURCE)
#define _GNU_SOURCE 1  // renameat2
#endif
#if defined(_WIN32)
#define _CRT_RAND_S  // rand_s
#endif

#include "vantrel-device/file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/random.h>
#include <unistd.h>
#endif

namespace {

enum { PATH_LIMIT = PROBLEM_PATH_LIMIT, TEMPORARY_ATTEMPTS = 16 };

// A path for a message: whole up to PROBLEM_PATH_LIMIT bytes, else its two
// ends around "...", so that the reason after it always fits.
void ShowPath(const char *path, char shown[PROBLEM_PATH_LIMIT + 1]) {
    size_t length = strlen(path);
    if (length <= PROBLEM_PATH_LIMIT) {
        memcpy(shown, path, length + 1);
        return;
    }
    size_t half = (PROBLEM_PATH_LIMIT - 3) / 2;
    memcpy(shown, path, half);
    memcpy(shown + half, "...", 3);
    memcpy(shown + half + 3, path + length - half, half);
    shown[2 * half + 3] = '\0';
}

void Explain(char problem[PROBLEM_TEXT_SIZE], const char *what, const char *path, int error) {
    char shown[PROBLEM_PATH_LIMIT + 1];
    ShowPath(path, shown);
    snprintf(problem, PROBLEM_TEXT_SIZE, "%s %s: %s", what, shown, strerror(error));
}

// A sentence about path: before, the path, after.
void Describe(char problem[PROBLEM_TEXT_SIZE], const char *before, const char *path, const char *after) {
    char shown[PROBLEM_PATH_LIMIT + 1];
    ShowPath(path, shown);
    snprintf(problem, PROBLEM_TEXT_SIZE, "%s%s%s", before, shown, after);
}

// 64 bits nobody can guess, for the temporary's name.
int RandomBits(uint64_t *bits) {
#if defined(_WIN32)
    unsigned int high = 0;
    unsigned int low = 0;
    if (rand_s(&high) != 0 || rand_s(&low) != 0)
        return -1;
    *bits = ((uint64_t)high << 32) | low;
    return 0;
#else
    uint64_t value = 0;
    ssize_t got = getrandom(&value, sizeof value, 0);
    if (got != (ssize_t)sizeof value)
        return -1;
    *bits = value;
    return 0;
#endif
}

// The folder part of path, "." when it has none, with its separator.
size_t FolderLength(const char *path) {
    size_t length = strlen(path);
    while (length > 0 && path[length - 1] != '/'
#if defined(_WIN32)
           && path[length - 1] != '\\' && path[length - 1] != ':'
#endif
    )
        length--;
    return length;
}

int CreateTemporary(const char *path, char temporary[PATH_LIMIT], int *descriptor, char problem[PROBLEM_TEXT_SIZE]) {
    size_t folder = FolderLength(path);
    for (int attempt = 0; attempt < TEMPORARY_ATTEMPTS; attempt++) {
        uint64_t bits = 0;
        if (RandomBits(&bits) != 0) {
            Describe(problem, "no random name for a temporary file beside ", path, "");
            return -1;
        }
        // A name of its own, not one made from path's: a file name that the
        // file system only just takes must still get a temporary.
        int length = snprintf(temporary, PATH_LIMIT, "%.*s" TEMPORARY_PREFIX "%016llx" TEMPORARY_SUFFIX, (int)folder,
                              path, (unsigned long long)bits);
        if (length < 0 || length >= PATH_LIMIT) {
            Describe(problem, "the path is too long for a temporary file beside it: ", path, "");
            return -1;
        }
        // Exclusive creation: never an existing file, never through a link.
#if defined(_WIN32)
        *descriptor = _open(temporary, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
        *descriptor = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
#endif
        if (*descriptor >= 0)
            return 0;
        if (errno != EEXIST) {
            Explain(problem, "cannot create a file beside", path, errno);
            return -1;
        }
    }
    Describe(problem, "cannot create a temporary file beside ", path, "");
    return -1;
}

int WriteAll(int descriptor, const char *text, size_t length) {
    while (length > 0) {
#if defined(_WIN32)
        int written = _write(descriptor, text, (unsigned)length);
#else
        ssize_t written = write(descriptor, text, length);
        if (written < 0 && errno == EINTR)
            continue;
#endif
        if (written <= 0)
            return -1;
        text += written;
        length -= (size_t)written;
    }
    return 0;
}

int FlushToDisk(int descriptor) {
#if defined(_WIN32)
    return _commit(descriptor);
#else
    return fsync(descriptor);
#endif
}

int CloseFile(int descriptor) {
#if defined(_WIN32)
    return _close(descriptor);
#else
    return close(descriptor);
#endif
}

#if !defined(_WIN32)
// The rename itself lasts only once the folder is on the disk as well.
// Returns -1 with errno set when that is not known. A file system that
// cannot sync a folder at all (EINVAL) has nothing more to do.
int FlushFolder(const char *path) {
    char folder[PATH_LIMIT];
    size_t length = FolderLength(path);
    snprintf(folder, sizeof folder, "%.*s", (int)(length > 0 ? length : 1), length > 0 ? path : ".");
    int descriptor = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    int synced = fsync(descriptor);
    int error = errno;
    close(descriptor);
    if (synced != 0 && error != EINVAL) {
        errno = error;
        return -1;
    }
    return 0;
}

// Moves temporary to path unless path exists. renameat2 does it in one
// step; where the file system lacks it, a hard link does the same, as it
// never replaces a file either.
int RenameNoReplace(const char *temporary, const char *path) {
    if (renameat2(AT_FDCWD, temporary, AT_FDCWD, path, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return -1;
    if (link(temporary, path) != 0)
        return -1;
    unlink(temporary);
    return 0;
}
#endif

int MoveIntoPlace(const char *temporary, const char *path, bool replace, char problem[PROBLEM_TEXT_SIZE]) {
#if defined(_WIN32)
    DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExA(temporary, path, flags))
        return FILE_IO_OK;
    DWORD error = GetLastError();
    if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
        return FILE_IO_EXISTS;
    char shown[PROBLEM_PATH_LIMIT + 1];
    ShowPath(path, shown);
    snprintf(problem, PROBLEM_TEXT_SIZE, "cannot write %s: Windows error %lu", shown, (unsigned long)error);
    return FILE_IO_FAILED;
#else
    int moved = replace ? rename(temporary, path) : RenameNoReplace(temporary, path);
    if (moved == 0) {
        if (FlushFolder(path) != 0) {
            snprintf(problem, PROBLEM_TEXT_SIZE, "its folder could not be synced to the disk: %s", strerror(errno));
            return FILE_IO_NOT_DURABLE;
        }
        return FILE_IO_OK;
    }
    if (!replace && errno == EEXIST)
        return FILE_IO_EXISTS;
    Explain(problem, "cannot write", path, errno);
    return FILE_IO_FAILED;
#endif
}

}  // namespace

int ReadRegularFile(const char *path, char *buffer, size_t size, size_t *length, char problem[PROBLEM_TEXT_SIZE]) {
    // What path names is judged before it is opened: opening a device or a
    // FIFO can itself do something (rewind a tape, take a terminal, wake a
    // writer).
#if defined(_WIN32)
    struct _stat64 named;
    if (_stat64(path, &named) != 0) {
        Explain(problem, "cannot open", path, errno);
        return FILE_IO_FAILED;
    }
    if ((named.st_mode & _S_IFMT) != _S_IFREG) {
        Describe(problem, "", path, " is not a regular file");
        return FILE_IO_FAILED;
    }
    int descriptor = _open(path, _O_RDONLY | _O_BINARY);
#else
    struct stat named;
    if (stat(path, &named) != 0) {
        Explain(problem, "cannot open", path, errno);
        return FILE_IO_FAILED;
    }
    if (!S_ISREG(named.st_mode)) {
        Describe(problem, "", path, " is not a regular file");
        return FILE_IO_FAILED;
    }
    // Non-blocking and no terminal taken, in case something else is put
    // there between the stat and the open.
    int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
#endif
    if (descriptor < 0) {
        Explain(problem, "cannot open", path, errno);
        return FILE_IO_FAILED;
    }
    // What was opened must be the regular file judged above. Windows gives
    // a file no number for stat to compare, so there it must still be a
    // regular file.
#if defined(_WIN32)
    struct _stat64 status;
    bool same = _fstat64(descriptor, &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat status;
    bool same = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_dev == named.st_dev &&
                status.st_ino == named.st_ino;
#endif
    if (!same) {
        Describe(problem, "", path, " changed while it was opened: not read");
        CloseFile(descriptor);
        return FILE_IO_FAILED;
    }
    size_t total = 0;
    while (total < size) {
#if defined(_WIN32)
        int got = _read(descriptor, buffer + total, (unsigned)(size - total));
#else
        ssize_t got = read(descriptor, buffer + total, size - total);
        if (got < 0 && errno == EINTR)
            continue;
#endif
        if (got < 0) {
            Explain(problem, "cannot read", path, errno);
            CloseFile(descriptor);
            return FILE_IO_FAILED;
        }
        if (got == 0)
            break;
        total += (size_t)got;
    }
    CloseFile(descriptor);
    *length = total;
    return FILE_IO_OK;
}

int WriteFileAtomically(const char *path, const char *text, size_t length, bool replace,
                        char problem[PROBLEM_TEXT_SIZE]) {
    char temporary[PATH_LIMIT];
    int descriptor = -1;
    if (CreateTemporary(path, temporary, &descriptor, problem) != 0)
        return FILE_IO_FAILED;
    if (WriteAll(descriptor, text, length) != 0 || FlushToDisk(descriptor) != 0) {
        Explain(problem, "cannot write", path, errno);
        CloseFile(descriptor);
        remove(temporary);
        return FILE_IO_FAILED;
    }
    if (CloseFile(descriptor) != 0) {
        Explain(problem, "cannot write", path, errno);
        remove(temporary);
        return FILE_IO_FAILED;
    }
    int moved = MoveIntoPlace(temporary, path, replace, problem);
    if (moved != FILE_IO_OK)
        remove(temporary);
    return moved;
}
