// The simulator's files, settings and texts as an attacker or an unlucky
// user would try them: links and traps at the state file and beside it,
// files that are no state file at all, two programs on one file, settings
// that do not fit, output that cannot be written.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/morvaneio.h"
#include "simulator/sim_settings.h"
#include "simulator/sim_state_file.h"
#include "simulator/sim_tool.h"
#include "simulator/vantrel_sim_control.h"
#include "tests/support/test_support.h"

#ifdef _WIN32
#  include <io.h>
#else
#  include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using namespace testsupport;

vsim::CalTable Filled(double first) {
    vsim::CalTable table{};
    for (size_t i = 0; i < table.size(); i++)
        table[i] = first + static_cast<double>(i);
    return table;
}

std::string Saved(const vsim::CalTable &table) {
    return vsim::FormatState(vsim::Profile::Factory, vsim::DEFAULT_SEED, table);
}

class StateFileAbuse : public SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        UseState(folder_ / "device.state");
    }
};

// Two programs on one file: A and B read it, A writes, then B's write would
// undo A's. B is refused with its own code, and A's table stays; the same
// for a reset while a calibration waits.
TEST_F(StateFileAbuse, AWriteOverAnotherProgramsChangeIsRefused) {
    DeviceHandle handle = 0;
    ASSERT_EQ(Open(&handle), MORVANE_NOERROR);
    std::string problem;
    ASSERT_TRUE(vsim::SaveState(path_.string(), vsim::Profile::Factory, vsim::DEFAULT_SEED, Filled(100), &problem))
        << problem;  // program A, in another process
    EXPECT_EQ(WriteTable(handle, Filled(0.5)), VANTREL_SIM_ERR_STATE_CHANGED);
    std::string text = DriverErrorText(VANTREL_SIM_ERR_STATE_CHANGED);
    EXPECT_NE(text.find("'" + path_.string() + "' was changed by another program"), std::string::npos) << text;
    EXPECT_NE(text.find("nothing was written"), std::string::npos) << text;
    EXPECT_EQ(FileText(path_), Saved(Filled(100)));

    // Opened again, the device works on A's table; its own writes follow
    // one another freely.
    ASSERT_EQ(Open(&handle), MORVANE_NOERROR);
    EXPECT_EQ(WriteTable(handle, Filled(0.5)), MORVANE_NOERROR);
    EXPECT_EQ(WriteTable(handle, Filled(7)), MORVANE_NOERROR);
    EXPECT_EQ(FileText(path_), Saved(Filled(7)));

    ASSERT_EQ(RunTool({"reset"}), 0);
    std::string reset = FileText(path_);
    EXPECT_EQ(WriteTable(handle, Filled(0.5)), VANTREL_SIM_ERR_STATE_CHANGED);
    EXPECT_EQ(FileText(path_), reset);

    // Removed meanwhile is changed too: the write would bring back a file
    // someone took away.
    ASSERT_EQ(Open(&handle), MORVANE_NOERROR);
    fs::remove(path_);
    EXPECT_EQ(WriteTable(handle, Filled(0.5)), VANTREL_SIM_ERR_STATE_CHANGED);
    EXPECT_FALSE(fs::exists(path_));
}

// More than a state file can hold is corrupt, refused before it is read
// whole: a 3 GB file (sparse) would otherwise take 3 GB of memory.
TEST_F(StateFileAbuse, HugeFileIsRefusedAsCorrupt) {
    std::string valid = Saved(Filled(0.5));
    for (uintmax_t size : {static_cast<uintmax_t>(vsim::STATE_FILE_MAX_BYTES) + 1, uintmax_t{3} << 30}) {
        SCOPED_TRACE(size);
        WriteFileText(path_, valid);
        fs::resize_file(path_, size);
        VantrelSimReset();
        DeviceHandle handle = 0;
        EXPECT_EQ(Open(&handle), VANTREL_SIM_ERR_BAD_STATE_FILE);
        std::string text = DriverErrorText(VANTREL_SIM_ERR_BAD_STATE_FILE);
        EXPECT_NE(text.find("is truncated or corrupt: it is longer than 8192 bytes"), std::string::npos) << text;
        EXPECT_EQ(fs::file_size(path_), size);
    }
}

