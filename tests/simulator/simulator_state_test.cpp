// The state file that keeps the simulated Vantrel's calibration memory
// between program runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/morvaneio.h"
#include "simulator/sim_device.h"
#include "simulator/sim_settings.h"
#include "simulator/sim_state_file.h"
#include "simulator/sim_text.h"
#include "simulator/sim_tool.h"
#include "simulator/vantrel_sim_control.h"
#include "tests/support/simulator_fixture.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

using testsupport::DriverErrorText;
using testsupport::FileText;
using testsupport::RunTool;
using testsupport::WriteFileText;

vsim::CalTable Counting() {
    vsim::CalTable table{};
    for (size_t i = 0; i < table.size(); i++)
        table[i] = 0.5 + static_cast<double>(i);
    return table;
}

// Puts the state file in the test's own folder, so a damaged or deleted file cannot affect another
// test.
class StateFile : public testsupport::SimulatorTest {
protected:
    void SetUp() override {
        SimulatorTest::SetUp();
        UseState(folder_ / "device.state");
    }
};

TEST(StateFormat, RoundTripsEveryBit) {
    vsim::CalTable table = Counting();
    // A third needs 17 significant digits to come back as the same double.
    table[0] = 1.0 / 3.0;
    table[1] = -0.0;
    // The smallest positive double, followed by the most negative finite one: the two extremes a
    // parser could flush to zero or overflow.
    table[2] = 4.9406564584124654e-324;
    table[3] = -1.7976931348623157e308;
    table[4] = NAN;  // never written by the driver, but a memory may hold one
    std::string text = vsim::FormatState(vsim::Profile::Factory, 42, table);
    // The header carries format number, profile and seed; the constants follow, one to a line.
    EXPECT_EQ(text.rfind("vantrel-sim state 1 factory 42\n0.33333333333333331\n-0\n", 0), 0u);

    vsim::CalTable back{};
    std::string problem;
    ASSERT_TRUE(vsim::ParseState(text, "x", vsim::Profile::Factory, 42, &back, &problem)) << problem;
    // Entries 5 to 127 are compared bit by bit. The first five are checked apart: -0 equals 0 and
    // so needs signbit, and a NaN equals nothing, itself included.
    EXPECT_EQ(memcmp(back.data() + 5, table.data() + 5, sizeof(double) * 123), 0);
    EXPECT_EQ(std::signbit(back[1]), true);
    EXPECT_EQ(back[2], table[2]);
    EXPECT_EQ(back[3], table[3]);
    EXPECT_TRUE(std::isnan(back[4]));
}

TEST_F(StateFile, CreatedFromTheProfileThenKeepsWhatIsWritten) {
    DeviceHandle handle = 0;
    ASSERT_EQ(Open(&handle), MORVANE_NOERROR);
    ASSERT_TRUE(fs::exists(path_));
    vsim::CalTable created{};
    std::string problem;
    // The file is parsed here directly, so the comparison with ReadTable does not rest on the
    // driver's reading alone.
    ASSERT_TRUE(vsim::ParseState(FileText(path_), path_.string(), vsim::Profile::Factory, vsim::DEFAULT_SEED,
                                 &created, &problem))
        << problem;
    EXPECT_EQ(created, ReadTable(handle));

    vsim::CalTable table = Counting();
    ASSERT_EQ(WriteTable(handle, table), MORVANE_NOERROR);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"device.state"});  // no temporary left behind

    // A later program run, here a fresh session, finds the written table.
    VantrelSimReset();
    ASSERT_EQ(Open(&handle), MORVANE_NOERROR);
    EXPECT_EQ(ReadTable(handle), table);

    // vantrel-sim sees it too, and reset brings back the profile's table.
    std::string out;
    ASSERT_EQ(RunTool({"constants"}, &out), 0);
    // The inner find gives the first newline, at 3, and the outer one the second, at 7; the first
    // eight characters are then the first two lines.
    EXPECT_EQ(out.substr(0, out.find('\n', out.find('\n') + 1) + 1), "0.5\n1.5\n");
    ASSERT_EQ(RunTool({"reset"}), 0);
    ASSERT_EQ(Open(&handle), MORVANE_NOERROR);  // every open reads the file again
    EXPECT_EQ(ReadTable(handle), created);
}

