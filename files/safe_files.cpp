/*
 * Reads, appends to and replaces regular files, turning away FIFOs, devices and folders. A save
 * writes and syncs a temporary in the target's folder and then moves it over the path, so that the
 * path is not seen half written. The wrappers at the top give both platforms one set of calls, on
 * which the shared code below is built. Nothing is remembered between calls: the outcome is the
 * return code, and the details of a failure go into the caller's FileProblem.
 */
#if !defined(_WIN32) && !defined(_GNU_SOURCE)
// Has to be defined before the first system header, which settles what it declares when it is
// included.
#  define _GNU_SOURCE 1  // renameat2
#endif
#ifdef _WIN32
#  define _CRT_RAND_S  // rand_s: the system's cryptographic generator
#endif
#include "files/safe_files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <io.h>
#  include <windows.h>
#else
#  include <dirent.h>
#  include <sys/random.h>
#  include <unistd.h>
#endif

namespace {

const char TEMPORARY_SUFFIX[] = ".tmp";
// A name taken already is another writer's, or a trap: never ours to open.
const int TEMPORARY_ATTEMPTS = 16;
// A chain of 40 links is followed to its end; a longer one, or a loop, makes FollowLinks fail with
// ELOOP.
const int LINK_HOPS_MAX = 40;

#ifdef _WIN32
using Status = struct _stat64;
int StatusOf(const char *path, Status *status) { return _stat64(path, status); }
int StatusOf(int descriptor, Status *status) { return _fstat64(descriptor, status); }
FileKind KindOf(const Status &status) {
    if ((status.st_mode & _S_IFMT) == _S_IFREG)
        return FILE_KIND_REGULAR;
    return (status.st_mode & _S_IFMT) == _S_IFDIR ? FILE_KIND_FOLDER : FILE_KIND_DEVICE;
}
// Windows gives a file no number for stat to compare.
bool SameFile(const Status &, const Status &) { return true; }
// Binary mode keeps the bytes as they are on the disk: text mode would turn CR LF into LF and stop
// at a Ctrl+Z. _O_NOINHERIT keeps a child process from holding the file open.
const int READ_FLAGS = _O_RDONLY | _O_BINARY | _O_NOINHERIT;
const int APPEND_FLAGS = _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT;
const int CREATE_FLAGS = _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT;
const int NEW_FILE_MODE = _S_IREAD | _S_IWRITE;
int OpenFile(const char *path, int flags, unsigned mode) {
    (void)mode;  // a new file is one its owner may read and write
    return _open(path, flags, NEW_FILE_MODE);
}
long ReadSome(int descriptor, char *buffer, size_t size) {
    // _read takes an unsigned int and returns an int, so one call is capped at 65536 bytes; the
    // callers loop for the rest.
    return _read(descriptor, buffer, static_cast<unsigned>(size > 65536 ? 65536 : size));
}
long WriteSome(int descriptor, const char *buffer, size_t size) {
    return _write(descriptor, buffer, static_cast<unsigned>(size > 65536 ? 65536 : size));
}
int CloseFile(int descriptor) { return _close(descriptor); }
int SyncFile(int descriptor) { return _commit(descriptor); }
bool IsSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }
#else
using Status = struct stat;
int StatusOf(const char *path, Status *status) { return stat(path, status); }
int StatusOf(int descriptor, Status *status) { return fstat(descriptor, status); }
FileKind KindOf(const Status &status) {
    if (S_ISREG(status.st_mode))
        return FILE_KIND_REGULAR;
    if (S_ISDIR(status.st_mode))
        return FILE_KIND_FOLDER;
    if (S_ISFIFO(status.st_mode))
        return FILE_KIND_FIFO;
    if (S_ISSOCK(status.st_mode))
        return FILE_KIND_SOCKET;
    return FILE_KIND_DEVICE;
}
// An inode number is unique only within its device, so both are compared.
bool SameFile(const Status &a, const Status &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }
// Opening a FIFO without O_NONBLOCK waits for its other end; O_NOCTTY, in
// case a terminal is put there between the look and the open.
const int READ_FLAGS = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// O_APPEND puts each write at the end the file has at that moment, even when another process has
// added to it. With O_NONBLOCK, opening a FIFO that has no reader fails instead of waiting.
const int APPEND_FLAGS = O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
// O_EXCL fails with EEXIST when anything holds the name, even a link, so a descriptor opened with
// these flags is of a file that did not exist before. CreateTemporary relies on that error to try
// another name.
const int CREATE_FLAGS = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
const unsigned NEW_FILE_MODE = 0666;
int OpenFile(const char *path, int flags, unsigned mode) { return open(path, flags, static_cast<mode_t>(mode)); }
long ReadSome(int descriptor, char *buffer, size_t size) { return static_cast<long>(read(descriptor, buffer, size)); }
long WriteSome(int descriptor, const char *buffer, size_t size) {
    return static_cast<long>(write(descriptor, buffer, size));
}
int CloseFile(int descriptor) { return close(descriptor); }
int SyncFile(int descriptor) { return fsync(descriptor); }
bool IsSeparator(char c) { return c == '/'; }
#endif

