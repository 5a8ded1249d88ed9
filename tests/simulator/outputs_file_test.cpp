// The outputs file (VANTREL_SIM_OUTPUTS) through which the simulated device
// tells the simulated meter, another process, what DAC0 gives and how warm
// the device is: when the driver publishes it, that publishing changes no
// reading and no trace, that a failed publish fails no call, and that a
// torn, altered or foreign file is never taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#  include <sys/stat.h>
#else
#  include <fcntl.h>
#  include <io.h>

#  include <chrono>
#  include <thread>
#endif

#include "driver/morvaneio.h"
#include "simulator/sim_outputs_file.h"
#include "simulator/sim_state_file.h"
#include "tests/support/simulator_fixture.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

using testsupport::FileText;
using testsupport::WriteFileText;

class OutputsFile : public testsupport::SimulatorTest {
protected:
    // DAC0 and DAC1 enabled, their values raw codes.
    static void EnableRawOutputs(DeviceHandle handle) {
        for (int32_t output : {0, 1})
            ASSERT_EQ(AddRequest(handle, REQ_DAC_ENABLE, output, 1, 0, 0), MORVANE_NOERROR);
        ASSERT_EQ(AddRequest(handle, REQ_CONFIG_PUT, CFG_DAC_RAW, 1, 0, 0), MORVANE_NOERROR);
        ASSERT_EQ(GoOne(handle), MORVANE_NOERROR);
    }

    // What the file holds; exists false when there is none.
    vsim::PublishedOutputs Published(bool *exists) {
        vsim::PublishedOutputs outputs;
        outputs.dac0Volts = -999.0;
        std::string problem;
        EXPECT_TRUE(vsim::ReadOutputs(outputs_.string(), &outputs, exists, &problem)) << problem;
        return outputs;
    }

    double PublishedVolts() {
        bool exists = false;
        vsim::PublishedOutputs outputs = Published(&exists);
        EXPECT_TRUE(exists);
        return outputs.dac0Volts;
    }

    fs::path outputs_ = folder_ / "outputs";
};

// On the ideal device a code c gives c x 4.86 / 4096 V, and the device is
// at 25 degrees.
TEST_F(OutputsFile, PublishedAtOpenAndWheneverDac0Changes) {
    Use("VANTREL_SIM_PROFILE", "ideal");
    Use("VANTREL_SIM_OUTPUTS", outputs_.string());
    bool exists = true;
    Published(&exists);
    EXPECT_FALSE(exists) << "published before the device was opened";
    DeviceHandle handle = Open();
    vsim::PublishedOutputs opened = Published(&exists);
    ASSERT_TRUE(exists);
    EXPECT_EQ(opened.dac0Volts, 0.0);  // disabled at power-up
    EXPECT_EQ(opened.celsius, 25.0);
    EnableRawOutputs(handle);
    ASSERT_EQ(ePut(handle, REQ_DAC_SET, 0, 1000, 0), MORVANE_NOERROR);
    EXPECT_NEAR(PublishedVolts(), 1.1865234375, 1e-12);
    ASSERT_EQ(ePut(handle, REQ_DAC_SET, 0, 3000.4, 0), MORVANE_NOERROR);  // the ideal DAC does not round
    EXPECT_NEAR(PublishedVolts(), 3000.4 * 4.86 / 4096, 1e-12);
    // DAC1 has no meter: a change of it is not published (this file,
    // written meanwhile, stays).
    vsim::PublishedOutputs other;
    other.dac0Volts = 9.0;
    WriteFileText(outputs_, vsim::FormatOutputs(other));
    ASSERT_EQ(ePut(handle, REQ_DAC_SET, 1, 2000, 0), MORVANE_NOERROR);
    EXPECT_EQ(PublishedVolts(), 9.0);
    ASSERT_EQ(AddRequest(handle, REQ_DAC_ENABLE, 0, 0, 0, 0), MORVANE_NOERROR);
    ASSERT_EQ(GoOne(handle), MORVANE_NOERROR);
    EXPECT_EQ(PublishedVolts(), 0.0);  // disabled: 0 V
    // The next open publishes again, whatever the file held.
    WriteFileText(outputs_, vsim::FormatOutputs(other));
    Open();
    EXPECT_EQ(PublishedVolts(), 0.0);
    // A clamped code gives the DAC's full scale: 4095 codes.
    ASSERT_EQ(AddRequest(handle, REQ_DAC_ENABLE, 0, 1, 0, 0), MORVANE_NOERROR);
    ASSERT_EQ(GoOne(handle), MORVANE_NOERROR);
    ASSERT_EQ(ePut(handle, REQ_DAC_SET, 0, 5000, 0), MORVANE_NOERROR);
    EXPECT_NEAR(PublishedVolts(), 4095 * 4.86 / 4096, 1e-12);
}