// A long path and a long sentence: the path is cut in its middle, the
// sentence is whole, and it all fits the driver's 256-byte text.
TEST_F(StateFileAbuse, LongPathIsCutNotTheSentence) {
#ifdef _WIN32
    // Long enough to be cut, short enough for Windows' 260-character paths.
    const size_t DEEP = 150;
#else
    const size_t DEEP = 200;
#endif
    fs::path deep = folder_ / std::string(DEEP, 'd');
    fs::create_directory(deep);
    UseState(deep / "device.state");
    WriteFileText(path_, vsim::FormatState(vsim::Profile::Factory, 18446744073709551615ull, Filled(0.5)));
    VantrelSimReset();
    DeviceHandle handle = 0;
    ASSERT_EQ(Open(&handle), VANTREL_SIM_ERR_BAD_STATE_FILE);
    char buffer[ERROR_TEXT_SIZE + 64];
    memset(buffer, 'X', sizeof buffer);
    ErrorToString(VANTREL_SIM_ERR_BAD_STATE_FILE, buffer);
    std::string text = buffer;
    EXPECT_LT(text.size(), static_cast<size_t>(ERROR_TEXT_SIZE));
    EXPECT_EQ(buffer[ERROR_TEXT_SIZE], 'X');  // nothing beyond the buffer was touched
    const std::string sentence = "belongs to another device (factory seed 18446744073709551615), not factory seed " +
                                 std::to_string(vsim::DEFAULT_SEED) + " (vantrel-sim reset starts over)";
    ASSERT_GT(text.size(), sentence.size());
    EXPECT_EQ(text.substr(text.size() - sentence.size()), sentence) << text;
    EXPECT_EQ(text.rfind("the state file '" + folder_.string().substr(0, 20), 0), 0u) << text;
    EXPECT_NE(text.find("...ddd"), std::string::npos) << text;
    EXPECT_NE(text.find((fs::path("ddd") / "device.state").string() + "' belongs"), std::string::npos) << text;
}

// A newline in a path or a setting is shown escaped: the program's report
// of an error is three lines, whatever the user's names hold.
TEST_F(StateFileAbuse, ControlCharactersAreShownEscaped) {
    vsim::SetSetting("VANTREL_SIM_EDITION", "1\n2\t\x01");
    VantrelSimReset();
    DeviceHandle handle = 0;
    EXPECT_EQ(Open(&handle), VANTREL_SIM_ERR_BAD_SETTING);
    EXPECT_EQ(DriverErrorText(VANTREL_SIM_ERR_BAD_SETTING), "VANTREL_SIM_EDITION is not an integer: '1\\n2\\t\\x01'");
    vsim::SetSetting("VANTREL_SIM_EDITION", nullptr);

#ifndef _WIN32  // a newline cannot be part of a Windows file name
    fs::path odd = folder_ / "two\nlines";
    fs::create_directory(odd);
    UseState(odd / "device.state");
    WriteFileText(path_, "junk\n");
    EXPECT_EQ(Open(&handle), VANTREL_SIM_ERR_BAD_STATE_FILE);
    std::string text = DriverErrorText(VANTREL_SIM_ERR_BAD_STATE_FILE);
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    EXPECT_NE(text.find("two\\nlines/device.state"), std::string::npos) << text;
#endif
}

// A state file named as the simulator's temporaries are would be removed by
// the clean-up of stale temporaries at every save, and by any other
// simulator's in its folder: refused, and left as it is.
TEST_F(StateFileAbuse, StateFileNamedLikeATemporaryIsRefused) {
    const fs::path named = folder_ / ".vantrel-sim-abcdefgh12345678.tmp";
    for (bool exists : {false, true}) {
        SCOPED_TRACE(exists);
        if (exists)
            WriteFileText(named, Saved(Filled(0.5)));
        UseState(named);
        DeviceHandle handle = 0;
        EXPECT_EQ(Open(&handle), VANTREL_SIM_ERR_BAD_STATE_FILE);
        std::string text = DriverErrorText(VANTREL_SIM_ERR_BAD_STATE_FILE);
        EXPECT_NE(text.find("is named as the simulator's temporary files are"), std::string::npos) << text;
        EXPECT_EQ(RunTool({"reset"}), 1);
        EXPECT_EQ(fs::exists(named), exists);
        if (exists)
            EXPECT_EQ(FileText(named), Saved(Filled(0.5)));
    }
#ifndef _WIN32  // symbolic links need privileges on Windows
    // Nor can a link lead to such a file.
    fs::create_symlink(named.filename(), folder_ / "device.state");
    UseState(folder_ / "device.state");
    DeviceHandle handle = 0;
    EXPECT_EQ(Open(&handle), VANTREL_SIM_ERR_BAD_STATE_FILE);
    EXPECT_EQ(FileText(named), Saved(Filled(0.5)));
#endif
}

