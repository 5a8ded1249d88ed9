// Files as the simulator and vantrel-device touch them, when a path may come
// from anyone and the process may run as root: nothing but a regular file is
// read, appended to or replaced; what a path names is judged before it is
// opened, since opening a device or a FIFO can itself do something; opening
// never waits (a FIFO); reading stops at the caller's limit; and a file
// written anew is one we created ourselves, beside its target, under a name
// nobody can guess, synced to the disk, then renamed into place and its
// folder synced too.
//
// Plain procedures: each returns FILE_DONE or another FileResult and, when
// it fails, says in a FileProblem which step failed and why (the system's
// error, or the kind of file found there). Each program words that in its
// own messages.
#ifndef FILES_SAFE_FILES_H
#define FILES_SAFE_FILES_H

#include <stddef.h>

enum {
    FILE_PATH_SIZE = 4096,   // the longest path handled, its '\0' included
    FILE_REASON_SIZE = 128,  // room for FileReason's text
    TEMPORARY_RANDOM_CHARACTERS = 16
};

enum FileResult {
    FILE_DONE = 0,
    FILE_FAILED = -1,
    FILE_EXISTS = -2,      // a save that may replace nothing found something there
    FILE_NOT_DURABLE = -3, // the file is in place, but its folder could not be synced to the disk
    FILE_ABANDONED = -4    // the save's abandon() said stop before the file was put in place: nothing there
};

enum FileStep {
    FILE_STEP_NONE,
    FILE_STEP_LOOK,          // the path could not be looked at (error)
    FILE_STEP_NOT_REGULAR,   // something other than a regular file is there (kind, throughLink)
    FILE_STEP_OPEN,          // (error)
    FILE_STEP_CHANGED,       // what was opened is not what was looked at (kind; error if it could not be told)
    FILE_STEP_READ,          // (error)
    FILE_STEP_LINK,          // a link that cannot be read, or a chain too long (error)
    FILE_STEP_PLANTED_LINK,  // a link that another user owns, in a sticky folder anyone may write
    FILE_STEP_NO_RANDOM,     // the system gave no random bytes for a temporary's name
    FILE_STEP_TOO_LONG,      // no room for the temporary's path (error ENAMETOOLONG)
    FILE_STEP_CREATE,        // the temporary could not be created (error)
    FILE_STEP_NO_FREE_NAME,  // every name tried for the temporary was taken
    FILE_STEP_WRITE,         // writing, syncing or closing the file (error)
    FILE_STEP_MOVE,          // the rename into place (error, or windowsError)
    FILE_STEP_FOLDER_SYNC    // the file is in place; its folder's sync failed (error)
};

enum FileKind {
    FILE_KIND_ABSENT,
    FILE_KIND_REGULAR,
    FILE_KIND_FOLDER,
    FILE_KIND_FIFO,
    FILE_KIND_SOCKET,
    FILE_KIND_DEVICE
};

struct FileProblem {
    FileStep step;
    int error;                   // errno, 0 when it is not the reason
    unsigned long windowsError;  // GetLastError(), in place of error when not 0
    FileKind kind;
    bool throughLink;            // kind is that of a link's target
};

// "a folder", "a FIFO", "a socket", "a device", "a regular file", "nothing".
const char *FileKindName(FileKind kind);

// The reason as the system words it: strerror(error), "Windows error N".
void FileReason(const FileProblem *problem, char reason[FILE_REASON_SIZE]);

// What path names, links followed: *kind FILE_KIND_ABSENT when nothing is
// there, else its kind and, in *mode, its permission bits.
int LookAtFile(const char *path, FileKind *kind, unsigned *mode, FileProblem *problem);

// Reads at most size bytes of the regular file at path into buffer; a
// longer file stops at size bytes, so that a buffer one byte larger than
// any valid file tells a valid file from one too large. Refuses what is not
// a regular file without opening it, and what is no longer the file looked
// at once it is open (on Windows: no longer a regular file). Nothing at
// path: FILE_STEP_LOOK or FILE_STEP_OPEN with ENOENT.
int ReadRegularFile(const char *path, char *buffer, size_t size, size_t *length, FileProblem *problem);