TEST_F(StateFile, WriteThatCannotBeSavedChangesNothing) {
    DeviceHandle handle = 0;
    ASSERT_EQ(Open(&handle), MORVANE_NOERROR);
    vsim::CalTable before = ReadTable(handle);
    // With the folder gone there is nowhere to create the file, so the save must fail.
    fs::remove_all(folder_);
    vsim::CalTable table = Counting();
    EXPECT_EQ(WriteTable(handle, table), VANTREL_SIM_ERR_STATE_NOT_SAVED);
    std::string text = DriverErrorText(VANTREL_SIM_ERR_STATE_NOT_SAVED);
    EXPECT_NE(text.find("'" + path_.string() + "' cannot be saved"), std::string::npos) << text;
    // The failed write may not leave the new table in memory either: device and file would then
    // disagree.
    EXPECT_EQ(ReadTable(handle), before);
}

TEST_F(StateFile, ATableReadAnswersWhatTheFileHoldsNow) {
    DeviceHandle handle = 0;
    ASSERT_EQ(Open(&handle), MORVANE_NOERROR);
    vsim::CalTable before = ReadTable(handle);
    // Another program writes the device after this one opened it.
    vsim::CalTable other = Counting();
    std::string problem;
    // SaveState goes past the open handle, just as a second process would.
    ASSERT_TRUE(vsim::SaveState(path_.string(), vsim::Profile::Factory, vsim::DEFAULT_SEED, other, &problem))
        << problem;
    EXPECT_EQ(ReadTable(handle), other);
    // Having seen it does not let a write made from the old table through.
    EXPECT_EQ(WriteTable(handle, before), VANTREL_SIM_ERR_STATE_CHANGED);
    EXPECT_EQ(ReadTable(handle), other);
    // A file removed meanwhile takes nothing from the device, and a read
    // makes no file.
    fs::remove(path_);
    EXPECT_EQ(ReadTable(handle), other);
    EXPECT_FALSE(fs::exists(path_));
}

TEST_F(StateFile, IgnoredWriteAnswersDoneAndStoresNothing) {
    vsim::SetSetting("VANTREL_SIM_IGNORE_WRITES", "1");
    // The reset follows the setting so that the next open starts a session under it.
    VantrelSimReset();
    DeviceHandle handle = 0;
    ASSERT_EQ(Open(&handle), MORVANE_NOERROR);
    vsim::CalTable before = ReadTable(handle);
    std::string text = FileText(path_);
    vsim::CalTable table = Counting();
    // The write reports success, so a caller can find out only by reading the table back.
    EXPECT_EQ(WriteTable(handle, table), MORVANE_NOERROR);
    EXPECT_EQ(ReadTable(handle), before);
    EXPECT_EQ(FileText(path_), text);
}

TEST_F(StateFile, AnotherProgramResetsJustBeforeTheCallNamed) {
    DeviceHandle handle = 0;
    // This first session fetches the profile's table for later comparison. It ends at the reset
    // below, so its calls do not count towards the 3.
    ASSERT_EQ(Open(&handle), MORVANE_NOERROR);
    vsim::CalTable profile = ReadTable(handle);
    // Calls: the open (1), a write (2), then the read (3) the reset comes before.
    vsim::SetSetting("VANTREL_SIM_RESET_AT", "3");
    VantrelSimReset();
    ASSERT_EQ(Open(&handle), MORVANE_NOERROR);
    vsim::CalTable table = Counting();
    ASSERT_EQ(WriteTable(handle, table), MORVANE_NOERROR);
    // The file is read directly because a ReadTable would itself be the third call and bring on
    // the reset.
    EXPECT_EQ(FileText(path_), vsim::FormatState(vsim::Profile::Factory, vsim::DEFAULT_SEED, table));
    EXPECT_EQ(ReadTable(handle), profile);
    // Once only: this device's next write finds the reset and is refused.
    EXPECT_EQ(WriteTable(handle, table), VANTREL_SIM_ERR_STATE_CHANGED);
    EXPECT_EQ(ReadTable(handle), profile);
}

