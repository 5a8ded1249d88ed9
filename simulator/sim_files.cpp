#ifdef _WIN32
#  define _CRT_RAND_S  // rand_s: the system's cryptographic generator
#endif
#include "simulator/sim_files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <chrono>
#include <thread>

#include "simulator/sim_random.h"

#ifdef _WIN32
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <io.h>
#  include <process.h>
#  include <windows.h>
#else
#  include <dirent.h>
#  include <sys/file.h>
#  include <sys/random.h>
#  include <unistd.h>
#endif

namespace vsim {

namespace {

// Short whatever the target's name, so that a target name at the file
// system's limit can be saved too; a dot file, ending in .tmp, so that
// nobody takes one for a state file.
const char *const TEMPORARY_PREFIX = ".vantrel-sim-";
const char *const TEMPORARY_SUFFIX = ".tmp";
const size_t TEMPORARY_RANDOM_CHARACTERS = 16;
const char TEMPORARY_ALPHABET[] = "abcdefghijklmnopqrstuvwxyz0123456789";
const int LINK_HOPS_MAX = 40;
// A save takes milliseconds; a folder locked for longer than this is held
// by something that is not saving.
const int LOCK_WAIT_MILLISECONDS = 10000;

bool Fail(std::string *problem, const std::string &text) {
    *problem = text;
    return false;
}

std::string ErrnoText(int error) { return strerror(error); }

#ifdef _WIN32
using FileStatus = struct _stat64;
int StatusOf(const std::string &path, FileStatus *status) { return _stat64(path.c_str(), status); }
int StatusOf(int descriptor, FileStatus *status) { return _fstat64(descriptor, status); }
bool IsRegular(const FileStatus &status) { return (status.st_mode & _S_IFMT) == _S_IFREG; }
const char *KindName(const FileStatus &status) {
    return (status.st_mode & _S_IFMT) == _S_IFDIR ? "a folder" : "a device";
}
const int READ_FLAGS = _O_RDONLY | _O_BINARY | _O_NOINHERIT;
const int APPEND_FLAGS = _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT;
const int CREATE_FLAGS = _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT;
const int NEW_FILE_MODE = _S_IREAD | _S_IWRITE;
int OpenFile(const std::string &path, int flags, int mode) { return _open(path.c_str(), flags, mode); }
long ReadSome(int descriptor, char *buffer, size_t size) {
    return _read(descriptor, buffer, static_cast<unsigned>(size));
}
long WriteSome(int descriptor, const char *buffer, size_t size) {
    return _write(descriptor, buffer, static_cast<unsigned>(size));
}
int CloseFile(int descriptor) { return _close(descriptor); }
int SyncFile(int descriptor) { return _commit(descriptor); }
#else
using FileStatus = struct stat;
int StatusOf(const std::string &path, FileStatus *status) { return stat(path.c_str(), status); }
int StatusOf(int descriptor, FileStatus *status) { return fstat(descriptor, status); }
bool IsRegular(const FileStatus &status) { return S_ISREG(status.st_mode); }
const char *KindName(const FileStatus &status) {
    if (S_ISDIR(status.st_mode))
        return "a folder";
    if (S_ISFIFO(status.st_mode))
        return "a FIFO";
    if (S_ISSOCK(status.st_mode))
        return "a socket";
    return "a device";
}
// Opening a FIFO without O_NONBLOCK waits for its other end.
const int READ_FLAGS = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
const int APPEND_FLAGS = O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
const int CREATE_FLAGS = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
const int NEW_FILE_MODE = 0666;
int OpenFile(const std::string &path, int flags, int mode) {
    return open(path.c_str(), flags, static_cast<mode_t>(mode));
}
long ReadSome(int descriptor, char *buffer, size_t size) { return static_cast<long>(read(descriptor, buffer, size)); }
long WriteSome(int descriptor, const char *buffer, size_t size) {
    return static_cast<long>(write(descriptor, buffer, size));
}
int CloseFile(int descriptor) { return close(descriptor); }
int SyncFile(int descriptor) { return fsync(descriptor); }
#endif

std::string NotRegular(const FileStatus &status) { return std::string("is not a regular file but ") + KindName(status); }

bool WriteAll(int descriptor, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        long wrote = WriteSome(descriptor, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// Unpredictable bytes from the system; the clock and the process mixed as
// a last resort, where the system has none to give.
uint64_t RandomWord() {
    uint64_t word = 0;
#ifdef _WIN32
    unsigned int half[2] = {0, 0};
    if (rand_s(&half[0]) == 0 && rand_s(&half[1]) == 0)
        return (static_cast<uint64_t>(half[0]) << 32) | half[1];
    word = static_cast<uint64_t>(_getpid());
#else
    if (getrandom(&word, sizeof word, 0) == static_cast<ssize_t>(sizeof word))
        return word;
    word = static_cast<uint64_t>(getpid());
#endif
    static uint64_t counter = 0;
    SplitMix64 mixed(word ^ static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                     (++counter << 48));
    return mixed.Next();
}

std::string TemporaryName() {
    std::string name = TEMPORARY_PREFIX;
    const uint64_t letters = sizeof TEMPORARY_ALPHABET - 1;
    uint64_t word = RandomWord();
    for (size_t i = 0; i < TEMPORARY_RANDOM_CHARACTERS; i++) {
        if (i == TEMPORARY_RANDOM_CHARACTERS / 2)
            word = RandomWord();  // 8 characters of 36 take 42 of a word's 64 bits
        name += TEMPORARY_ALPHABET[word % letters];
        word /= letters;
    }
    return name + TEMPORARY_SUFFIX;
}

std::string Beside(const std::string &folder, const std::string &name) {
#ifdef _WIN32
    return folder + "\\" + name;
#else
    return folder + "/" + name;
#endif
}

bool ReplacePath(const std::string &from, const std::string &to, std::string *reason) {
#ifdef _WIN32
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0)
        return true;
    *reason = "Windows error " + std::to_string(GetLastError());
#else
    if (rename(from.c_str(), to.c_str()) == 0)
        return true;
    *reason = ErrnoText(errno);
#endif
    return false;
}

// The rename reaches the disk with the folder. Best effort: the new table is
// in place either way, and a write reported as failed after it would lie.
void SyncFolder(const std::string &folder) {
#ifdef _WIN32
    (void)folder;  // MOVEFILE_WRITE_THROUGH has done it
#else
    int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    fsync(descriptor);
    close(descriptor);
#endif
}

}  // namespace

bool IsTemporaryName(const std::string &name) {
    const size_t prefix = strlen(TEMPORARY_PREFIX);
    const size_t suffix = strlen(TEMPORARY_SUFFIX);
    if (name.size() != prefix + TEMPORARY_RANDOM_CHARACTERS + suffix)
        return false;
    if (name.compare(0, prefix, TEMPORARY_PREFIX) != 0 || name.compare(name.size() - suffix, suffix, TEMPORARY_SUFFIX) != 0)
        return false;
    for (size_t i = prefix; i < prefix + TEMPORARY_RANDOM_CHARACTERS; i++) {
        if (strchr(TEMPORARY_ALPHABET, name[i]) == nullptr || name[i] == '\0')
            return false;
    }
    return true;
}

std::string FolderOf(const std::string &path) {
#ifdef _WIN32
    size_t slash = path.find_last_of("\\/:");
    if (slash != std::string::npos && path[slash] == ':')
        return path.substr(0, slash + 1) + ".";
#else
    size_t slash = path.rfind('/');
#endif
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return path.substr(0, 1);
    return path.substr(0, slash);
}

bool FollowLinks(const std::string &path, std::string *target, std::string *problem) {
#ifdef _WIN32
    (void)problem;
    *target = path;
    return true;
#else
    std::string current = path;
    for (int hops = 0; hops <= LINK_HOPS_MAX; hops++) {
        struct stat status;
        if (lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            *target = current;  // what is wrong with a path that cannot be looked at is said by its use
            return true;
        }
        std::string link(4096, '\0');
        ssize_t length = readlink(current.c_str(), &link[0], link.size());
        if (length < 0 || static_cast<size_t>(length) >= link.size())
            return Fail(problem, "cannot be read: " + ErrnoText(length < 0 ? errno : ENAMETOOLONG));
        link.resize(static_cast<size_t>(length));
        size_t slash = current.rfind('/');
        current = link[0] == '/' || slash == std::string::npos ? link : current.substr(0, slash + 1) + link;
    }
    return Fail(problem, "cannot be read: " + ErrnoText(ELOOP));
#endif
}

bool LookAtRegular(const std::string &path, bool *exists, uint32_t *mode, std::string *problem) {
    FileStatus status;
    if (StatusOf(path, &status) != 0) {
        if (errno != ENOENT)
            return Fail(problem, "cannot be read: " + ErrnoText(errno));
        *exists = false;
        return true;
    }
    if (!IsRegular(status))
        return Fail(problem, NotRegular(status));
    *exists = true;
    *mode = static_cast<uint32_t>(status.st_mode) & 07777u;
    return true;
}

bool IsFolder(const std::string &path, std::string *problem) {
    FileStatus status;
    if (StatusOf(path, &status) != 0)
        return Fail(problem, ErrnoText(errno));
#ifdef _WIN32
    return (status.st_mode & _S_IFMT) == _S_IFDIR || Fail(problem, ErrnoText(ENOTDIR));
#else
    return S_ISDIR(status.st_mode) || Fail(problem, ErrnoText(ENOTDIR));
#endif
}

bool ReadRegular(const std::string &path, size_t limit, std::string *text, bool *exists, std::string *problem) {
    // Looked at before it is opened: opening a device may already do something.
    uint32_t mode = 0;
    if (!LookAtRegular(path, exists, &mode, problem))
        return false;
    if (!*exists)
        return true;
    int descriptor = OpenFile(path, READ_FLAGS, 0);
    if (descriptor < 0) {
        if (errno == ENOENT) {
            *exists = false;
            return true;
        }
        return Fail(problem, "cannot be read: " + ErrnoText(errno));
    }
    FileStatus status;
    std::string bytes;
    std::string failure;
    if (StatusOf(descriptor, &status) != 0) {
        failure = "cannot be read: " + ErrnoText(errno);
    } else if (!IsRegular(status)) {
        failure = NotRegular(status);  // replaced since it was looked at
    } else {
        char buffer[4096];
        while (bytes.size() <= limit) {
            long got = ReadSome(descriptor, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                failure = "cannot be read: " + ErrnoText(errno);
                break;
            }
            if (got == 0)
                break;
            bytes.append(buffer, static_cast<size_t>(got));
        }
    }
    CloseFile(descriptor);
    if (!failure.empty())
        return Fail(problem, failure);
    if (bytes.size() > limit + 1)
        bytes.resize(limit + 1);
    *text = bytes;
    *exists = true;
    return true;
}

bool ReplaceWith(const std::string &target, const std::string &text, bool keepMode, uint32_t mode,
                 std::string *problem) {
    const std::string folder = FolderOf(target);
    std::string temporary;
    int descriptor = -1;
    // A name taken already is another writer's, or a trap: never ours to open.
    for (int attempt = 0; attempt < 8 && descriptor < 0; attempt++) {
        temporary = Beside(folder, TemporaryName());
        descriptor = OpenFile(temporary, CREATE_FLAGS, keepMode ? 0600 : NEW_FILE_MODE);
        if (descriptor < 0 && errno != EEXIST)
            break;
    }
    if (descriptor < 0)
        return Fail(problem, "cannot be saved: " + ErrnoText(errno));
    std::string reason;
#ifndef _WIN32
    if (keepMode && fchmod(descriptor, static_cast<mode_t>(mode)) != 0)
        reason = ErrnoText(errno);
#else
    (void)mode;
#endif
    if (reason.empty() && (!WriteAll(descriptor, text) || SyncFile(descriptor) != 0))
        reason = ErrnoText(errno);
    if (CloseFile(descriptor) != 0 && reason.empty())
        reason = ErrnoText(errno);
    if (reason.empty() && ReplacePath(temporary, target, &reason)) {
        SyncFolder(folder);
        return true;
    }
    remove(temporary.c_str());
    return Fail(problem, "cannot be saved: " + reason);
}

void RemoveStaleTemporaries(const std::string &folder) {
#ifdef _WIN32
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(Beside(folder, std::string(TEMPORARY_PREFIX) + "*" + TEMPORARY_SUFFIX).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        // A writer's open temporary refuses to go: it was opened without
        // sharing deletion.
        if (IsTemporaryName(found.cFileName))
            DeleteFileA(Beside(folder, found.cFileName).c_str());
    } while (FindNextFileA(search, &found) != 0);
    FindClose(search);
#else
    DIR *entries = opendir(folder.c_str());
    if (entries == nullptr)
        return;
    while (const struct dirent *entry = readdir(entries)) {
        if (IsTemporaryName(entry->d_name))
            unlinkat(dirfd(entries), entry->d_name, 0);
    }
    closedir(entries);
#endif
}

FolderLock::~FolderLock() {
#ifndef _WIN32
    if (descriptor_ >= 0)
        close(descriptor_);
#endif
}

bool FolderLock::Take(const std::string &folder, std::string *problem) {
#ifdef _WIN32
    (void)folder;
    (void)problem;
    return true;
#else
    int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return true;
    for (int waited = 0;; waited += 10) {
        if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
            descriptor_ = descriptor;
            return true;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= LOCK_WAIT_MILLISECONDS)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int error = errno;
    close(descriptor);
    if (error == EWOULDBLOCK)
        return Fail(problem, "cannot be saved: another program keeps its folder locked");
    return true;  // a file system without locks: the saves are not serialised
#endif
}

bool AppendToRegular(const std::string &path, const std::string &text, std::string *problem) {
    bool exists = false;
    uint32_t mode = 0;
    if (!LookAtRegular(path, &exists, &mode, problem))
        return false;
    int descriptor = OpenFile(path, APPEND_FLAGS, NEW_FILE_MODE);
    if (descriptor < 0)
        return Fail(problem, "cannot be appended to: " + ErrnoText(errno));
    FileStatus status;
    std::string failure;
    if (StatusOf(descriptor, &status) != 0)
        failure = "cannot be appended to: " + ErrnoText(errno);
    else if (!IsRegular(status))
        failure = NotRegular(status);
    else if (!WriteAll(descriptor, text))
        failure = "cannot be written: " + ErrnoText(errno);
    if (CloseFile(descriptor) != 0 && failure.empty())
        failure = "cannot be written: " + ErrnoText(errno);
    return failure.empty() || Fail(problem, failure);
}

}  // namespace vsim