// Sets every field, so that nothing of an earlier problem is left, and returns FILE_FAILED for the
// caller to pass on.
int Fail(FileProblem *problem, FileStep step, int error) {
    problem->step = step;
    problem->error = error;
    problem->windowsError = 0;
    problem->kind = FILE_KIND_ABSENT;
    problem->throughLink = false;
    return FILE_FAILED;
}

// For a refusal in which no system call failed: error stays 0, and the kind says what stood at the
// path.
int Refuse(FileProblem *problem, FileStep step, FileKind kind, bool throughLink) {
    Fail(problem, step, 0);
    problem->kind = kind;
    problem->throughLink = throughLink;
    return FILE_FAILED;
}

// The errno of a call that failed, EIO when it set none (a write of 0 bytes).
int ErrorNow() { return errno != 0 ? errno : EIO; }

// One write may take only part of the text: on Windows 100000 bytes go as 65536 and then 34464. An
// empty text succeeds without a write.
int WriteAll(int descriptor, const char *text, size_t length) {
    while (length > 0) {
        // Cleared so that a write of 0 bytes does not pass on the error of some older call.
        errno = 0;
        long wrote = WriteSome(descriptor, text, length);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return -1;
        text += wrote;
        length -= static_cast<size_t>(wrote);
    }
    return 0;
}

// The length of path's folder part with its last separator; 0 when it has none.
size_t FolderLength(const char *path) {
    // "logs/a.json" gives 5 and "a.json" gives 0; "logs/" gives 5 as well, which leaves an empty
    // file name.
    size_t length = strlen(path);
    while (length > 0 && !IsSeparator(path[length - 1]))
        length--;
    return length;
}

// 64 bits nobody can guess.
int RandomWord(uint64_t *word) {
#ifdef _WIN32
    // rand_s gives 32 bits a call, so a word takes two.
    unsigned int high = 0;
    unsigned int low = 0;
    if (rand_s(&high) != 0 || rand_s(&low) != 0)
        return -1;
    *word = (static_cast<uint64_t>(high) << 32) | low;
    return 0;
#else
    uint64_t value = 0;
    if (getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value))
        return -1;
    *word = value;
    return 0;
#endif
}

// A fresh temporary's name at name, which has room for it.
int TemporaryName(const TemporaryNames *names, char *name) {
    // The alphabet must not be empty, since its length is the divisor below.
    size_t prefix = strlen(names->prefix);
    memcpy(name, names->prefix, prefix);
    const uint64_t letters = strlen(names->alphabet);
    uint64_t word = 0;
    for (size_t i = 0; i < TEMPORARY_RANDOM_CHARACTERS; i++) {
        // 8 characters of up to 36 take at most 42 of a word's 64 bits.
        if (i % 8 == 0 && RandomWord(&word) != 0)
            return -1;
        // The word is read as a number in base letters, lowest digit first: with 36 letters, 75
        // gives the letter at index 3 and then the one at index 2, as 75 = 2 × 36 + 3.
        name[prefix + i] = names->alphabet[word % letters];
        word /= letters;
    }
    // sizeof counts the terminating zero, so this copy also ends the name.
    memcpy(name + prefix + TEMPORARY_RANDOM_CHARACTERS, TEMPORARY_SUFFIX, sizeof TEMPORARY_SUFFIX);
    return 0;
}