// The device's age lives in the state file, so that every program that
// opens it finds one device at one age: vantrel-sim age moves it on, a
// write through the driver and a reset keep it, and a device of age 0
// keeps the format it always had.
TEST_F(StateFile, KeepsTheDevicesAge) {
    DeviceHandle handle = 0;
    ASSERT_EQ(Open(&handle), MORVANE_NOERROR);
    vsim::CalTable profile = ReadTable(handle);
    std::string young = FileText(path_);
    std::string out;
    ASSERT_EQ(RunTool({"age"}, &out), 0);
    EXPECT_EQ(out, "0\n");
    ASSERT_EQ(RunTool({"age", "0"}), 0);
    EXPECT_EQ(FileText(path_), young);

    ASSERT_EQ(RunTool({"age", "400"}), 0);
    ASSERT_EQ(RunTool({"age", "330"}), 0);
    EXPECT_EQ(FileText(path_), vsim::FormatState(vsim::Profile::Factory, vsim::DEFAULT_SEED, profile, 730));
    EXPECT_EQ(FileText(path_).rfind("vantrel-sim state 2 factory 20111209 730\n", 0), 0u);
    ASSERT_EQ(RunTool({"age"}, &out), 0);
    EXPECT_EQ(out, "730\n");

    // The driver's device is that old from its next open on (what it shows
    // the meter is the aged device's), and its writes keep the age.
    vsim::DeviceModel model(vsim::Profile::Factory, vsim::DEFAULT_SEED, false);
    model.SetAge(730, true);
    fs::path outputs = folder_ / "outputs";
    Use("VANTREL_SIM_OUTPUTS", outputs.string());
    ASSERT_EQ(Open(&handle), MORVANE_NOERROR);
    ASSERT_EQ(AddRequest(handle, REQ_DAC_ENABLE, 0, 1, 0, 0), MORVANE_NOERROR);
    ASSERT_EQ(GoOne(handle), MORVANE_NOERROR);
    ASSERT_EQ(ePut(handle, REQ_CONFIG_PUT, CFG_DAC_RAW, 1, 0), MORVANE_NOERROR);
    ASSERT_EQ(ePut(handle, REQ_DAC_SET, 0, 2000, 0), MORVANE_NOERROR);
    EXPECT_EQ(FileText(outputs).rfind("vantrel-sim outputs 1\ndac0 " + vsim::FormatG17(model.OutputVolts(0, 2000)) +
                                          "\ncelsius " + vsim::FormatG17(model.TemperatureCelsius()) + "\n",
                                      0),
              0u)
        << FileText(outputs);
    vsim::CalTable table = Counting();
    ASSERT_EQ(WriteTable(handle, table), MORVANE_NOERROR);
    EXPECT_EQ(FileText(path_), vsim::FormatState(vsim::Profile::Factory, vsim::DEFAULT_SEED, table, 730));
    double truth = 0.0;
    ASSERT_TRUE(model.TrueError(table, 8, 0, 2.4, &truth));
    ASSERT_EQ(RunTool({"truth", "8", "2.4"}, &out), 0);
    EXPECT_EQ(out, vsim::FormatG17(truth) + "\n");
    ASSERT_EQ(RunTool({"temperature"}, &out), 0);
    EXPECT_EQ(out, vsim::FormatFixed(model.TemperatureCelsius(), 2) + "\n");

    // A reset restores the memory, not the device's time.
    ASSERT_EQ(RunTool({"reset"}), 0);
    EXPECT_EQ(FileText(path_), vsim::FormatState(vsim::Profile::Factory, vsim::DEFAULT_SEED, profile, 730));

    // Time has a last day: 65536 days, about 179 years.
    std::string err;
    EXPECT_EQ(RunTool({"age", "64807"}, &out, &err), 1);
    EXPECT_EQ(err, "vantrel-sim: the device is 730 days old: 64807 more would pass the oldest it may be, 65536 "
                   "days\n");
    ASSERT_EQ(RunTool({"age", "64806"}), 0);
    ASSERT_EQ(RunTool({"age"}, &out), 0);
    EXPECT_EQ(out, "65536\n");
}