// In a sticky folder that anyone may write, a link that another user
// planted as the state file would lead root's simulator to create or
// replace whatever it points to: refused, as the kernel refuses such links.
TEST_F(StateFileAbuse, LinkPlantedByAnotherUserIsRefused) {
#ifdef _WIN32
    GTEST_SKIP() << "no sticky folders, and symbolic links need privileges on Windows";
#else
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a link to another user needs root";
    const fs::path sticky = folder_ / "shared";
    fs::create_directory(sticky);
    fs::permissions(sticky, fs::perms(01777));
    fs::create_directory(folder_ / "root-only");
    const fs::path aim = folder_ / "root-only" / "made-by-root";
    fs::create_symlink(aim, sticky / "device.state");
    ASSERT_EQ(lchown((sticky / "device.state").c_str(), 12345, 12345), 0);
    UseState(sticky / "device.state");
    DeviceHandle handle = 0;
    EXPECT_EQ(Open(&handle), VANTREL_SIM_ERR_BAD_STATE_FILE);
    std::string text = DriverErrorText(VANTREL_SIM_ERR_BAD_STATE_FILE);
    EXPECT_NE(text.find("'" + (sticky / "device.state").string() + "' is a link that another user owns"),
              std::string::npos)
        << text;
    std::string err;
    EXPECT_EQ(RunTool({"reset"}, nullptr, &err), 1);
    EXPECT_NE(err.find("is a link that another user owns"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(aim));

    // Root's own link there is followed.
    ASSERT_EQ(lchown((sticky / "device.state").c_str(), 0, 0), 0);
    VantrelSimReset();
    EXPECT_EQ(Open(&handle), MORVANE_NOERROR) << DriverErrorText(VANTREL_SIM_ERR_BAD_STATE_FILE);
    EXPECT_TRUE(fs::exists(aim));
#endif
}

struct LatencyCase {
    const char *value;
    bool accepted;
};

const char *g_latency = nullptr;

// What does not fit a wait is a bad setting, not a wrap to no wait at all.
TEST(LatencySetting, WhatDoesNotFitIsRefused) {
    const LatencyCase cases[] = {
        {"9223372036854775", true},
        {"9223372036854776", false},
        {"9223372036854775808", false},  // 2^63
        {"18446744073709551615", false},
        {"18446744073709551616", false},
    };
    for (const LatencyCase &c : cases) {
        SCOPED_TRACE(c.value);
        vsim::Settings settings;
        std::string problem;
        g_latency = c.value;
        bool read = vsim::ReadSettings(
            [](const char *name) -> const char * {
                return strcmp(name, "VANTREL_SIM_LATENCY_US") == 0 ? g_latency : nullptr;
            },
            &settings, &problem);
        EXPECT_EQ(read, c.accepted) << problem;
        if (!c.accepted)
            EXPECT_EQ(problem.rfind("VANTREL_SIM_LATENCY_US is ", 0), 0u) << problem;
    }
}

// A stream that takes nothing, as standard output on a full disk.
class RefusingBuffer : public std::streambuf {
protected:
    int overflow(int) override { return traits_type::eof(); }
    std::streamsize xsputn(const char *, std::streamsize) override { return 0; }
};

TEST_F(StateFileAbuse, ToolFailsWhenItsOutputCannotBeWritten) {
    RefusingBuffer refusing;
    std::ostream out(&refusing);
    std::ostringstream err;
    EXPECT_EQ(vsim::RunSimTool({"constants"}, out, err), 1);
    EXPECT_EQ(err.str(), "vantrel-sim: its output cannot be written\n");
}

#ifndef _WIN32
// A link as the state file: the target is read and saved, the link stays.
TEST_F(StateFileAbuse, LinkIsFollowedToItsTarget) {
    fs::create_directory(folder_ / "real");
    fs::path target = folder_ / "real" / "device.state";
    WriteFileText(target, Saved(Filled(0.5)));
    fs::create_symlink("real/device.state", folder_ / "link1");
    fs::create_symlink("link1", folder_ / "link2");
    UseState(folder_ / "link2");
    DeviceHandle handle = 0;
    ASSERT_EQ(Open(&handle), MORVANE_NOERROR) << DriverErrorText(VANTREL_SIM_ERR_BAD_STATE_FILE);
    ASSERT_EQ(WriteTable(handle, Filled(9)), MORVANE_NOERROR) << DriverErrorText(VANTREL_SIM_ERR_STATE_NOT_SAVED);
    EXPECT_TRUE(fs::is_symlink(folder_ / "link2"));
    EXPECT_TRUE(fs::is_symlink(folder_ / "link1"));
    EXPECT_EQ(FileText(target), Saved(Filled(9)));
    ASSERT_EQ(RunTool({"reset"}), 0);
    EXPECT_TRUE(fs::is_symlink(folder_ / "link2"));
    EXPECT_NE(FileText(target), Saved(Filled(9)));
}

// The file keeps its mode: a file its owner keeps private stays private.
TEST_F(StateFileAbuse, SaveKeepsTheModeOfTheFileItReplaces) {
    DeviceHandle handle = 0;
    ASSERT_EQ(Open(&handle), MORVANE_NOERROR);
    for (fs::perms mode : {fs::perms(0600), fs::perms(0640), fs::perms(0604)}) {
        fs::permissions(path_, mode);
        ASSERT_EQ(WriteTable(handle, Filled(static_cast<double>(mode))), MORVANE_NOERROR);
        EXPECT_EQ(fs::status(path_).permissions(), mode);
    }
}

// A kill between the temporary's creation and its rename leaves it behind;
// the next open or save removes it, and nothing else.
TEST_F(StateFileAbuse, StaleTemporariesAreRemovedAtTheNextOpen) {
    DeviceHandle handle = 0;
    ASSERT_EQ(Open(&handle), MORVANE_NOERROR);
    WriteFileText(folder_ / ".vantrel-sim-0123456789abcdef.tmp", "half a tab");
    WriteFileText(folder_ / ".vantrel-sim-notours.tmp", "a user's");
    WriteFileText(folder_ / "device.state.tmp", "a user's");
    VantrelSimReset();
    ASSERT_EQ(Open(&handle), MORVANE_NOERROR);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{".vantrel-sim-notours.tmp", "device.state", "device.state.tmp"}));
    WriteFileText(folder_ / ".vantrel-sim-zyxwvutsrqponmlk.tmp", "half a tab");
    ASSERT_EQ(WriteTable(handle, Filled(0.5)), MORVANE_NOERROR);
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{".vantrel-sim-notours.tmp", "device.state", "device.state.tmp"}));
}