#ifndef _WIN32
// The rename lasts only once the folder is on the disk as well.
int SyncFolder(const char *path, FileProblem *problem) {
    char folder[FILE_PATH_SIZE];
    FolderOf(path, folder);
    int descriptor = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The file is already at its path by now, so trouble from here on is FILE_NOT_DURABLE and not
    // FILE_FAILED.
    if (descriptor < 0) {
        Fail(problem, FILE_STEP_FOLDER_SYNC, errno);
        return FILE_NOT_DURABLE;
    }
    int synced = fsync(descriptor);
    // Kept before close, which may change errno.
    int error = errno;
    close(descriptor);
    // EINVAL says that this folder cannot be synced at all, which counts as done.
    if (synced != 0 && error != EINVAL) {
        Fail(problem, FILE_STEP_FOLDER_SYNC, error);
        return FILE_NOT_DURABLE;
    }
    return FILE_DONE;
}

// Moves temporary to path unless something is there. renameat2 does it in
// one step; where the file system lacks it, a hard link does the same, as it
// never replaces a file either.
int RenameNoReplace(const char *temporary, const char *path) {
    if (renameat2(AT_FDCWD, temporary, AT_FDCWD, path, RENAME_NOREPLACE) == 0)
        return 0;
    // These three mean that the call or its flag is not supported here, so the hard link is tried.
    // Any other error, EEXIST among them, is the answer itself.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return -1;
    if (link(temporary, path) != 0)
        return -1;
    // The hard link left one file with two names; dropping the temporary one completes the move.
    unlink(temporary);
    return 0;
}

int MoveIntoPlace(const char *temporary, const char *path, FileReplace replace, FileProblem *problem) {
    // Looked at just before the rename, which would replace a FIFO or a
    // device node as readily as a file: only a regular file, or a link to
    // one, is ours to replace. Nothing there is taken without replacing, so
    // that what appears meanwhile is looked at in its turn.
    for (int look = 0; look < 3; look++) {
        struct stat named;
        bool absent = replace == FILE_REPLACE_NOTHING;
        // lstat shows a link as itself, where stat would report only what it leads to.
        if (!absent && lstat(path, &named) != 0) {
            if (errno != ENOENT)
                return Fail(problem, FILE_STEP_MOVE, errno);
            absent = true;
        }
        if (absent) {
            if (RenameNoReplace(temporary, path) == 0)
                return SyncFolder(path, problem);
            // EEXIST means that something took the name after the look. When replacing is allowed,
            // the next round looks at it.
            if (errno != EEXIST)
                return Fail(problem, FILE_STEP_MOVE, errno);
            if (replace == FILE_REPLACE_NOTHING)
                return FILE_EXISTS;
            continue;
        }
        FileKind kind = KindOf(named);
        bool link = S_ISLNK(named.st_mode);
        if (link) {
            struct stat target;
            // A link that leads nowhere gives FILE_KIND_ABSENT and is refused below, with
            // throughLink set to tell it from an empty path.
            kind = stat(path, &target) == 0 ? KindOf(target) : FILE_KIND_ABSENT;
        }
        if (kind != FILE_KIND_REGULAR)
            return Refuse(problem, FILE_STEP_NOT_REGULAR, kind, link);
        // rename works on the name itself: where path is a link, the link is replaced and its
        // target stays as it was.
        if (rename(temporary, path) != 0)
            return Fail(problem, FILE_STEP_MOVE, errno);
        return SyncFolder(path, problem);
    }
    // Reached when the name was free at each of the three looks and taken again at each move.
    return Fail(problem, FILE_STEP_MOVE, EEXIST);
}
#else
int MoveIntoPlace(const char *temporary, const char *path, FileReplace replace, FileProblem *problem) {
    if (replace == FILE_REPLACE_REGULAR) {
        Status named;
        // A look that fails is no verdict: the move below then either succeeds or gives the error.
        if (StatusOf(path, &named) == 0 && KindOf(named) != FILE_KIND_REGULAR)
            return Refuse(problem, FILE_STEP_NOT_REGULAR, KindOf(named), false);
    }
    // MOVEFILE_WRITE_THROUGH returns once the move is on the disk: the
    // folder needs no sync of its own.
    DWORD flags = MOVEFILE_WRITE_THROUGH | (replace == FILE_REPLACE_REGULAR ? MOVEFILE_REPLACE_EXISTING : 0);
    if (MoveFileExA(temporary, path, flags))
        return FILE_DONE;
    DWORD error = GetLastError();
    if (replace == FILE_REPLACE_NOTHING && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
        return FILE_EXISTS;
    // Fail clears windowsError, so it is filled in afterwards.
    Fail(problem, FILE_STEP_MOVE, 0);
    problem->windowsError = error;
    return FILE_FAILED;
}
#endif

}  // namespace

