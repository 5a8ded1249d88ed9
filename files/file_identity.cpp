#include "files/file_identity.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#  define WIN32_LEAN_AND_MEAN  // CreateFileA and GetFileInformationByHandle are all it needs
#  include <windows.h>
#endif

namespace {

int Fail(FileProblem *problem, FileStep step, int error, unsigned long windowsError, FileKind kind) {
    problem->step = step;
    problem->error = error;
    problem->windowsError = windowsError;
    problem->kind = kind;
    problem->throughLink = false;
    return FILE_FAILED;
}

#ifdef _WIN32
char Folded(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Windows drops a name's final dots and spaces ("cert.html." is
// "cert.html") and ignores its case (beyond ASCII its table is the
// volume's own; what it folds that this does not is missed).
size_t KeptLength(const char *name) {
    size_t length = strlen(name);
    while (length > 0 && (name[length - 1] == '.' || name[length - 1] == ' '))
        length--;
    return length;
}

bool SameName(const char *a, const char *b) {
    size_t length = KeptLength(a);
    if (length != KeptLength(b))
        return false;
    for (size_t i = 0; i < length; i++) {
        if (Folded(a[i]) != Folded(b[i]))
            return false;
    }
    return true;
}
#else
bool SameName(const char *a, const char *b) { return strcmp(a, b) == 0; }
#endif

bool IsSeparator(char c) {
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// "folder//" as "folder", which Windows' stat takes (it refuses a folder
// with a separator after it); a root ("/", "C:/") keeps its own.
void DropFinalSeparators(char *folder) {
    size_t length = strlen(folder);
    while (length > 1 && IsSeparator(folder[length - 1]) && folder[length - 2] != ':')
        folder[--length] = '\0';
}

}  // namespace

int IdentifyFile(const char *path, bool *present, FileIdentity *identity, FileProblem *problem) {
    *present = false;
#ifdef _WIN32
    FileKind kind = FILE_KIND_ABSENT;
    unsigned mode = 0;
    if (LookAtFile(path, &kind, &mode, problem) != FILE_DONE)
        return FILE_FAILED;
    if (kind == FILE_KIND_ABSENT)
        return FILE_DONE;
    if (kind != FILE_KIND_REGULAR && kind != FILE_KIND_FOLDER)
        return Fail(problem, FILE_STEP_NOT_REGULAR, 0, 0, kind);
    // Its attributes only; a folder opens with backup semantics.
    HANDLE file = CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return Fail(problem, FILE_STEP_OPEN, 0, GetLastError(), FILE_KIND_ABSENT);
    BY_HANDLE_FILE_INFORMATION information;
    BOOL told = GetFileInformationByHandle(file, &information);
    unsigned long error = told ? 0 : GetLastError();
    CloseHandle(file);
    if (!told)
        return Fail(problem, FILE_STEP_LOOK, 0, error, FILE_KIND_ABSENT);
    identity->volume = information.dwVolumeSerialNumber;
    identity->index = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
#else
    struct stat status;
    if (stat(path, &status) != 0) {
        if (errno == ENOENT)
            return FILE_DONE;
        return Fail(problem, FILE_STEP_LOOK, errno, 0, FILE_KIND_ABSENT);
    }
    identity->volume = static_cast<uint64_t>(status.st_dev);
    identity->index = static_cast<uint64_t>(status.st_ino);
#endif
    *present = true;
    return FILE_DONE;
}

bool IsSameFile(const FileIdentity *a, const FileIdentity *b) {
    return a->volume == b->volume && a->index == b->index;
}

int LeadToOneFile(const char *a, const char *b, bool *same, FileProblem *problem) {
    *same = false;
    bool hasA = false, hasB = false;
    FileIdentity fileA = {0, 0}, fileB = {0, 0};
    if (IdentifyFile(a, &hasA, &fileA, problem) != FILE_DONE || IdentifyFile(b, &hasB, &fileB, problem) != FILE_DONE)
        return FILE_FAILED;
    if (hasA || hasB) {
        *same = hasA && hasB && IsSameFile(&fileA, &fileB);
        return FILE_DONE;
    }
    // Neither is there yet: where a save of each would put its file (a
    // link that points nowhere yet is a path to its target).
    char targetA[FILE_PATH_SIZE], targetB[FILE_PATH_SIZE];
    if (FollowLinks(a, targetA, problem) != FILE_DONE || FollowLinks(b, targetB, problem) != FILE_DONE)
        return FILE_FAILED;
    if (!SameName(FileNameOf(targetA), FileNameOf(targetB)))
        return FILE_DONE;
    char folderA[FILE_PATH_SIZE], folderB[FILE_PATH_SIZE];
    FolderOf(targetA, folderA);
    FolderOf(targetB, folderB);
    DropFinalSeparators(folderA);
    DropFinalSeparators(folderB);
    if (IdentifyFile(folderA, &hasA, &fileA, problem) != FILE_DONE ||
        IdentifyFile(folderB, &hasB, &fileB, problem) != FILE_DONE)
        return FILE_FAILED;
    *same = hasA && hasB && IsSameFile(&fileA, &fileB);
    return FILE_DONE;
}
