// vantrel-device's words for its files: every message names the path on
// one line, with its control characters escaped, and keeps its reason
// however long the path; save --force says what it will not replace.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "vantrel-device/basics/tool_files.h"

namespace {

namespace fs = std::filesystem;
using namespace testsupport;

// Each test gets its own temporary folder. Write and Read empty problem before the call and leave
// the message in it, so a test compares the words of the last call and not those of an earlier
// one.
class ToolFiles : public ::testing::Test {
protected:
    std::string Path(const std::string &name) const { return (temp.path() / name).string(); }

    int Write(const std::string &path, bool replace) {
        problem[0] = '\0';
        return WriteToolFile(path.c_str(), "new\n", 4, replace, problem);
    }

    int Read(const std::string &path) {
        // Sixteen bytes are enough: the reads here are all meant to fail, so no test looks at the
        // content or the length.
        char buffer[16];
        size_t length = 0;
        problem[0] = '\0';
        return ReadToolFile(path.c_str(), buffer, sizeof buffer, &length, problem);
    }

    TempFolder temp{"vantrel-device-test-"};
    char problem[PROBLEM_TEXT_SIZE] = "";
};

TEST_F(ToolFiles, ReadNamesThePathAndWhatIsWrong) {
    // Nobody opens the other end of the FIFO, so a read that waited for a writer would hang here.
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    fs::create_directory(Path("folder"));
    for (const std::string &path : {Path("fifo"), Path("folder"), std::string("/dev/null")}) {
        EXPECT_EQ(Read(path), FILE_IO_FAILED);
        EXPECT_EQ(std::string(problem), path + " is not a regular file");
    }
    EXPECT_EQ(Read(Path("absent")), FILE_IO_FAILED);
    EXPECT_EQ(std::string(problem), "cannot open " + Path("absent") + ": " + strerror(ENOENT));
}

// A long path is cut in its middle, never the reason after it.
TEST_F(ToolFiles, MessagesKeepTheirReasonForLongPaths) {
    std::string folder = temp.path().string();
    // Twelve levels of 251 characters, slash included, add 3012 to the path. That is long, but
    // under the 4096 bytes Linux takes, so each folder can still be made by its full path.
    for (int depth = 0; depth < 12; depth++) {
        folder += "/" + std::string(250, 'f');
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << strerror(errno);
    }
    const std::string reason = strerror(ENAMETOOLONG);
    // The first name is one byte over the 255 a file name may have, in a path that still fits; the
    // second takes the whole path past 4096. Both give ENAMETOOLONG.
    for (const std::string &path : {folder + "/" + std::string(256, 'n'), folder + "/" + std::string(2000, 'n')}) {
        for (bool replace : {false, true}) {
            EXPECT_EQ(Write(path, replace), FILE_IO_FAILED);
            EXPECT_NE(std::string(problem).find(reason), std::string::npos) << problem;
        }
        EXPECT_EQ(Read(path), FILE_IO_FAILED);
        EXPECT_NE(std::string(problem).find(reason), std::string::npos) << problem;
        EXPECT_LT(strlen(problem), static_cast<size_t>(PROBLEM_PATH_LIMIT + 100));
    }
    // A path of over 3000 characters that the system does take is shown whole: the search is for
    // all of it, joined to its reason.
    const std::string absent = folder + "/absent";
    EXPECT_EQ(Read(absent), FILE_IO_FAILED);
    EXPECT_NE(std::string(problem).find(absent + ": " + strerror(ENOENT)), std::string::npos) << problem;
}

// A newline, a carriage return, ESC or BEL in a file's name would split the
// one-line message or reach the terminal as a command.
TEST_F(ToolFiles, ControlCharactersInThePathAreShownEscaped) {
    const std::string odd = Path("a\nb\rc\x1b[31md\x07");
    const std::string shown = Path("a\\nb\\rc\\x1b[31md\\x07");
    ASSERT_EQ(Write(odd, false), FILE_IO_OK);
    // The file just saved stands where a folder should be, so opening a name below it fails with
    // ENOTDIR.
    EXPECT_EQ(Read(odd + "/x"), FILE_IO_FAILED);
    EXPECT_EQ(std::string(problem), "cannot open " + shown + "/x: " + strerror(ENOTDIR));
    char text[PROBLEM_PATH_LIMIT + 1];
    ShowPath(odd.c_str(), text);
    EXPECT_EQ(std::string(text), shown);
}

TEST_F(ToolFiles, ForceSaysWhatItWillNotReplace) {
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    // Link targets are relative and count from the link's own folder, so the first reaches the
    // FIFO above and the second a name that is never made.
    fs::create_symlink("fifo", Path("link"));
    fs::create_symlink("nowhere", Path("dangling"));
    fs::create_directory(Path("folder"));
    struct Case {
        const char *name;
        const char *said;
    };
    const Case cases[] = {
        {"fifo", " is a FIFO; --force replaces only a regular file"},
        {"link", " is a link to a FIFO; --force replaces only a regular file"},
        {"dangling", " is a link that points nowhere; --force replaces only a regular file"},
        {"folder", " is a folder; --force replaces only a regular file"},
    };
    for (const Case &c : cases) {
        std::string path = Path(c.name);
        EXPECT_EQ(Write(path, true), FILE_IO_FAILED);
        EXPECT_EQ(std::string(problem), path + c.said);
    }
}

}  // namespace