const char *FileKindName(FileKind kind) {
    switch (kind) {
    case FILE_KIND_REGULAR:
        return "a regular file";
    case FILE_KIND_FOLDER:
        return "a folder";
    case FILE_KIND_FIFO:
        return "a FIFO";
    case FILE_KIND_SOCKET:
        return "a socket";
    case FILE_KIND_DEVICE:
        return "a device";
    case FILE_KIND_ABSENT:
        break;
    }
    return "nothing";
}

// windowsError goes first because error is 0 whenever it is set. A refusal has both at 0, so its
// meaning is in step and kind and not in this text.
void FileReason(const FileProblem *problem, char reason[FILE_REASON_SIZE]) {
    if (problem->windowsError != 0)
        snprintf(reason, FILE_REASON_SIZE, "Windows error %lu", problem->windowsError);
    else
        snprintf(reason, FILE_REASON_SIZE, "%s", strerror(problem->error));
}

// "logs/a.json" gives "logs", "/a.json" gives "/" and "a.json" gives ".". Only one separator is
// dropped, so "logs//a.json" gives "logs/".
void FolderOf(const char *path, char folder[FILE_PATH_SIZE]) {
    size_t length = FolderLength(path);
    if (length == 0) {
        snprintf(folder, FILE_PATH_SIZE, ".");
        return;
    }
#ifdef _WIN32
    if (path[length - 1] == ':') {  // "C:name" lies in the drive's current folder
        snprintf(folder, FILE_PATH_SIZE, "%.*s.", static_cast<int>(length), path);
        return;
    }
#endif
    // The root keeps its separator.
    size_t kept = length == 1 ? 1 : length - 1;
    snprintf(folder, FILE_PATH_SIZE, "%.*s", static_cast<int>(kept), path);
}

const char *FileNameOf(const char *path) { return path + FolderLength(path); }

// Nothing at path is an answer and not a failure. Links are followed, so one that leads nowhere
// counts as absent too. On failure *kind and *mode are left as they were.
int LookAtFile(const char *path, FileKind *kind, unsigned *mode, FileProblem *problem) {
    Status status;
    if (StatusOf(path, &status) != 0) {
        if (errno != ENOENT)
            return Fail(problem, FILE_STEP_LOOK, errno);
        *kind = FILE_KIND_ABSENT;
        *mode = 0;
        return FILE_DONE;
    }
    *kind = KindOf(status);
    *mode = static_cast<unsigned>(status.st_mode) & 07777u;
    return FILE_DONE;
}