// A state file written before the device could age holds no age: it reads
// as a device of age 0, and ageing it keeps its table.
TEST_F(StateFile, AnOlderFileWithoutAnAgeStillLoads) {
    vsim::CalTable table = Counting();
    std::string old = "vantrel-sim state 1 factory 20111209\n";
    for (double constant : table)
        old += vsim::FormatG17(constant) + "\n";
    old += "end fnv1a64 " + vsim::Fnv1a64Hex(old) + "\n";
    WriteFileText(path_, old);
    DeviceHandle handle = 0;
    ASSERT_EQ(Open(&handle), MORVANE_NOERROR);
    EXPECT_EQ(ReadTable(handle), table);
    std::string out;
    ASSERT_EQ(RunTool({"age"}, &out), 0);
    EXPECT_EQ(out, "0\n");
    ASSERT_EQ(RunTool({"age", "5"}), 0);
    std::string aged = FileText(path_);
    EXPECT_EQ(aged.substr(0, aged.find('\n')), "vantrel-sim state 2 factory 20111209 5");
    EXPECT_EQ(aged.substr(aged.find('\n'), aged.rfind("end ") - aged.find('\n')),
              old.substr(old.find('\n'), old.rfind("end ") - old.find('\n')));
    ASSERT_EQ(Open(&handle), MORVANE_NOERROR);
    EXPECT_EQ(ReadTable(handle), table);
}

// One device has one age: a state file keeps it, so a setting beside it
// is refused; without a state file the setting gives it, and there is no
// file whose time can move on.
TEST_F(StateFile, AgeSettingsAndTheirFaults) {
    std::string out, err;
    vsim::SetSetting("VANTREL_SIM_AGE_DAYS", "10");
    EXPECT_EQ(RunTool({"age"}, &out, &err), 1);
    EXPECT_EQ(err, "vantrel-sim: VANTREL_SIM_AGE_DAYS cannot be set with VANTREL_SIM_STATE, whose file keeps the "
                   "device's age (vantrel-sim age DAYS moves it on): '10'\n");
    vsim::SetSetting("VANTREL_SIM_STATE", nullptr);
    ASSERT_EQ(RunTool({"age"}, &out), 0);
    EXPECT_EQ(out, "10\n");
    vsim::DeviceModel model(vsim::Profile::Factory, vsim::DEFAULT_SEED, false);
    model.SetAge(10, true);
    ASSERT_EQ(RunTool({"temperature"}, &out), 0);
    EXPECT_EQ(out, vsim::FormatFixed(model.TemperatureCelsius(), 2) + "\n");
    EXPECT_EQ(RunTool({"age", "1"}, &out, &err), 1);
    EXPECT_EQ(err, "vantrel-sim: VANTREL_SIM_STATE is not set, so there is no device whose time can move on: "
                   "without a state file nothing outlives a process (VANTREL_SIM_AGE_DAYS gives such a device "
                   "its age)\n");
    const struct {
        const char *name, *value, *said;
    } wrong[] = {
        {"VANTREL_SIM_AGE_DAYS", "65537", "VANTREL_SIM_AGE_DAYS is not a whole number of days from 0 to 65536: '65537'"},
        {"VANTREL_SIM_AGE_DAYS", "1.5", "VANTREL_SIM_AGE_DAYS is not a whole number of days from 0 to 65536: '1.5'"},
        {"VANTREL_SIM_SHOCKS", "yes", "VANTREL_SIM_SHOCKS is neither 0 nor 1: 'yes'"},
    };
    for (const auto &w : wrong) {
        vsim::ClearSettings();
        vsim::SetSetting(w.name, w.value);
        EXPECT_EQ(RunTool({"errors"}, &out, &err), 1) << w.value;
        EXPECT_EQ(err, std::string("vantrel-sim: ") + w.said + "\n");
    }
}

// One way to spoil a file: a name for the failure trace, a function that makes the bad text from a
// good one, and the part of the message that must name the trouble.
struct Damage {
    const char *what;
    std::function<std::string(const std::string &)> apply;
    const char *named;
};

