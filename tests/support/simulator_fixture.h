// The fixture of the GoogleTest cases that drive the simulated Vantrel.
#ifndef TESTS_SUPPORT_SIMULATOR_FIXTURE_H
#define TESTS_SUPPORT_SIMULATOR_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/morvaneio.h"
#include "simulator/sim_device.h"
#include "simulator/sim_settings.h"
#include "simulator/vantrel_sim_control.h"
#include "tests/support/test_support.h"

namespace testsupport {

// The simulated Vantrel as the tests drive it: each case starts and ends
// with a freshly powered device and no settings but those it gives, and
// has a folder of its own (folder_) for its state and trace files.
class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ForgetInstruments();
        vsim::ClearSettings();
        VantrelSimReset();
    }

    void TearDown() override {
        vsim::ClearSettings();
        VantrelSimReset();
    }

    // A setting, as the environment gives it, taken up at once.
    void Use(const char *name, const std::string &value) {
        vsim::SetSetting(name, value.c_str());
        VantrelSimReset();
    }

    // The device's calibration memory kept in the state file at path.
    void UseState(const fs::path &path) {
        path_ = path;
        Use("VANTREL_SIM_STATE", path_.string());
    }

    // Opened as the programs open it: over USB, the first found.
    static MorvaneError Open(DeviceHandle *handle) { return OpenMorvane(DEVICE_TYPE_VANTREL, CONN_USB, "1", 1, handle); }

    DeviceHandle Open() {
        DeviceHandle handle = 0;
        EXPECT_EQ(Open(&handle), MORVANE_NOERROR);
        return handle;
    }

    // The stored constants; -1 in every slot if they cannot be read.
    static vsim::CalTable ReadTable(DeviceHandle handle) {
        vsim::CalTable table;
        table.fill(-1.0);
        EXPECT_EQ(eGet(handle, REQ_CAL_READ, 0, nullptr, reinterpret_cast<MorvaneExtra>(table.data())),
                  MORVANE_NOERROR);
        return table;
    }

    // A guarded write of table into the calibration memory.
    static MorvaneError WriteTable(DeviceHandle handle, vsim::CalTable table) {
        return ePut(handle, REQ_CAL_WRITE, CAL_WRITE_GUARD_CHANNEL, CAL_WRITE_GUARD_VALUE,
                    reinterpret_cast<MorvaneExtra>(table.data()));
    }

    // The names in the case's folder, sorted.
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const fs::directory_entry &entry : fs::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder temp_{"vantrel-sim-test-"};
    const fs::path folder_ = temp_.path();
    fs::path path_;  // the state file, once UseState named one
};

}  // namespace testsupport

#endif