// Reads at most size bytes and adds no terminating zero. A longer file is cut without an error, so
// *length equal to size means that there may be more. *length is set only on success.
int ReadRegularFile(const char *path, char *buffer, size_t size, size_t *length, FileProblem *problem) {
    Status named;
    if (StatusOf(path, &named) != 0)
        return Fail(problem, FILE_STEP_LOOK, errno);
    if (KindOf(named) != FILE_KIND_REGULAR)
        return Refuse(problem, FILE_STEP_NOT_REGULAR, KindOf(named), false);
    int descriptor = OpenFile(path, READ_FLAGS, 0);
    if (descriptor < 0)
        return Fail(problem, FILE_STEP_OPEN, errno);
    Status opened;
    if (StatusOf(descriptor, &opened) != 0) {
        // Fail takes errno before CloseFile can change it.
        Fail(problem, FILE_STEP_CHANGED, errno);
        CloseFile(descriptor);
        return FILE_FAILED;
    }
    // The path may have been given to another file between the look and the open. What counts is
    // the file behind the descriptor, which no longer changes.
    if (KindOf(opened) != FILE_KIND_REGULAR || !SameFile(named, opened)) {
        Refuse(problem, FILE_STEP_CHANGED, KindOf(opened), false);
        CloseFile(descriptor);
        return FILE_FAILED;
    }
    size_t total = 0;
    while (total < size) {
        long got = ReadSome(descriptor, buffer + total, size - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            Fail(problem, FILE_STEP_READ, errno);
            CloseFile(descriptor);
            return FILE_FAILED;
        }
        if (got == 0)
            break;
        total += static_cast<size_t>(got);
    }
    CloseFile(descriptor);
    *length = total;
    return FILE_DONE;
}

// On success the descriptor is the caller's to close, with CloseNewFile. A name already taken
// shows as EEXIST in problem->error.
int CreateNewFile(const char *path, unsigned mode, int *descriptor, FileProblem *problem) {
    *descriptor = OpenFile(path, CREATE_FLAGS, mode);
    if (*descriptor < 0)
        return Fail(problem, FILE_STEP_CREATE, errno);
    return FILE_DONE;
}

void CloseNewFile(int descriptor) { CloseFile(descriptor); }

namespace {

// A new temporary of ours beside path, open at *descriptor, its path in
// temporary: the first step of a save.
int CreateTemporary(const char *path, const TemporaryNames *names, unsigned mode, char temporary[FILE_PATH_SIZE],
                    int *descriptor, FileProblem *problem) {
    // A name of its own, not one made from path's: a file name that the
    // file system only just takes must still get a temporary.
    size_t folder = FolderLength(path);
    // The sum includes the terminating zero, through sizeof TEMPORARY_SUFFIX. This check provides
    // the room that TemporaryName counts on.
    if (folder + strlen(names->prefix) + TEMPORARY_RANDOM_CHARACTERS + sizeof TEMPORARY_SUFFIX > FILE_PATH_SIZE)
        return Fail(problem, FILE_STEP_TOO_LONG, ENAMETOOLONG);
    // The temporary shares the target's folder because a rename cannot cross from one file system
    // to another.
    memcpy(temporary, path, folder);
    *descriptor = -1;
    for (int attempt = 0; attempt < TEMPORARY_ATTEMPTS && *descriptor < 0; attempt++) {
        if (TemporaryName(names, temporary + folder) != 0)
            return Fail(problem, FILE_STEP_NO_RANDOM, 0);
        // Only a taken name is worth another try; a missing folder or a lack of permission would
        // fail the same way again.
        if (CreateNewFile(temporary, mode, descriptor, problem) != FILE_DONE && problem->error != EEXIST)
            return FILE_FAILED;
    }
    if (*descriptor < 0)
        return Fail(problem, FILE_STEP_NO_FREE_NAME, EEXIST);
    return FILE_DONE;
}

}  // namespace

// Finds out ahead of a save whether one could begin: it creates an empty temporary in path's
// folder and removes it at once. path itself is not touched, and success says nothing of disk
// space or of the final move.
int TryTemporaryBeside(const char *path, const TemporaryNames *names, FileProblem *problem) {
    char temporary[FILE_PATH_SIZE];
    int descriptor = -1;
    if (CreateTemporary(path, names, 0600, temporary, &descriptor, problem) != FILE_DONE)
        return FILE_FAILED;
    CloseFile(descriptor);
    remove(temporary);
    return FILE_DONE;
}

