/*
 * Gives the simulator std::string versions of the shared file layer's calls, turning each
 * FileProblem they report into words for the user. A whole-file save has a fixed order:
 * PrepareReplace resolves the links, takes the folder lock and clears stale temporaries, then
 * ReplaceWith or ReplaceKeepingMode writes to the resolved target while the caller's FolderLock is
 * still alive. Reads and appends take no lock. Failure comes back as false with *problem filled
 * in, while a missing file is an ordinary result where the caller has an exists flag to receive
 * it.
 */
#include "simulator/sim_files.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>

#include <chrono>
#include <thread>

#include "files/safe_files.h"

#ifndef _WIN32
#  include <sys/file.h>
#  include <unistd.h>
#endif

namespace vsim {

namespace {

// A dot file, ending in .tmp, so that nobody takes one for a state file.
const TemporaryNames TEMPORARIES = {".vantrel-sim-", "abcdefghijklmnopqrstuvwxyz0123456789"};
// A save takes milliseconds; a folder locked for longer than this is held
// by something that is not saving.
const int LOCK_WAIT_MILLISECONDS = 10000;

// The constant false lets a caller report and return in one expression, or chain it after || as
// IsFolder does.
bool Fail(std::string *problem, const std::string &text) {
    *problem = text;
    return false;
}

std::string Reason(const FileProblem &problem) {
    char reason[FILE_REASON_SIZE];
    FileReason(&problem, reason);
    return reason;
}

std::string NotRegular(FileKind kind) { return std::string("is not a regular file but ") + FileKindName(kind); }

// The words for problem, after the file's name; doing is what failed
// ("cannot be read") when the step has no words of its own.
std::string Words(const FileProblem &problem, const char *doing) {
    // The look and link steps ignore doing: a save that fails while its path is still being
    // examined also says "cannot be read".
    switch (problem.step) {
    case FILE_STEP_NOT_REGULAR:
        return NotRegular(problem.kind);
    case FILE_STEP_CHANGED:
        // The tests run from the most to the least specific: a system error, then a file that is
        // no longer regular, and what remains is one regular file swapped for another.
        if (problem.error != 0)
            return "cannot be read: " + Reason(problem);
        if (problem.kind != FILE_KIND_REGULAR)
            return NotRegular(problem.kind);
        return "cannot be read: it was replaced while it was opened";
    case FILE_STEP_PLANTED_LINK:
        return "is a link that another user owns, in a sticky folder that anyone may write: not followed";
    case FILE_STEP_NO_RANDOM:
        return std::string(doing) + ": the system gives no random name for a temporary file";
    case FILE_STEP_LOOK:
    case FILE_STEP_LINK:
        return "cannot be read: " + Reason(problem);
    default:
        return std::string(doing) + ": " + Reason(problem);
    }
}

// ENOENT means an absent file only when it comes from looking at or opening the path; from any
// other step it is a failure to report.
bool Absent(const FileProblem &problem) {
    return (problem.step == FILE_STEP_LOOK || problem.step == FILE_STEP_OPEN) && problem.error == ENOENT;
}

}  // namespace

bool IsTemporaryName(const std::string &name) {
    // c_str() ends at the first null character, so a longer name would be judged by its beginning
    // alone; such a name is ruled out first.
    return name.find('\0') == std::string::npos && ::IsTemporaryName(name.c_str(), &TEMPORARIES);
}

std::string FolderOf(const std::string &path) {
    char folder[FILE_PATH_SIZE];
    ::FolderOf(path.c_str(), folder);
    return folder;
}

// The leading :: matters: without it the call would find this same function, through the
// conversion of const char * to std::string, and recurse without end.
std::string FileNameOf(const std::string &path) { return ::FileNameOf(path.c_str()); }

bool FollowLinks(const std::string &path, std::string *target, std::string *problem) {
    char followed[FILE_PATH_SIZE];
    FileProblem failed{};
    if (::FollowLinks(path.c_str(), followed, &failed) != FILE_DONE)
        return Fail(problem, Words(failed, "cannot be read"));
    *target = followed;
    return true;
}

// An absent file is a success with *exists false, and *mode means something only when *exists is
// true. Neither is written on failure.
bool LookAtRegular(const std::string &path, bool *exists, uint32_t *mode, std::string *problem) {
    FileKind kind = FILE_KIND_ABSENT;
    unsigned bits = 0;
    FileProblem failed{};
    if (LookAtFile(path.c_str(), &kind, &bits, &failed) != FILE_DONE)
        return Fail(problem, Words(failed, "cannot be read"));
    if (kind != FILE_KIND_ABSENT && kind != FILE_KIND_REGULAR)
        return Fail(problem, NotRegular(kind));
    *exists = kind == FILE_KIND_REGULAR;
    *mode = bits;
    return true;
}

// The words here are the bare system reason, without the "cannot be read" that the other routines
// put before it.
bool IsFolder(const std::string &path, std::string *problem) {
    FileKind kind = FILE_KIND_ABSENT;
    unsigned mode = 0;
    FileProblem failed{};
    if (LookAtFile(path.c_str(), &kind, &mode, &failed) != FILE_DONE)
        return Fail(problem, Reason(failed));
    if (kind == FILE_KIND_ABSENT)
        return Fail(problem, strerror(ENOENT));
    return kind == FILE_KIND_FOLDER || Fail(problem, strerror(ENOTDIR));
}

bool ReadRegular(const std::string &path, size_t limit, std::string *text, bool *exists, std::string *problem) {
    // The whole buffer is allocated before the file is looked at, whatever its length, so limit
    // should stay modest. With a limit of 100, a text of 101 bytes tells the caller that the file
    // is too long.
    std::string bytes(limit + 1, '\0');
    size_t length = 0;
    FileProblem failed{};
    if (ReadRegularFile(path.c_str(), &bytes[0], bytes.size(), &length, &failed) != FILE_DONE) {
        // *text is left as it was when the file is absent, so the caller must test *exists before
        // using it.
        if (Absent(failed)) {
            *exists = false;
            return true;
        }
        return Fail(problem, Words(failed, "cannot be read"));
    }
    bytes.resize(length);
    *text = bytes;
    *exists = true;
    return true;
}

bool ReplaceWith(const std::string &target, const std::string &text, bool keepMode, uint32_t mode,
                 std::string *problem) {
    // Without keepMode the mode argument is ignored and 0666 takes its place.
    SaveRules rules = {&TEMPORARIES, FILE_REPLACE_REGULAR, keepMode ? mode : 0666u, keepMode, nullptr};
    FileProblem failed{};
    int saved = SaveFileAtomically(target.c_str(), text.data(), text.size(), &rules, &failed);
    // A folder that cannot be synced leaves the new table in place all the
    // same: a write reported as failed after the rename would lie.
    if (saved == FILE_DONE || saved == FILE_NOT_DURABLE)
        return true;
    return Fail(problem, Words(failed, "cannot be saved"));
}

void RemoveStaleTemporaries(const std::string &folder) { ::RemoveStaleTemporaries(folder.c_str(), &TEMPORARIES); }

FolderLock::~FolderLock() {
#ifndef _WIN32
    // Closing the descriptor is what releases the flock; -1 means that no lock was taken.
    if (descriptor_ >= 0)
        close(descriptor_);
#endif
}

// Call it once per object: flock treats two opens of a folder as separate holders, so a second
// Take on the same folder would wait for the first.
bool FolderLock::Take(const std::string &folder, std::string *problem) {
#ifdef _WIN32
    (void)folder;
    (void)problem;
    return true;
#else
    // The folder itself is locked, so no lock file appears in it. O_CLOEXEC keeps a program
    // started by this process from inheriting the descriptor and holding the lock on.
    int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return true;
    // waited adds up the sleeps, 10 ms a round, so a busy lock is given up after 1000 sleeps,
    // about ten seconds.
    for (int waited = 0;; waited += 10) {
        if (flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
            descriptor_ = descriptor;
            return true;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= LOCK_WAIT_MILLISECONDS)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Kept before close, which may change errno.
    int error = errno;
    close(descriptor);
    if (error == EWOULDBLOCK)
        return Fail(problem, "cannot be saved: another program keeps its folder locked");
    return true;  // a file system without locks: the saves are not serialised
#endif
}

bool PrepareReplace(const std::string &path, std::string *target, FolderLock *lock, std::string *problem) {
    // The links come first because the lock belongs to the target's folder: programs that reach
    // one file through links in different folders then meet at the same lock.
    if (!FollowLinks(path, target, problem))
        return false;
    // The clean-up below would remove it at every save, and another
    // simulator's in the same folder too.
    if (IsTemporaryName(FileNameOf(path)) || IsTemporaryName(FileNameOf(*target)))
        return Fail(problem, "is named as the simulator's temporary files are, which it removes: give it another name");
    std::string folder = FolderOf(*target);
    if (!lock->Take(folder, problem))
        return false;
#ifdef _WIN32
    const bool alone = true;  // there a writer's open temporary refuses to go
#else
    // Take can succeed without holding anything. Another program may then be in the middle of a
    // save, and its temporary must not be removed.
    const bool alone = lock->Held();
#endif
    if (alone)
        RemoveStaleTemporaries(folder);
    return true;
}

bool ReplaceKeepingMode(const std::string &target, const std::string &text, std::string *problem) {
    bool exists = false;
    uint32_t mode = 0;
    // An absent target gives exists false, which becomes keepMode false, so the new file gets the
    // default mode.
    return LookAtRegular(target, &exists, &mode, problem) && ReplaceWith(target, text, exists, mode, problem);
}

bool AppendToRegular(const std::string &path, const std::string &text, std::string *problem) {
    FileProblem failed{};
    if (AppendToRegularFile(path.c_str(), text.data(), text.size(), &failed) == FILE_DONE)
        return true;
    // A failed open has its own words here, since Words would give it the general "cannot be
    // written".
    if (failed.step == FILE_STEP_OPEN)
        return Fail(problem, "cannot be appended to: " + Reason(failed));
    return Fail(problem, Words(failed, "cannot be written"));
}

}  // namespace vsim