// The same calls on the factory device, with noise, with and without the
// file: the same answers, the same readings, the same trace.
TEST_F(OutputsFile, PublishingChangesNoReadingAndNoTrace) {
    auto session = [this](const std::string &name, bool publish) {
        VantrelSimReset();
        fs::path trace = folder_ / (name + ".trace");
        Use("VANTREL_SIM_TRACE", trace.string());
        Use("VANTREL_SIM_OUTPUTS", publish ? outputs_.string() : "");
        std::vector<double> values;
        DeviceHandle handle = Open();
        EnableRawOutputs(handle);
        for (double code : {0.0, 842.8, 842.8, 2048.0, 4000.0}) {
            EXPECT_EQ(ePut(handle, REQ_DAC_SET, 0, code, 0), MORVANE_NOERROR);
            EXPECT_EQ(ePut(handle, REQ_DAC_SET, 1, code / 2, 0), MORVANE_NOERROR);
            for (int32_t channel : {CH_AIN0, CH_AIN1, CH_TEMP_SENSOR}) {
                double value = -1.0;
                EXPECT_EQ(eGet(handle, REQ_AIN_READ, channel, &value, 0), MORVANE_NOERROR);
                values.push_back(value);
            }
        }
        Open();
        return std::make_pair(values, FileText(trace));
    };
    auto quiet = session("quiet", false);
    auto published = session("published", true);
    ASSERT_TRUE(fs::exists(outputs_));
    EXPECT_EQ(quiet.first, published.first);
    EXPECT_EQ(quiet.second, published.second);
    EXPECT_NE(quiet.second.find("ePut 20 0 4000 -> 0\n"), std::string::npos) << quiet.second;
}

#ifndef _WIN32
// A publish that fails leaves the call as the device answered it and says
// so on standard error once, until a publish succeeds again.
TEST_F(OutputsFile, AFailedPublishFailsNoCallAndIsToldOnce) {
    Use("VANTREL_SIM_PROFILE", "ideal");
    fs::path missing = folder_ / "not-yet";
    fs::path inside = missing / "outputs";
    Use("VANTREL_SIM_OUTPUTS", inside.string());
    testing::internal::CaptureStderr();
    DeviceHandle handle = 0;
    EXPECT_EQ(Open(&handle), MORVANE_NOERROR);
    EnableRawOutputs(handle);
    EXPECT_EQ(ePut(handle, REQ_DAC_SET, 0, 1000, 0), MORVANE_NOERROR);
    EXPECT_EQ(ePut(handle, REQ_DAC_SET, 0, 2000, 0), MORVANE_NOERROR);
    std::string told = testing::internal::GetCapturedStderr();
    std::string line = "vantrel-sim: VANTREL_SIM_OUTPUTS: the outputs file '" + inside.string() +
                       "' cannot be saved: No such file or directory; the meter does not see DAC0's new output\n";
    EXPECT_EQ(told, line);
    // Once the folder is there, the next change publishes, the output held
    // now; a failure after that is told again.
    fs::create_directory(missing);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ePut(handle, REQ_DAC_SET, 0, 2000, 0), MORVANE_NOERROR);  // unchanged, but not yet published
    bool exists = false;
    std::string problem;
    vsim::PublishedOutputs outputs;
    EXPECT_TRUE(vsim::ReadOutputs(inside.string(), &outputs, &exists, &problem));
    EXPECT_TRUE(exists);
    EXPECT_NEAR(outputs.dac0Volts, 2000 * 4.86 / 4096, 1e-12);
    fs::remove_all(missing);
    EXPECT_EQ(ePut(handle, REQ_DAC_SET, 0, 3000, 0), MORVANE_NOERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
}
#endif

#ifndef _WIN32
// A setting that names another file by mistake, the state file or a
// record, never destroys it: the publish is refused and told.
TEST_F(OutputsFile, AFileNotOursIsNeverReplaced) {
    fs::path state = folder_ / "state";
    UseState(state);
    Use("VANTREL_SIM_OUTPUTS", state.string());
    testing::internal::CaptureStderr();
    DeviceHandle handle = 0;
    EXPECT_EQ(Open(&handle), MORVANE_NOERROR);  // creates the state file, then publishes
    std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(FileText(state).rfind("vantrel-sim state 1 ", 0), 0u) << FileText(state);
    EXPECT_NE(told.find("holds something else than the simulated device's outputs: it is not replaced"),
              std::string::npos)
        << told;
    // A damaged file of ours is replaced, and then read.
    WriteFileText(outputs_, "vantrel-sim outputs 1\ndac0 1\n");
    std::string problem;
    vsim::PublishedOutputs outputs;
    outputs.dac0Volts = 2.5;
    EXPECT_TRUE(vsim::PublishOutputs(outputs_.string(), outputs, &problem)) << problem;
    EXPECT_EQ(PublishedVolts(), 2.5);
}
#endif