// The text is synced before the move; otherwise a crash could leave the new name on a file without
// its contents. Until the move, a failure leaves whatever was at path as it was. FILE_NOT_DURABLE
// means that the new file is in place but its folder could not be synced.
int SaveFileAtomically(const char *path, const char *text, size_t length, const SaveRules *rules,
                       FileProblem *problem) {
    char temporary[FILE_PATH_SIZE];
    int descriptor = -1;
    // With exactMode the file starts as 0600, so that other users cannot open it before fchmod
    // sets its mode. Without it the umask trims the mode: 0666 under umask 022 becomes 0644.
    if (CreateTemporary(path, rules->names, rules->exactMode ? 0600 : rules->mode, temporary, &descriptor, problem) !=
        FILE_DONE)
        return FILE_FAILED;
    int error = 0;
#ifndef _WIN32
    if (rules->exactMode && fchmod(descriptor, static_cast<mode_t>(rules->mode)) != 0)
        error = errno;
#endif
    if (error == 0 && (WriteAll(descriptor, text, length) != 0 || SyncFile(descriptor) != 0))
        error = ErrorNow();
    // close can be the first to report a failed write, so its result counts. It is called before
    // error is tested, so that the descriptor is closed either way, and the earlier error is kept.
    if (CloseFile(descriptor) != 0 && error == 0)
        error = errno;
    if (error != 0) {
        remove(temporary);
        return Fail(problem, FILE_STEP_WRITE, error);
    }
    // The last point at which the save can be dropped with path untouched, asked after the slow
    // writing and syncing.
    if (rules->abandon != nullptr && rules->abandon()) {
        remove(temporary);
        Fail(problem, FILE_STEP_NONE, 0);
        return FILE_ABANDONED;
    }
    int moved = MoveIntoPlace(temporary, path, rules->replace, problem);
    // FILE_NOT_DURABLE is not listed because the temporary has already become the file at path.
    if (moved == FILE_FAILED || moved == FILE_EXISTS)
        remove(temporary);
    return moved;
}

// Writes straight into the file, creating it when absent, so a write that fails midway leaves its
// first part there. The kind is checked by path before the open and by descriptor after it, in
// case something else took the name in between.
int AppendToRegularFile(const char *path, const char *text, size_t length, FileProblem *problem) {
    FileKind kind = FILE_KIND_ABSENT;
    unsigned mode = 0;
    if (LookAtFile(path, &kind, &mode, problem) != FILE_DONE)
        return FILE_FAILED;
    if (kind != FILE_KIND_ABSENT && kind != FILE_KIND_REGULAR)
        return Refuse(problem, FILE_STEP_NOT_REGULAR, kind, false);
    int descriptor = OpenFile(path, APPEND_FLAGS, NEW_FILE_MODE);
    if (descriptor < 0)
        return Fail(problem, FILE_STEP_OPEN, errno);
    Status status;
    int result = FILE_DONE;
    if (StatusOf(descriptor, &status) != 0)
        result = Fail(problem, FILE_STEP_OPEN, errno);
    else if (KindOf(status) != FILE_KIND_REGULAR)
        result = Refuse(problem, FILE_STEP_NOT_REGULAR, KindOf(status), false);
    else if (WriteAll(descriptor, text, length) != 0)
        result = Fail(problem, FILE_STEP_WRITE, ErrorNow());
    if (CloseFile(descriptor) != 0 && result == FILE_DONE)
        result = Fail(problem, FILE_STEP_WRITE, errno);
    return result;
}

