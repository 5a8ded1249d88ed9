// The simulator's use of the shared file layer (files/safe_files.h): its
// temporaries' names, its folder lock, and its words for what went wrong.
//
// A routine that fails returns false and puts in *problem what is wrong, as
// words that follow the file's name: "is not a regular file but a FIFO",
// "cannot be read: Permission denied".
#ifndef SIMULATOR_SIM_FILES_H
#define SIMULATOR_SIM_FILES_H

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace vsim {

// The file a path names: symbolic links at its end followed to their target
// (which need not exist yet), so that a save replaces the target rather
// than the link; a link that another user planted in a sticky folder is
// refused. Elsewhere than on POSIX, the path itself.
bool FollowLinks(const std::string &path, std::string *target, std::string *problem);

// The folder part of a path, "." when it has none.
std::string FolderOf(const std::string &path);

// The name after a path's last separator.
std::string FileNameOf(const std::string &path);

// Whether a regular file exists at path, and its permission bits. Anything
// else at path (folder, FIFO, device, socket) is refused.
bool LookAtRegular(const std::string &path, bool *exists, uint32_t *mode, std::string *problem);

// The file's bytes, at most limit + 1 of them, so that the caller can tell a
// file longer than limit. *exists is false, and the call succeeds, when
// nothing is at path.
bool ReadRegular(const std::string &path, size_t limit, std::string *text, bool *exists, std::string *problem);

// Replaces (or creates) target with text: a temporary of ours beside it is
// created exclusively, never through a link, given mode (keepMode) or the
// default mode of a new file, written, flushed to disk and renamed over
// target. The temporary is removed when anything fails.
bool ReplaceWith(const std::string &target, const std::string &text, bool keepMode, uint32_t mode,
                 std::string *problem);

// Removes the temporaries that a process killed during ReplaceWith left in
// folder: regular files of ours named exactly as they are. On POSIX only
// under a FolderLock, which makes every one of them stale; elsewhere one
// still open by its writer cannot be removed.
void RemoveStaleTemporaries(const std::string &folder);

// Whether path names a folder; false with *problem (why not) else.
bool IsFolder(const std::string &path, std::string *problem);

// Whether name (a file's name, without its folder) is one of our
// temporaries.
bool IsTemporaryName(const std::string &name);

// Serialises the saves (and their checks) of every program on the state
// files of one folder. Released when it goes. Elsewhere than on POSIX it
// takes nothing, and a check and the save after it are not one step.
class FolderLock {
public:
    FolderLock() = default;
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;
    ~FolderLock();
    // False, with *problem, when another program keeps the folder locked for
    // seconds; a folder that cannot be opened is left to the file calls
    // that follow, which say why.
    bool Take(const std::string &folder, std::string *problem);
    bool Held() const { return descriptor_ >= 0; }

private:
    int descriptor_ = -1;
};

// Before a file is replaced whole: the file path names (FollowLinks) in
// *target, refused when its name or its target's is one of our temporaries
// (the clean-up would remove it), the folder lock taken in *lock and, while
// it is held (always on Windows), the folder's stale temporaries removed.
// Every file the simulator replaces goes through it, so that no clean-up
// removes another's temporary in the middle of its save.
bool PrepareReplace(const std::string &path, std::string *target, FolderLock *lock, std::string *problem);

// Replaces target (a regular file, or nothing yet) with text, keeping the
// mode of the file it replaces.
bool ReplaceKeepingMode(const std::string &target, const std::string &text, std::string *problem);

// Appends text to the regular file at path, creating it when absent.
bool AppendToRegular(const std::string &path, const std::string &text, std::string *problem);

}  // namespace vsim

#endif