TEST(OutputsFileFormat, TheWholeFileOrNothing) {
    vsim::PublishedOutputs outputs;
    outputs.dac0Volts = 1.25;
    outputs.celsius = 24.5;
    std::string body = "vantrel-sim outputs 1\ndac0 1.25\ncelsius 24.5\n";
    std::string text = vsim::FormatOutputs(outputs);
    ASSERT_EQ(text, body + "end fnv1a64 " + vsim::Fnv1a64Hex(body) + "\n");
    vsim::PublishedOutputs read;
    std::string problem;
    ASSERT_TRUE(vsim::ParseOutputs(text, &read, &problem)) << problem;
    EXPECT_EQ(read.dac0Volts, 1.25);
    EXPECT_EQ(read.celsius, 24.5);
    // Torn at any byte, or any byte altered.
    for (size_t length = 0; length < text.size(); length++)
        EXPECT_FALSE(vsim::ParseOutputs(text.substr(0, length), &read, &problem)) << length;
    for (size_t at = 0; at < text.size(); at++) {
        std::string altered = text;
        altered[at] = altered[at] == '5' ? '6' : '5';
        EXPECT_FALSE(vsim::ParseOutputs(altered, &read, &problem)) << at;
    }
    EXPECT_FALSE(vsim::ParseOutputs(text + "\n", &read, &problem));
    // A checksum that matches does not make a foreign file or a number
    // that is not finite acceptable.
    for (std::string foreign : {std::string("vantrel-sim state 1 factory 1\ndac0 1\ncelsius 2\n"),
                                std::string("vantrel-sim outputs 1\ndac0 nan\ncelsius 24.5\n"),
                                std::string("vantrel-sim outputs 1\ndac0 1\ncelsius inf\n"),
                                std::string("vantrel-sim outputs 1\ncelsius 24.5\ndac0 1\n"),
                                std::string("vantrel-sim outputs 1\ndac0 1 V\ncelsius 24.5\n")}) {
        EXPECT_FALSE(vsim::ParseOutputs(foreign + "end fnv1a64 " + vsim::Fnv1a64Hex(foreign) + "\n", &read, &problem))
            << foreign;
    }
    EXPECT_EQ(read.dac0Volts, 1.25) << "a refused file changed what was read";
}

TEST(OutputsFileFormat, OnlyABoundedRegularFileIsRead) {
    testsupport::TempFolder temp("vantrel-outputs-");
    fs::path path = temp.path() / "outputs";
    vsim::PublishedOutputs outputs;
    bool exists = true;
    std::string problem;
    EXPECT_TRUE(vsim::ReadOutputs(path.string(), &outputs, &exists, &problem));
    EXPECT_FALSE(exists);
    WriteFileText(path, std::string(vsim::OUTPUTS_FILE_MAX_BYTES + 1, 'x'));
    EXPECT_FALSE(vsim::ReadOutputs(path.string(), &outputs, &exists, &problem));
    EXPECT_NE(problem.find("longer than 512 bytes"), std::string::npos) << problem;
    fs::remove(path);
    fs::create_directory(path);
    EXPECT_FALSE(vsim::ReadOutputs(path.string(), &outputs, &exists, &problem));
    EXPECT_NE(problem.find("a folder"), std::string::npos) << problem;
#ifndef _WIN32
    fs::path fifo = temp.path() / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(vsim::ReadOutputs(fifo.string(), &outputs, &exists, &problem));
    EXPECT_NE(problem.find("a FIFO"), std::string::npos) << problem;
#endif
    // What PublishOutputs writes is read back, and leaves no temporary.
    fs::path published = temp.path() / "published";
    outputs.dac0Volts = -0.1;
    outputs.celsius = 21.07;
    ASSERT_TRUE(vsim::PublishOutputs(published.string(), outputs, &problem)) << problem;
    vsim::PublishedOutputs read;
    EXPECT_TRUE(vsim::ReadOutputs(published.string(), &read, &exists, &problem)) << problem;
    EXPECT_TRUE(exists);
    EXPECT_EQ(read.dac0Volts, -0.1);
    EXPECT_EQ(read.celsius, 21.07);
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(temp.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
#ifndef _WIN32
    EXPECT_EQ(names, (std::vector<std::string>{"fifo", "outputs", "published"}));
#else
    EXPECT_EQ(names, (std::vector<std::string>{"outputs", "published"}));
#endif
}

#if defined(_WIN32)
// Windows refuses to replace a file another process holds open, as a meter
// server does for the moment it reads: the publish waits for it, rather
// than leave the meter reading DAC0's previous output.
TEST(OutputsFileFormat, APublishWaitsForAReaderToLetGo) {
    testsupport::TempFolder temp("vantrel-outputs-");
    fs::path path = temp.path() / "outputs";
    vsim::PublishedOutputs outputs;
    outputs.dac0Volts = 1.0;
    outputs.celsius = 25.0;
    std::string problem;
    ASSERT_TRUE(vsim::PublishOutputs(path.string(), outputs, &problem)) << problem;
    int held = _open(path.string().c_str(), _O_RDONLY | _O_BINARY);
    ASSERT_GE(held, 0);
    std::thread reader([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        _close(held);
    });
    outputs.dac0Volts = 2.0;
    bool published = vsim::PublishOutputs(path.string(), outputs, &problem);
    reader.join();
    EXPECT_TRUE(published) << problem;
    vsim::PublishedOutputs read;
    bool exists = false;
    ASSERT_TRUE(vsim::ReadOutputs(path.string(), &read, &exists, &problem)) << problem;
    EXPECT_EQ(read.dac0Volts, 2.0);
}
#endif

}  // namespace