TEST_F(StateFile, DamagedFileIsReportedAndLeftAlone) {
    std::string good = vsim::FormatState(vsim::Profile::Factory, vsim::DEFAULT_SEED, Counting());
    const Damage cases[] = {
        {"empty", [](const std::string &) { return std::string(); }, "is truncated or corrupt: it is empty"},
        {"cut in the middle", [](const std::string &t) { return t.substr(0, t.size() / 2); },
         "is truncated or corrupt: it ends after"},
        {"cut before its last byte", [](const std::string &t) { return t.substr(0, t.size() - 1); },
         "is truncated or corrupt: the end line is cut short"},
        {"one digit changed",
         [](const std::string &t) {
             std::string d = t;
             d[d.find("\n2.5\n") + 1] = '3';
             return d;
         },
         "is truncated or corrupt: the checksum does not match"},
        {"a constant that is not a number",
         [](const std::string &t) {
             std::string d = t;
             d.replace(d.find("\n2.5\n") + 1, 3, "2,5");
             return d;
         },
         "is truncated or corrupt: line 4 is not a number"},
        {"no end line", [](const std::string &t) { return t.substr(0, t.rfind("end ")); },
         "is truncated or corrupt: the end line is missing"},
        {"something after the end", [](const std::string &t) { return t + "more\n"; },
         "is truncated or corrupt: something follows the end line"},
        {"another kind of file", [](const std::string &) { return std::string("hello\n"); },
         "is truncated or corrupt: the first line is not a state header"},
        {"another seed",
         [](const std::string &) { return vsim::FormatState(vsim::Profile::Factory, 5, Counting()); },
         "belongs to another device (factory seed 5)"},
        {"an aged header without its age",
         [](const std::string &t) { return "vantrel-sim state 2 factory 20111209" + t.substr(t.find('\n')); },
         "is truncated or corrupt: the first line is not a state header"},
        {"an age past the oldest",
         [](const std::string &t) { return "vantrel-sim state 2 factory 20111209 65537" + t.substr(t.find('\n')); },
         "is truncated or corrupt: the first line is not a state header"},
        {"a format to come",
         [](const std::string &t) { return "vantrel-sim state 3 factory 20111209 1" + t.substr(t.find('\n')); },
         "is truncated or corrupt: the first line is not a state header"},
        {"an aged file of another seed",
         [](const std::string &) { return vsim::FormatState(vsim::Profile::Factory, 5, Counting(), 12); },
         "belongs to another device (factory seed 5)"},
        {"another profile",
         [](const std::string &) { return vsim::FormatState(vsim::Profile::Ideal, vsim::DEFAULT_SEED, Counting()); },
         "belongs to another device (ideal seed"},
    };
    for (const Damage &c : cases) {
        SCOPED_TRACE(c.what);
        std::string damaged = c.apply(good);
        WriteFileText(path_, damaged);
        VantrelSimReset();
        DeviceHandle handle = 0;
        EXPECT_EQ(Open(&handle), VANTREL_SIM_ERR_BAD_STATE_FILE);
        std::string text = DriverErrorText(VANTREL_SIM_ERR_BAD_STATE_FILE);
        EXPECT_NE(text.find("the state file '" + path_.string() + "' " + c.named), std::string::npos) << text;
        EXPECT_LT(text.size(), static_cast<size_t>(ERROR_TEXT_SIZE));

        std::string err;
        EXPECT_EQ(RunTool({"errors"}, nullptr, &err), 1);
        EXPECT_NE(err.find(c.named), std::string::npos) << err;
        EXPECT_EQ(FileText(path_), damaged);
    }

    // An open device stops too once an open finds the file damaged.
    WriteFileText(path_, good);
    VantrelSimReset();
    DeviceHandle handle = 0;
    ASSERT_EQ(Open(&handle), MORVANE_NOERROR);
    WriteFileText(path_, "junk");
    EXPECT_EQ(Open(&handle), VANTREL_SIM_ERR_BAD_STATE_FILE);
    vsim::CalTable table = Counting();
    EXPECT_EQ(WriteTable(handle, table), VANTREL_SIM_ERR_BAD_STATE_FILE);
    EXPECT_EQ(FileText(path_), "junk");

    // reset is the way out.
    ASSERT_EQ(RunTool({"reset"}), 0);
    EXPECT_EQ(Open(&handle), MORVANE_NOERROR);
}

}  // namespace