// Resolves only links at the end of path, one hop at a time; links among its folders are left to
// the system. A save to the resulting target replaces the file and keeps the link. On Windows the
// path is copied unchanged.
int FollowLinks(const char *path, char target[FILE_PATH_SIZE], FileProblem *problem) {
    if (strlen(path) >= FILE_PATH_SIZE)
        return Fail(problem, FILE_STEP_LOOK, ENAMETOOLONG);
#ifdef _WIN32
    snprintf(target, FILE_PATH_SIZE, "%s", path);
    return FILE_DONE;
#else
    char current[FILE_PATH_SIZE];
    snprintf(current, sizeof current, "%s", path);
    for (int hops = 0; hops <= LINK_HOPS_MAX; hops++) {
        struct stat link;
        if (lstat(current, &link) != 0 || !S_ISLNK(link.st_mode)) {
            // What is wrong with a path that cannot be looked at is said by its use.
            memcpy(target, current, strlen(current) + 1);
            return FILE_DONE;
        }
        char folder[FILE_PATH_SIZE];
        FolderOf(current, folder);
        struct stat place;
        const mode_t anyoneMayWrite = S_ISVTX | S_IWOTH;
        // In a folder like /tmp, sticky and writable by all, a link is followed only when it
        // belongs to the running user or to the folder's owner. Otherwise another user could
        // choose where the write lands.
        if (stat(folder, &place) == 0 && (place.st_mode & anyoneMayWrite) == anyoneMayWrite &&
            link.st_uid != geteuid() && link.st_uid != place.st_uid)
            return Fail(problem, FILE_STEP_PLANTED_LINK, 0);
        char pointed[FILE_PATH_SIZE];
        ssize_t length = readlink(current, pointed, sizeof pointed);
        if (length < 0)
            return Fail(problem, FILE_STEP_LINK, errno);
        // readlink cuts a long target without an error and adds no zero, so a full buffer may hold
        // a cut path and is refused.
        if (static_cast<size_t>(length) >= sizeof pointed)
            return Fail(problem, FILE_STEP_LINK, ENAMETOOLONG);
        pointed[length] = '\0';
        // A relative target starts from the link's own folder: "data/now.json" pointing to
        // "v2.json" keeps 5 characters and becomes "data/v2.json". An absolute target replaces the
        // whole path.
        size_t kept = pointed[0] == '/' ? 0 : FolderLength(current);
        if (kept + static_cast<size_t>(length) >= sizeof current)
            return Fail(problem, FILE_STEP_LINK, ENAMETOOLONG);
        memcpy(current + kept, pointed, static_cast<size_t>(length) + 1);
    }
    return Fail(problem, FILE_STEP_LINK, ELOOP);
#endif
}

bool IsTemporaryName(const char *name, const TemporaryNames *names) {
    const size_t prefix = strlen(names->prefix);
    const size_t suffix = strlen(TEMPORARY_SUFFIX);
    // Compared first, so that the offsets used below stay inside name.
    if (strlen(name) != prefix + TEMPORARY_RANDOM_CHARACTERS + suffix)
        return false;
    if (strncmp(name, names->prefix, prefix) != 0 || strcmp(name + prefix + TEMPORARY_RANDOM_CHARACTERS, TEMPORARY_SUFFIX) != 0)
        return false;
    for (size_t i = prefix; i < prefix + TEMPORARY_RANDOM_CHARACTERS; i++) {
        // strchr would also find the terminating zero, but the length check has ruled out a zero
        // here.
        if (strchr(names->alphabet, name[i]) == nullptr)
            return false;
    }
    return true;
}

// Clears what a save leaves behind when it is cut off before its move. Failures are passed over in
// silence, and a folder that cannot be opened is left as it is.
void RemoveStaleTemporaries(const char *folder, const TemporaryNames *names) {
#ifdef _WIN32
    char pattern[FILE_PATH_SIZE];
    snprintf(pattern, sizeof pattern, "%s\\%s*%s", folder, names->prefix, TEMPORARY_SUFFIX);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        // A writer's open temporary refuses to go: it was opened without
        // sharing deletion.
        char path[FILE_PATH_SIZE];
        int length = snprintf(path, sizeof path, "%s\\%s", folder, found.cFileName);
        // The * in the pattern takes any run of characters, so the exact shape is checked here.
        // Folders and reparse points, which include links, are left alone.
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
            IsTemporaryName(found.cFileName, names) && length > 0 && static_cast<size_t>(length) < sizeof path)
            DeleteFileA(path);
    } while (FindNextFileA(search, &found) != 0);
    FindClose(search);
#else
    DIR *entries = opendir(folder);
    if (entries == nullptr)
        return;
    // The look and the removal both go through the open folder's descriptor, so they stay in the
    // folder being listed even if its path is renamed meanwhile.
    while (const struct dirent *entry = readdir(entries)) {
        struct stat status;
        // Ours: a regular file of the running user's, never a link or
        // another user's file of the same name.
        if (IsTemporaryName(entry->d_name, names) &&
            fstatat(dirfd(entries), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
            status.st_uid == geteuid())
            unlinkat(dirfd(entries), entry->d_name, 0);
    }
    closedir(entries);
#endif
}
