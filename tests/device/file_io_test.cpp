// Files: a save never replaces a file it may not, leaves no temporary
// behind, and a read takes only regular files and only what a valid file
// can hold.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "vantrel-device/file_io.h"

namespace {

namespace fs = std::filesystem;
using namespace testsupport;

// Each test works in its own temporary folder. Many list it afterwards with Names, so a temporary
// file left by a save shows up as an extra name.
class FileIo : public ::testing::Test {
protected:
    std::string Path(const char *name) const { return (temp.path() / name).string(); }

    // The order of a folder's entries is not specified, so the result compares reliably only for
    // one name or none, as the tests here do.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const fs::directory_entry &entry : fs::directory_iterator(temp.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    static void Put(const std::string &path, const std::string &content) { WriteFileText(path, content); }

    static std::string Get(const std::string &path) { return fs::exists(path) ? FileText(path) : "<none>"; }

    // The message is dropped; the tests that call this judge the return code and what is left on
    // disk.
    int Write(const std::string &path, const std::string &content, bool replace) {
        char problem[PROBLEM_TEXT_SIZE] = "";
        return WriteFileAtomically(path.c_str(), content.data(), content.size(), replace, problem);
    }

    TempFolder temp{"vantrel-device-test-"};
};

TEST_F(FileIo, NewFileIsWrittenWholeAndAlone) {
    ASSERT_EQ(Write(Path("saved.txt"), "new\n", false), FILE_IO_OK);
    EXPECT_EQ(Get(Path("saved.txt")), "new\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"saved.txt"});
}

TEST_F(FileIo, ExistingFileIsKeptUnlessReplacing) {
    Put(Path("saved.txt"), "old\n");
    EXPECT_EQ(Write(Path("saved.txt"), "new\n", false), FILE_IO_EXISTS);
    EXPECT_EQ(Get(Path("saved.txt")), "old\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"saved.txt"});

    EXPECT_EQ(Write(Path("saved.txt"), "new\n", true), FILE_IO_OK);
    EXPECT_EQ(Get(Path("saved.txt")), "new\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"saved.txt"});
}

TEST_F(FileIo, LinkInThePathIsNeitherFollowedNorReplacedWithoutForce) {
    Put(Path("target"), "target\n");
    ASSERT_EQ(symlink(Path("target").c_str(), Path("saved.txt").c_str()), 0);
    // A check that followed this link would find nothing, take the path for free and could create
    // the target, so the save has to look at the link itself.
    ASSERT_EQ(symlink(Path("nowhere").c_str(), Path("dangling.txt").c_str()), 0);
    EXPECT_EQ(Write(Path("saved.txt"), "new\n", false), FILE_IO_EXISTS);
    EXPECT_EQ(Write(Path("dangling.txt"), "new\n", false), FILE_IO_EXISTS);
    EXPECT_EQ(Get(Path("target")), "target\n");
    EXPECT_EQ(Get(Path("nowhere")), "<none>");

    // --force replaces the link itself, never what it points to.
    EXPECT_EQ(Write(Path("saved.txt"), "new\n", true), FILE_IO_OK);
    // Writing through the link would have changed this text.
    EXPECT_EQ(Get(Path("target")), "target\n");
    struct stat status;
    // lstat looks at the path itself; stat would follow a link still in place and report the
    // regular file behind it.
    ASSERT_EQ(lstat(Path("saved.txt").c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
}

TEST_F(FileIo, FolderThatIsNotThereFailsAndLeavesNothing) {
    EXPECT_EQ(Write(Path("missing/saved.txt"), "new\n", false), FILE_IO_FAILED);
    EXPECT_EQ(Write(Path("missing/saved.txt"), "new\n", true), FILE_IO_FAILED);
    EXPECT_TRUE(Names().empty());
}

TEST_F(FileIo, FolderInThePlaceOfTheFileIsNotReplaced) {
    ASSERT_EQ(mkdir(Path("saved.txt").c_str(), 0700), 0);
    // Without replace the name is simply taken. With it a folder still cannot give way to a file,
    // so the call fails, and no temporary may stay beside it.
    EXPECT_EQ(Write(Path("saved.txt"), "new\n", false), FILE_IO_EXISTS);
    EXPECT_EQ(Write(Path("saved.txt"), "new\n", true), FILE_IO_FAILED);
    EXPECT_EQ(Names(), std::vector<std::string>{"saved.txt"});
}

TEST_F(FileIo, ReadTakesRegularFilesThroughLinksAndAtMostTheLimit) {
    Put(Path("saved.txt"), "0123456789");
    ASSERT_EQ(symlink(Path("saved.txt").c_str(), Path("link.txt").c_str()), 0);
    char buffer[8];
    size_t length = 0;
    char problem[PROBLEM_TEXT_SIZE] = "";
    // Of ten bytes, a limit of 4 gives "0123" and FILE_IO_OK: a longer file is cut without an
    // error. A length equal to the limit, as with the 8 below, therefore does not tell whether
    // more follows, and a caller that must know has to offer more room than a valid file needs.
    ASSERT_EQ(ReadRegularFile(Path("link.txt").c_str(), buffer, 4, &length, problem), FILE_IO_OK) << problem;
    EXPECT_EQ(std::string(buffer, length), "0123");
    ASSERT_EQ(ReadRegularFile(Path("saved.txt").c_str(), buffer, sizeof buffer, &length, problem), FILE_IO_OK);
    EXPECT_EQ(length, sizeof buffer);
}

TEST_F(FileIo, ReadRefusesWhatIsNotARegularFile) {
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(Path("folder").c_str(), 0700), 0);
    // The two devices would open and read without error: /dev/null as an empty file, /dev/zero
    // without end. It takes a look at the file's type to refuse them. The absent path fails at the
    // open instead.
    const std::string paths[] = {Path("fifo"), Path("folder"), "/dev/null", "/dev/zero", Path("absent")};
    for (const std::string &path : paths) {
        char buffer[16];
        size_t length = 0;
        char problem[PROBLEM_TEXT_SIZE] = "";
        // A FIFO without a writer must be refused at once, not waited on.
        EXPECT_EQ(ReadRegularFile(path.c_str(), buffer, sizeof buffer, &length, problem), FILE_IO_FAILED) << path;
        EXPECT_NE(std::string(problem).find(path), std::string::npos) << problem;
    }
}

// A name the file system only just takes must be saved, and one it does
// not take must say so, however long the folder's path.
TEST_F(FileIo, LongNamesAreSavedAndTooLongOnesSayWhy) {
    // Linux file systems commonly take names up to 255 bytes, so this leaves only 5 for a
    // temporary name made by adding to it.
    const std::string longest(250, 'n');
    ASSERT_EQ(Write(Path(longest.c_str()), "new\n", false), FILE_IO_OK);
    EXPECT_EQ(Get(Path(longest.c_str())), "new\n");
    EXPECT_EQ(Names(), std::vector<std::string>{longest});

    // A folder whose path alone is longer than most messages.
    std::string folder = temp.path().string();
    for (int depth = 0; depth < 12; depth++) {
        folder += "/" + std::string(250, 'f');
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << strerror(errno);
    }
    const std::string reason = strerror(ENAMETOOLONG);
    // 256 bytes is one too many for a name, though the path still fits; a name of 2000 takes the
    // path past the 4096 bytes of Linux. Saving and reading have to give the same reason for both.
    const std::string tooLong = folder + "/" + std::string(256, 'n');
    const std::string overLimit = folder + "/" + std::string(2000, 'n');
    for (const std::string &path : {tooLong, overLimit}) {
        for (bool replace : {false, true}) {
            char problem[PROBLEM_TEXT_SIZE] = "";
            EXPECT_EQ(WriteFileAtomically(path.c_str(), "new\n", 4, replace, problem), FILE_IO_FAILED);
            EXPECT_NE(std::string(problem).find(reason), std::string::npos) << problem;
        }
        char buffer[16];
        size_t length = 0;
        char problem[PROBLEM_TEXT_SIZE] = "";
        EXPECT_EQ(ReadRegularFile(path.c_str(), buffer, sizeof buffer, &length, problem), FILE_IO_FAILED);
        EXPECT_NE(std::string(problem).find(reason), std::string::npos) << problem;
    }
    char buffer[16];
    size_t length = 0;
    char problem[PROBLEM_TEXT_SIZE] = "";
    const std::string absent = folder + "/absent";
    EXPECT_EQ(ReadRegularFile(absent.c_str(), buffer, sizeof buffer, &length, problem), FILE_IO_FAILED);
    EXPECT_NE(std::string(problem).find(absent + ": " + strerror(ENOENT)), std::string::npos) << problem;
    // An iterator on an empty folder equals the end iterator, so this shows that the refused saves
    // left nothing in the deepest folder.
    EXPECT_EQ(fs::directory_iterator(folder), fs::directory_iterator());
}

}  // namespace
