// Two paths lead to one file by what they name, however they are spelt:
// "./", "..", "//", an absolute or a relative path, a symbolic or a hard
// link; and two paths to files not there yet lead to one when they would
// be written into the same place.
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "files/file_identity.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace testsupport;

struct SameCase {
    std::string a;
    std::string b;
    bool same;
};

class FileIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(temp.path() / "sub");
        WriteFileText(temp.path() / "left.json", "{}\n");
        WriteFileText(temp.path() / "copy.json", "{}\n");
    }

    std::string Path(const std::string &name) const { return (temp.path() / name).string(); }
    std::string Base() const { return temp.path().string(); }
    // Name in the folder, seen from here (or whole when there is no way,
    // as from another drive under Wine).
    std::string Relative(const std::string &name) const {
        fs::path relative = fs::relative(temp.path(), fs::current_path());
        return relative.empty() ? Path(name) : (relative / name).string();
    }

    void Expect(const SameCase &c) {
        SCOPED_TRACE(c.a + " and " + c.b);
        bool same = !c.same;
        FileProblem problem{};
        ASSERT_EQ(LeadToOneFile(c.a.c_str(), c.b.c_str(), &same, &problem), FILE_DONE);
        EXPECT_EQ(same, c.same);
        ASSERT_EQ(LeadToOneFile(c.b.c_str(), c.a.c_str(), &same, &problem), FILE_DONE);
        EXPECT_EQ(same, c.same);
    }

    TempFolder temp{"vantrel-identity-test-"};
};

TEST_F(FileIdentityTest, AFileThereIsKnownByItselfNotByItsName) {
    const SameCase cases[] = {
        {Path("left.json"), Path("left.json"), true},
        {Path("left.json"), Base() + "/./left.json", true},
        {Path("left.json"), Base() + "/sub/../left.json", true},
        {Path("left.json"), Base() + "//left.json", true},
        {Path("left.json"), Relative("left.json"), true},
        {Path("sub"), Base() + "/sub/.", true},
        {Path("left.json"), Path("copy.json"), false},  // the same bytes, another file
        {Path("left.json"), Path("sub"), false},
        {Path("left.json"), Path("sub/left.json"), false},  // a file there and none
    };
    for (const SameCase &c : cases)
        Expect(c);
}

TEST_F(FileIdentityTest, ALinkLeadsToTheFileItNames) {
    std::error_code error;
    fs::create_hard_link(Path("left.json"), Path("hard.json"), error);
    if (!error)
        Expect({Path("left.json"), Path("hard.json"), true});
    else
        ADD_FAILURE() << "no hard link here: " << error.message();
#ifndef _WIN32  // symbolic links need privileges on Windows
    fs::create_symlink(Path("left.json"), Path("soft.json"));
    fs::create_symlink("../left.json", Path("sub/up.json"));
    fs::create_symlink(Path("not-yet.html"), Path("dangling.html"));
    Expect({Path("left.json"), Path("soft.json"), true});
    Expect({Path("left.json"), Path("sub/up.json"), true});
    Expect({Path("hard.json"), Path("sub/up.json"), true});
    Expect({Path("copy.json"), Path("soft.json"), false});
    // A save through a link that points nowhere yet writes its target.
    Expect({Path("not-yet.html"), Path("dangling.html"), true});
    Expect({Base() + "/sub/../not-yet.html", Path("dangling.html"), true});
    Expect({Path("other.html"), Path("dangling.html"), false});
#endif
}

TEST_F(FileIdentityTest, TwoFilesNotThereYetAreOneInTheSamePlaceByTheSameName) {
    const SameCase cases[] = {
        {Path("X"), Path("X"), true},
        {Path("X"), Base() + "/./X", true},
        {Path("X"), Base() + "/sub/../X", true},
        {Path("X"), Base() + "//X", true},
        {Path("X"), Relative("X"), true},
        {Path("X"), Path("Y"), false},
        {Path("X"), Path("sub/X"), false},
        {Path("X"), Path("X.html"), false},
#ifdef _WIN32
        // As Windows names them: the case and final dots and spaces ignored.
        {Path("cert.html"), Path("CERT.Html"), true},
        {Path("cert.html"), Path("cert.html. ."), true},
        {Path("cert.html"), Path("cert.htm"), false},
#else
        {Path("cert.html"), Path("CERT.html"), false},
        {Path("cert.html"), Path("cert.html."), false},
#endif
    };
    for (const SameCase &c : cases)
        Expect(c);
}

TEST_F(FileIdentityTest, IdentifyTellsAFileFromNothing) {
    bool present = true;
    FileIdentity identity = {0, 0};
    FileProblem problem{};
    ASSERT_EQ(IdentifyFile(Path("absent").c_str(), &present, &identity, &problem), FILE_DONE);
    EXPECT_FALSE(present);
    FileIdentity left = {0, 0}, copy = {0, 0};
    ASSERT_EQ(IdentifyFile(Path("left.json").c_str(), &present, &left, &problem), FILE_DONE);
    EXPECT_TRUE(present);
    ASSERT_EQ(IdentifyFile(Path("copy.json").c_str(), &present, &copy, &problem), FILE_DONE);
    EXPECT_TRUE(present);
    EXPECT_FALSE(IsSameFile(&left, &copy));
    EXPECT_TRUE(IsSameFile(&left, &left));
#ifndef _WIN32
    // Below a file there is nothing to look at (ENOTDIR): the read or write says so.
    bool same = true;
    EXPECT_EQ(LeadToOneFile((Path("left.json") + "/x").c_str(), Path("x").c_str(), &same, &problem), FILE_FAILED);
    EXPECT_FALSE(same);
    EXPECT_EQ(problem.step, FILE_STEP_LOOK);
#endif
}

}  // namespace