struct NotAFile {
    const char *what;
    fs::path (*make)(const fs::path &folder);
    const char *named;
};

// What is not a regular file is refused with the state-file error and left
// as it is: never read without end, never replaced by a regular file.
TEST_F(StateFileAbuse, WhatIsNotARegularFileIsRefusedUntouched) {
    const NotAFile cases[] = {
        {"a folder",
         [](const fs::path &f) {
             fs::create_directory(f / "dir");
             return f / "dir";
         },
         "is not a regular file but a folder"},
        {"a FIFO",
         [](const fs::path &f) {
             mkfifo((f / "fifo").c_str(), 0600);
             return f / "fifo";
         },
         "is not a regular file but a FIFO"},
        {"/dev/zero", [](const fs::path &) { return fs::path("/dev/zero"); }, "is not a regular file but a device"},
        {"/dev/urandom", [](const fs::path &) { return fs::path("/dev/urandom"); },
         "is not a regular file but a device"},
        {"a link to /dev/zero",
         [](const fs::path &f) {
             fs::create_symlink("/dev/zero", f / "zero");
             return f / "zero";
         },
         "is not a regular file but a device"},
    };
    for (const NotAFile &c : cases) {
        SCOPED_TRACE(c.what);
        UseState(c.make(folder_));
        fs::file_type before = fs::status(path_).type();
        DeviceHandle handle = 0;
        EXPECT_EQ(Open(&handle), VANTREL_SIM_ERR_BAD_STATE_FILE);
        std::string text = DriverErrorText(VANTREL_SIM_ERR_BAD_STATE_FILE);
        EXPECT_NE(text.find("the state file '" + path_.string() + "' " + c.named), std::string::npos) << text;
        std::string err;
        EXPECT_EQ(RunTool({"constants"}, nullptr, &err), 1);
        EXPECT_NE(err.find(c.named), std::string::npos) << err;
        EXPECT_EQ(RunTool({"reset"}, nullptr, &err), 1);
        EXPECT_NE(err.find(c.named), std::string::npos) << err;
        EXPECT_EQ(fs::status(path_).type(), before);
    }
}

// A trace that cannot take its lines is a bad setting, in the driver and in
// vantrel-sim alike; a FIFO as the trace is refused at once.
TEST_F(StateFileAbuse, TraceThatCannotBeWrittenIsABadSetting) {
    fs::path fifo = folder_ / "trace.fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &trace : {std::string("/dev/full"), fifo.string(), folder_.string()}) {
        SCOPED_TRACE(trace);
        vsim::SetSetting("VANTREL_SIM_TRACE", trace.c_str());
        VantrelSimReset();
        DeviceHandle handle = 0;
        EXPECT_EQ(Open(&handle), VANTREL_SIM_ERR_BAD_SETTING);
        std::string text = DriverErrorText(VANTREL_SIM_ERR_BAD_SETTING);
        EXPECT_EQ(text.rfind("VANTREL_SIM_TRACE '" + trace + "' is not a regular file", 0), 0u) << text;
        std::string err;
        EXPECT_EQ(RunTool({"constants"}, nullptr, &err), 1);
        EXPECT_EQ(err, "vantrel-sim: " + text + "\n");
    }
}
#endif

}  // namespace