// Creates path as a new, empty file of ours with the given permissions
// (under the umask) and hands back its open descriptor: never through a
// link, never over anything already there (FILE_STEP_CREATE with EEXIST).
// The temporaries of a save are made so.
int CreateNewFile(const char *path, unsigned mode, int *descriptor, FileProblem *problem);

// Closes a descriptor that CreateNewFile handed out.
void CloseNewFile(int descriptor);

// How a program names its temporaries: prefix, TEMPORARY_RANDOM_CHARACTERS
// of alphabet, then ".tmp". Short whatever the target's name, so that a
// name at the file system's limit can be saved too.
struct TemporaryNames {
    const char *prefix;
    const char *alphabet;
};

enum FileReplace {
    FILE_REPLACE_NOTHING,  // an existing path is left alone: FILE_EXISTS
    FILE_REPLACE_REGULAR   // a regular file, or a link to one (the link itself), is replaced
};

struct SaveRules {
    const TemporaryNames *names;
    FileReplace replace;
    unsigned mode;   // the new file's permissions, under the umask,
    bool exactMode;  // or exactly (a mode kept from the file replaced); not on Windows
    // Asked once the temporary is written and synced, the last moment before
    // the file is put in place: true (an interrupt) removes the temporary
    // and abandons the save, FILE_ABANDONED. Null: never.
    bool (*abandon)(void);
};

// Writes text as the whole new content of path, atomically: a new
// temporary file of ours in path's folder, created exclusively and never
// through a link, written, synced, renamed to path, then the folder synced.
// Path is never seen half written, the temporary is removed when anything
// fails, and no race makes a save that may replace nothing replace a file
// that appeared meanwhile. Anything but a regular file at path (a FIFO, a
// socket, a device, a folder, a link to one or to nothing) is refused,
// FILE_STEP_NOT_REGULAR, and left as it is. A file system that cannot sync a
// folder at all counts as synced. rules->abandon may stop it before the
// rename, the temporary removed.
int SaveFileAtomically(const char *path, const char *text, size_t length, const SaveRules *rules,
                       FileProblem *problem);

// Whether a save of path could make its temporary there: one is created
// beside path as a save creates it, then closed and removed. For a program
// that would lose work to a folder it cannot write (one not there, not
// writable, on a read-only file system), asked before that work; the
// save itself still says what fails then.
int TryTemporaryBeside(const char *path, const TemporaryNames *names, FileProblem *problem);

// Appends text to the regular file at path, creating it when absent.
int AppendToRegularFile(const char *path, const char *text, size_t length, FileProblem *problem);

// The file that path names, with the symbolic links at its end followed to
// their target (which need not exist yet), so that a save replaces the
// target rather than the link. As the kernel's protected symlinks do, a
// link in a sticky folder that anyone may write is followed only when its
// owner is the folder's or ours (FILE_STEP_PLANTED_LINK). Elsewhere than on
// POSIX, path itself.
int FollowLinks(const char *path, char target[FILE_PATH_SIZE], FileProblem *problem);

// The folder part of path, without its last separator; "." when it has none.
void FolderOf(const char *path, char folder[FILE_PATH_SIZE]);

// The name after path's last separator.
const char *FileNameOf(const char *path);

// Whether name is one of the temporaries names describes, exactly.
bool IsTemporaryName(const char *name, const TemporaryNames *names);

// Removes the temporaries that a process killed during a save left in
// folder: only regular files named exactly as names describes and, on
// POSIX, owned by the user running. Only safe while no save of the same
// names is under way there; on Windows one still open by its writer
// refuses to go.
void RemoveStaleTemporaries(const char *folder, const TemporaryNames *names);

#endif
