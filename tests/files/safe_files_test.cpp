// The file layer that the simulator and vantrel-device share: a save never
// replaces what it may not, leaves no temporary behind and no file half
// written; a read takes only regular files and only what a valid file can
// hold; links are followed only where that is safe; stale temporaries go,
// and nothing else does.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <iostream>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/safe_files.h"
#include "tests/support/test_support.h"

#ifndef _WIN32
#  include <sys/socket.h>
#  include <sys/sysmacros.h>
#  include <sys/un.h>
#  include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace testsupport;

// The two programs' temporaries.
const TemporaryNames SIMULATOR = {".vantrel-sim-", "abcdefghijklmnopqrstuvwxyz0123456789"};
const TemporaryNames DEVICE = {".vantrel-device-", "0123456789abcdef"};
const TemporaryNames *const BOTH[] = {&SIMULATOR, &DEVICE};

class SafeFiles : public ::testing::Test {
protected:
    std::string Path(const std::string &name) const { return (temp.path() / name).string(); }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const fs::directory_entry &entry : fs::directory_iterator(temp.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::string Get(const std::string &path) {
        std::error_code error;
        return fs::exists(fs::symlink_status(path, error)) ? FileText(path) : "<none>";
    }

    int Save(const std::string &path, const std::string &content, FileReplace replace,
             const TemporaryNames *names = &DEVICE, unsigned mode = 0644, bool exactMode = false,
             bool (*abandon)(void) = nullptr) {
        SaveRules rules = {names, replace, mode, exactMode, abandon};
        problem = FileProblem{};
        return SaveFileAtomically(path.c_str(), content.data(), content.size(), &rules, &problem);
    }

    int Read(const std::string &path, char *buffer, size_t size, size_t *length) {
        problem = FileProblem{};
        return ReadRegularFile(path.c_str(), buffer, size, length, &problem);
    }

    TempFolder temp{"vantrel-files-test-"};
    FileProblem problem{};
};

TEST_F(SafeFiles, NewFileIsWrittenWholeAndAlone) {
    for (const TemporaryNames *names : BOTH) {
        SCOPED_TRACE(names->prefix);
        ASSERT_EQ(Save(Path("saved.txt"), "new\n", FILE_REPLACE_NOTHING, names), FILE_DONE);
        EXPECT_EQ(Get(Path("saved.txt")), "new\n");
        EXPECT_EQ(Names(), std::vector<std::string>{"saved.txt"});
        fs::remove(Path("saved.txt"));
    }
}

TEST_F(SafeFiles, ExistingFileIsKeptUnlessReplacing) {
    WriteFileText(Path("saved.txt"), "old\n");
    EXPECT_EQ(Save(Path("saved.txt"), "new\n", FILE_REPLACE_NOTHING), FILE_EXISTS);
    EXPECT_EQ(Get(Path("saved.txt")), "old\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"saved.txt"});

    EXPECT_EQ(Save(Path("saved.txt"), "new\n", FILE_REPLACE_REGULAR), FILE_DONE);
    EXPECT_EQ(Get(Path("saved.txt")), "new\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"saved.txt"});
}

// What the folder held when a save asked whether to go on, and the answer.
std::vector<std::string> heldAtTheLastMoment;
std::string abandonedFolder;
bool abandonAnswer = true;
bool LookAndAnswer() {
    heldAtTheLastMoment.clear();
    for (const fs::directory_entry &entry : fs::directory_iterator(abandonedFolder))
        heldAtTheLastMoment.push_back(entry.path().filename().string() + " " + FileText(entry.path().string()));
    std::sort(heldAtTheLastMoment.begin(), heldAtTheLastMoment.end());
    return abandonAnswer;
}

// An interrupt's last chance: asked once the temporary holds the whole
// text, before the rename; abandoned, nothing is there but what was.
TEST_F(SafeFiles, AnAbandonedSaveLeavesWhatWasThere) {
    abandonedFolder = temp.path().string();
    WriteFileText(Path("saved.txt"), "old\n");
    for (bool abandon : {true, false}) {
        SCOPED_TRACE(abandon ? "abandoned" : "gone on with");
        abandonAnswer = abandon;
        int saved = Save(Path("saved.txt"), "new\n", FILE_REPLACE_REGULAR, &DEVICE, 0644, false, LookAndAnswer);
        ASSERT_EQ(heldAtTheLastMoment.size(), 2u);
        EXPECT_EQ(heldAtTheLastMoment[1], "saved.txt old\n");
        EXPECT_TRUE(IsTemporaryName(heldAtTheLastMoment[0].substr(0, heldAtTheLastMoment[0].size() - 5).c_str(),
                                    &DEVICE) &&
                    heldAtTheLastMoment[0].substr(heldAtTheLastMoment[0].size() - 5) == " new\n")
            << heldAtTheLastMoment[0];
        EXPECT_EQ(saved, abandon ? FILE_ABANDONED : FILE_DONE);
        EXPECT_EQ(Get(Path("saved.txt")), abandon ? "old\n" : "new\n");
        EXPECT_EQ(Names(), std::vector<std::string>{"saved.txt"});
    }
}

TEST_F(SafeFiles, FolderThatIsNotThereFailsAndLeavesNothing) {
    for (FileReplace replace : {FILE_REPLACE_NOTHING, FILE_REPLACE_REGULAR}) {
        EXPECT_EQ(Save(Path("missing/saved.txt"), "new\n", replace), FILE_FAILED);
        EXPECT_EQ(problem.step, FILE_STEP_CREATE);
        EXPECT_EQ(problem.error, ENOENT);
    }
    EXPECT_TRUE(Names().empty());
}

// A trial of a save's first step answers as the save would, and leaves
// nothing: the file there is untouched, no temporary is left.
TEST_F(SafeFiles, ATrialTemporaryAnswersAsTheSaveWouldAndLeavesNothing) {
    WriteFileText(Path("saved.txt"), "old\n");
    for (const TemporaryNames *names : BOTH) {
        SCOPED_TRACE(names->prefix);
        problem = FileProblem{};
        EXPECT_EQ(TryTemporaryBeside(Path("saved.txt").c_str(), names, &problem), FILE_DONE);
        EXPECT_EQ(TryTemporaryBeside(Path("new.txt").c_str(), names, &problem), FILE_DONE);
        EXPECT_EQ(Names(), std::vector<std::string>{"saved.txt"});
        EXPECT_EQ(Get(Path("saved.txt")), "old\n");
        EXPECT_EQ(TryTemporaryBeside(Path("missing/saved.txt").c_str(), names, &problem), FILE_FAILED);
        EXPECT_EQ(problem.step, FILE_STEP_CREATE);
        EXPECT_EQ(problem.error, ENOENT);
        EXPECT_EQ(Save(Path("missing/saved.txt"), "new\n", FILE_REPLACE_NOTHING, names), FILE_FAILED);
        EXPECT_EQ(problem.step, FILE_STEP_CREATE);
    }
}

TEST_F(SafeFiles, FolderInThePlaceOfTheFileIsNotReplaced) {
    fs::create_directory(Path("saved.txt"));
    EXPECT_EQ(Save(Path("saved.txt"), "new\n", FILE_REPLACE_NOTHING), FILE_EXISTS);
    EXPECT_EQ(Save(Path("saved.txt"), "new\n", FILE_REPLACE_REGULAR), FILE_FAILED);
    EXPECT_EQ(problem.step, FILE_STEP_NOT_REGULAR);
    EXPECT_EQ(problem.kind, FILE_KIND_FOLDER);
    EXPECT_EQ(Names(), std::vector<std::string>{"saved.txt"});
    EXPECT_TRUE(fs::is_directory(Path("saved.txt")));
}

// The file that is replaced is new: a second name for the old one keeps
// the old bytes, as nothing was rewritten in place.
TEST_F(SafeFiles, ReplacedWholeNotRewrittenInPlace) {
#ifdef _WIN32
    GTEST_SKIP() << "hard links are not made here on Windows";
#else
    WriteFileText(Path("saved.txt"), "old\n");
    fs::create_hard_link(Path("saved.txt"), Path("old.link"));
    ASSERT_EQ(Save(Path("saved.txt"), "new\n", FILE_REPLACE_REGULAR, &SIMULATOR), FILE_DONE);
    EXPECT_EQ(Get(Path("old.link")), "old\n");
    EXPECT_EQ(Get(Path("saved.txt")), "new\n");
#endif
}

TEST_F(SafeFiles, ReadTakesRegularFilesAtMostTheLimit) {
    WriteFileText(Path("saved.txt"), "0123456789");
    char buffer[8];
    size_t length = 0;
    ASSERT_EQ(Read(Path("saved.txt"), buffer, 4, &length), FILE_DONE);
    EXPECT_EQ(std::string(buffer, length), "0123");
    ASSERT_EQ(Read(Path("saved.txt"), buffer, sizeof buffer, &length), FILE_DONE);
    EXPECT_EQ(length, sizeof buffer);
    WriteFileText(Path("short.txt"), "012");
    ASSERT_EQ(Read(Path("short.txt"), buffer, sizeof buffer, &length), FILE_DONE);
    EXPECT_EQ(std::string(buffer, length), "012");

    EXPECT_EQ(Read(Path("absent"), buffer, sizeof buffer, &length), FILE_FAILED);
    EXPECT_EQ(problem.step, FILE_STEP_LOOK);
    EXPECT_EQ(problem.error, ENOENT);
}

// A name just under the file system's limit is saved too: the temporary's
// name does not grow with it.
TEST_F(SafeFiles, LongestNamesAreSaved) {
#ifdef _WIN32
    GTEST_SKIP() << "a whole Windows path ends at 260 characters";
#endif
    for (const TemporaryNames *names : BOTH) {
        for (size_t size : {246u, 250u, 255u}) {
            SCOPED_TRACE(std::string(names->prefix) + " " + std::to_string(size));
            const std::string name(size, 'n');
            ASSERT_EQ(Save(Path(name), "new\n", FILE_REPLACE_NOTHING, names), FILE_DONE);
            ASSERT_EQ(Save(Path(name), "newer\n", FILE_REPLACE_REGULAR, names), FILE_DONE);
            EXPECT_EQ(Get(Path(name)), "newer\n");
            EXPECT_EQ(Names(), std::vector<std::string>{name});
            fs::remove(Path(name));
        }
    }
}

#ifndef _WIN32
// A name the file system does not take fails with its reason, however long
// the folder's path, and leaves nothing behind.
TEST_F(SafeFiles, TooLongNamesFailWithTheirReason) {
    std::string folder = temp.path().string();
    for (int depth = 0; depth < 12; depth++) {
        folder += "/" + std::string(250, 'f');
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << strerror(errno);
    }
    for (const std::string &path : {folder + "/" + std::string(256, 'n'), folder + "/" + std::string(2000, 'n')}) {
        for (FileReplace replace : {FILE_REPLACE_NOTHING, FILE_REPLACE_REGULAR}) {
            EXPECT_EQ(Save(path, "new\n", replace), FILE_FAILED);
            EXPECT_EQ(problem.error, ENAMETOOLONG);
        }
        char buffer[16];
        size_t length = 0;
        EXPECT_EQ(Read(path, buffer, sizeof buffer, &length), FILE_FAILED);
        EXPECT_EQ(problem.error, ENAMETOOLONG);
    }
    // No room left for the temporary's own path.
    std::string deeper = folder;
    while (deeper.size() < FILE_PATH_SIZE - 20)
        deeper += "/x";
    EXPECT_EQ(Save(deeper + "/f", "new\n", FILE_REPLACE_NOTHING), FILE_FAILED);
    EXPECT_EQ(problem.step, FILE_STEP_TOO_LONG);
    EXPECT_EQ(fs::directory_iterator(folder), fs::directory_iterator());
}

TEST_F(SafeFiles, LinkIsReplacedOnlyWhenItPointsToARegularFile) {
    WriteFileText(Path("target"), "target\n");
    fs::create_symlink(Path("target"), Path("saved.txt"));
    fs::create_symlink(Path("nowhere"), Path("dangling.txt"));
    // Without replacing, a link is something there, wherever it points.
    EXPECT_EQ(Save(Path("saved.txt"), "new\n", FILE_REPLACE_NOTHING), FILE_EXISTS);
    EXPECT_EQ(Save(Path("dangling.txt"), "new\n", FILE_REPLACE_NOTHING), FILE_EXISTS);
    EXPECT_EQ(Get(Path("nowhere")), "<none>");

    // A link to nothing is no regular file.
    EXPECT_EQ(Save(Path("dangling.txt"), "new\n", FILE_REPLACE_REGULAR), FILE_FAILED);
    EXPECT_EQ(problem.step, FILE_STEP_NOT_REGULAR);
    EXPECT_TRUE(problem.throughLink);
    EXPECT_EQ(problem.kind, FILE_KIND_ABSENT);
    EXPECT_TRUE(fs::is_symlink(Path("dangling.txt")));

    // A link to a regular file: the link itself is replaced, never what it
    // points to.
    EXPECT_EQ(Save(Path("saved.txt"), "new\n", FILE_REPLACE_REGULAR), FILE_DONE);
    EXPECT_EQ(Get(Path("target")), "target\n");
    EXPECT_FALSE(fs::is_symlink(Path("saved.txt")));
    EXPECT_EQ(Get(Path("saved.txt")), "new\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"dangling.txt", "saved.txt", "target"}));
}

struct Special {
    const char *what;
    FileKind kind;
    fs::file_type type;
};

// A FIFO, a socket, a device node, and a link to each: never replaced by a
// regular file (a rename would do it as readily as for a file), refused with
// what it is.
TEST_F(SafeFiles, SpecialFilesAreNeverReplaced) {
    std::vector<Special> made;
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    made.push_back({"fifo", FILE_KIND_FIFO, fs::file_type::fifo});
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    snprintf(address.sun_path, sizeof address.sun_path, "%s", Path("socket").c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof address), 0) << strerror(errno);
    made.push_back({"socket", FILE_KIND_SOCKET, fs::file_type::socket});
    if (geteuid() == 0 && mknod(Path("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        made.push_back({"null", FILE_KIND_DEVICE, fs::file_type::character});
    else
        std::cerr << "no device node made (needs root): that case is left out\n";
    for (const Special &s : made) {
        for (bool throughLink : {false, true}) {
            std::string path = Path(s.what);
            if (throughLink) {
                path = Path(std::string("link-to-") + s.what);
                fs::create_symlink(s.what, path);
            }
            SCOPED_TRACE(path);
            for (const TemporaryNames *names : BOTH) {
                EXPECT_EQ(Save(path, "new\n", FILE_REPLACE_REGULAR, names), FILE_FAILED);
                EXPECT_EQ(problem.step, FILE_STEP_NOT_REGULAR);
                EXPECT_EQ(problem.kind, s.kind);
                EXPECT_EQ(problem.throughLink, throughLink);
                EXPECT_EQ(fs::symlink_status(path).type(), throughLink ? fs::file_type::symlink : s.type);
                EXPECT_EQ(fs::status(path).type(), s.type);
            }
        }
    }
    close(sock);
    for (const std::string &name : Names())
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << "left behind: " << name;
}

TEST_F(SafeFiles, ReadRefusesWhatIsNotARegularFile) {
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    fs::create_directory(Path("folder"));
    fs::create_symlink("/dev/zero", Path("zero"));
    WriteFileText(Path("saved.txt"), "0123456789");
    fs::create_symlink(Path("saved.txt"), Path("link.txt"));
    struct Case {
        std::string path;
        FileKind kind;
    };
    const Case cases[] = {{Path("fifo"), FILE_KIND_FIFO},   {Path("folder"), FILE_KIND_FOLDER},
                          {"/dev/null", FILE_KIND_DEVICE},  {"/dev/zero", FILE_KIND_DEVICE},
                          {"/dev/urandom", FILE_KIND_DEVICE}, {Path("zero"), FILE_KIND_DEVICE}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        char buffer[16];
        size_t length = 0;
        // A FIFO without a writer must be refused at once, not waited on.
        EXPECT_EQ(Read(c.path, buffer, sizeof buffer, &length), FILE_FAILED);
        EXPECT_EQ(problem.step, FILE_STEP_NOT_REGULAR);
        EXPECT_EQ(problem.kind, c.kind);
    }
    // A link to a regular file is read through.
    char buffer[16];
    size_t length = 0;
    ASSERT_EQ(Read(Path("link.txt"), buffer, sizeof buffer, &length), FILE_DONE);
    EXPECT_EQ(std::string(buffer, length), "0123456789");
}

// The temporary of a save is a new file of ours: the name the simulator's
// old driver used (the path, ".tmp", the process number) holds a link into
// another file, which must stay as it was, and so must the link.
TEST_F(SafeFiles, PlantedLinkAtAPredictableNameIsNotFollowed) {
    WriteFileText(Path("victim"), "keep me\n");
    const std::string trap = Path("device.state") + ".tmp" + std::to_string(getpid());
    fs::create_symlink(Path("victim"), trap);
    ASSERT_EQ(Save(Path("device.state"), "table\n", FILE_REPLACE_REGULAR, &SIMULATOR), FILE_DONE);
    EXPECT_EQ(Get(Path("victim")), "keep me\n");
    EXPECT_TRUE(fs::is_symlink(trap));
    EXPECT_FALSE(fs::is_symlink(Path("device.state")));
    EXPECT_EQ(Get(Path("device.state")), "table\n");
}

// A save's temporary has a name nobody can guess, so no test can plant
// something there first; the routine that makes it is tried directly: a new
// file where nothing is, and nothing made through or over what is there.
TEST_F(SafeFiles, NewFileIsCreatedOnlyWhereNothingIs) {
    WriteFileText(Path("victim"), "keep me\n");
    struct Case {
        const char *what;
        const char *name;
    };
    std::vector<Case> cases = {{"a regular file", "victim"}};
#ifndef _WIN32  // symbolic links need privileges on Windows
    fs::create_symlink(Path("victim"), Path("link"));
    fs::create_symlink(Path("nowhere"), Path("dangling"));
    cases.push_back({"a link to a file", "link"});
    cases.push_back({"a link to nothing", "dangling"});
#endif
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int descriptor = -1;
        problem = FileProblem{};
        EXPECT_EQ(CreateNewFile(Path(c.name).c_str(), 0644, &descriptor, &problem), FILE_FAILED);
        EXPECT_EQ(problem.step, FILE_STEP_CREATE);
        EXPECT_EQ(problem.error, EEXIST);
        EXPECT_EQ(Get(Path("victim")), "keep me\n");
        EXPECT_FALSE(fs::exists(Path("nowhere")));
    }
    int descriptor = -1;
    ASSERT_EQ(CreateNewFile(Path("fresh").c_str(), 0644, &descriptor, &problem), FILE_DONE);
    CloseNewFile(descriptor);
    EXPECT_EQ(Get(Path("fresh")), "");
}

// A mode kept from the file replaced is given exactly, whatever the umask:
// a file its owner keeps private stays private.
TEST_F(SafeFiles, ExactModeIsKept) {
    for (unsigned mode : {0600u, 0640u, 0604u}) {
        ASSERT_EQ(Save(Path("device.state"), "table\n", FILE_REPLACE_REGULAR, &SIMULATOR, mode, true), FILE_DONE);
        struct stat status;
        ASSERT_EQ(stat(Path("device.state").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777u, mode);
    }
}

// A kill between the temporary's creation and its rename leaves it behind;
// the clean-up removes those, named exactly as ours are, and nothing else:
// not a name that only looks alike, not a link or a folder of that name,
// not another program's.
TEST_F(SafeFiles, StaleTemporariesAreRemovedAndNothingElse) {
    const std::vector<std::string> kept = {".vantrel-device-0123456789abcdef.tmp",
                                           ".vantrel-sim-0123456789ABCDEF.tmp",
                                           ".vantrel-sim-0123456789abcde.tmp",
                                           ".vantrel-sim-0123456789abcdef.tmp~",
                                           ".vantrel-sim-link0123456789ab.tmp",
                                           ".vantrel-sim-notours.tmp",
                                           ".vantrel-sim-zzzzfolder000000.tmp",
                                           "device.state",
                                           "device.state.tmp"};
    for (const std::string &name : kept) {
        if (name.find("link") != std::string::npos)
            fs::create_symlink("device.state", Path(name));
        else if (name.find("folder") != std::string::npos)
            fs::create_directory(Path(name));
        else
            WriteFileText(Path(name), "a user's");
    }
    WriteFileText(Path(".vantrel-sim-0123456789abcdef.tmp"), "half a table");
    WriteFileText(Path(".vantrel-sim-zyxwvutsrqponmlk.tmp"), "half a table");
    std::vector<std::string> left = kept;
    std::sort(left.begin(), left.end());
    if (geteuid() == 0) {
        // Root's clean-up in a shared folder leaves another user's alone.
        WriteFileText(Path(".vantrel-sim-another0user0000.tmp"), "theirs");
        ASSERT_EQ(chown(Path(".vantrel-sim-another0user0000.tmp").c_str(), 12345, 12345), 0);
        left.push_back(".vantrel-sim-another0user0000.tmp");
        std::sort(left.begin(), left.end());
    }
    RemoveStaleTemporaries(temp.path().string().c_str(), &SIMULATOR);
    EXPECT_EQ(Names(), left);
    EXPECT_TRUE(IsTemporaryName(".vantrel-sim-0123456789abcdef.tmp", &SIMULATOR));
    EXPECT_FALSE(IsTemporaryName(".vantrel-sim-0123456789abcdef.tmp", &DEVICE));
    EXPECT_TRUE(IsTemporaryName(".vantrel-device-0123456789abcdef.tmp", &DEVICE));
}

TEST_F(SafeFiles, LinksAreFollowedToTheirTarget) {
    fs::create_directory(Path("real"));
    fs::create_symlink("real/device.state", Path("link1"));
    fs::create_symlink("link1", Path("link2"));
    fs::create_symlink(Path("loop"), Path("loop"));
    char target[FILE_PATH_SIZE];
    problem = FileProblem{};
    ASSERT_EQ(FollowLinks(Path("link2").c_str(), target, &problem), FILE_DONE);
    EXPECT_EQ(std::string(target), Path("real/device.state"));
    ASSERT_EQ(FollowLinks(Path("plain").c_str(), target, &problem), FILE_DONE);
    EXPECT_EQ(std::string(target), Path("plain"));
    EXPECT_EQ(FollowLinks(Path("loop").c_str(), target, &problem), FILE_FAILED);
    EXPECT_EQ(problem.step, FILE_STEP_LINK);
    EXPECT_EQ(problem.error, ELOOP);
}

// In a sticky folder that anyone may write (as /tmp), a link is followed
// only when its owner is the folder's or ours, as the kernel's protected
// symlinks rule has it: another user's link could point root anywhere.
TEST_F(SafeFiles, LinkPlantedByAnotherUserInAStickyFolderIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a link to another user needs root";
    const std::string sticky = Path("sticky");
    fs::create_directory(sticky);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    fs::create_directory(Path("private"));
    const std::string planted = sticky + "/planted";
    const std::string own = sticky + "/own";
    fs::create_symlink(Path("private/device.state"), planted);
    fs::create_symlink(Path("private/device.state"), own);
    ASSERT_EQ(lchown(planted.c_str(), 12345, 12345), 0);
    char target[FILE_PATH_SIZE];
    problem = FileProblem{};
    EXPECT_EQ(FollowLinks(planted.c_str(), target, &problem), FILE_FAILED);
    EXPECT_EQ(problem.step, FILE_STEP_PLANTED_LINK);
    ASSERT_EQ(FollowLinks(own.c_str(), target, &problem), FILE_DONE);
    EXPECT_EQ(std::string(target), Path("private/device.state"));

    // The folder's owner's links are followed; so are links in a folder
    // that is not sticky, or not writable by anyone.
    ASSERT_EQ(chown(sticky.c_str(), 12345, 12345), 0);
    EXPECT_EQ(FollowLinks(planted.c_str(), target, &problem), FILE_DONE);
    ASSERT_EQ(chown(sticky.c_str(), 0, 0), 0);
    for (unsigned mode : {0777u, 01775u}) {
        ASSERT_EQ(chmod(sticky.c_str(), mode), 0);
        EXPECT_EQ(FollowLinks(planted.c_str(), target, &problem), FILE_DONE) << std::oct << mode;
    }
}

TEST_F(SafeFiles, AppendTakesOnlyARegularFile) {
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    fs::create_directory(Path("folder"));
    problem = FileProblem{};
    EXPECT_EQ(AppendToRegularFile(Path("fifo").c_str(), "x\n", 2, &problem), FILE_FAILED);
    EXPECT_EQ(problem.kind, FILE_KIND_FIFO);
    EXPECT_EQ(AppendToRegularFile(Path("folder").c_str(), "x\n", 2, &problem), FILE_FAILED);
    EXPECT_EQ(problem.kind, FILE_KIND_FOLDER);
    EXPECT_EQ(AppendToRegularFile("/dev/full", "x\n", 2, &problem), FILE_FAILED);
    EXPECT_EQ(problem.kind, FILE_KIND_DEVICE);
    ASSERT_EQ(AppendToRegularFile(Path("trace").c_str(), "a\n", 2, &problem), FILE_DONE);
    ASSERT_EQ(AppendToRegularFile(Path("trace").c_str(), "b\n", 2, &problem), FILE_DONE);
    EXPECT_EQ(Get(Path("trace")), "a\nb\n");
}
#endif

}  // namespace
