/*
 * Opens usbtmc: addresses and checks the fault each outcome leaves behind; off Linux the one test
 * expects the scheme to be refused as unsupported. A path that is no character device has to fail
 * at opening, while /dev/null opens and fails only at its first query. Where a reply is needed, a
 * second thread plays the meter, because the query holds the test's own thread until it returns.
 */
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "instruments/instrument.h"
#include "tests/instruments/link_helpers.h"

#ifdef __linux__
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

// usbtmc: takes a character device and nothing else. No USBTMC meter is
// at hand in a test, so a pseudo-terminal stands in for one: a character
// device the test answers on, in raw mode.

namespace {

#ifdef __linux__

class UsbtmcTest : public DevicePathTest {};

TEST_F(UsbtmcTest, RefusesWhatIsNotACharacterDevice) {
    std::string file = folder + "/file";
    // Opened only to create the file, and closed at once: its existence is all that the test
    // needs.
    close(open(file.c_str(), O_CREAT | O_WRONLY, 0600));
    std::string fifo = folder + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string toFile = folder + "/link";
    ASSERT_EQ(symlink(file.c_str(), toFile.c_str()), 0);
    // The link is judged by its target, a regular file, yet the message has to name the path as it
    // was given.
    for (const std::string &path : {file, fifo, folder, toFile}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(OpenAddress("usbtmc:" + path, &link, &fault), -1);
        EXPECT_EQ(fault.code, INSTRUMENT_ERR_CONNECT);
        EXPECT_EQ(std::string(fault.detail), path + ": not a character device (a USBTMC instrument is one, e.g. /dev/usbtmc0)");
        EXPECT_FALSE(link.open);
    }
    ASSERT_EQ(OpenAddress("usbtmc:" + folder + "/none", &link, &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_CONNECT);
    EXPECT_EQ(std::string(fault.detail), folder + "/none: no such device");
}

TEST_F(UsbtmcTest, ADeviceThatEndsIsClosed) {
    // /dev/null is a character device, so it opens, but a read from it ends at once: the query
    // must report a closed link and not a timeout.
    ASSERT_EQ(OpenAddress("usbtmc:/dev/null", &link, &fault), 0) << fault.detail;
    char reply[64];
    ASSERT_EQ(QueryInstrument(&link, "*IDN?", 300, reply, (int32_t)sizeof reply, &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_CLOSED);
}

TEST_F(UsbtmcTest, SpeaksSCPIOverACharacterDevice) {
    PseudoTerminal device;
    ASSERT_FALSE(device.path.empty());
    device.HoldRaw();
    ASSERT_EQ(OpenAddress("usbtmc:" + device.path, &link, &fault), 0) << fault.detail;
    std::thread meter([&device] {
        if (device.Line() == "*IDN?\n")
            device.Reply("Testlab,BM-17,SN0042,1.0\n");
        if (device.Line() == "SYST:ERR?\n")
            device.Reply("+0,\"No error\"\n");
    });
    InstrumentIdentity identity;
    EXPECT_EQ(IdentifyInstrument(&link, &identity, &fault), 0) << fault.detail;
    meter.join();
    EXPECT_STREQ(identity.serial, "SN0042");
}

TEST_F(UsbtmcTest, NoReplyIsATimeoutAndAHugeOneTooLong) {
    PseudoTerminal device;
    ASSERT_FALSE(device.path.empty());
    device.HoldRaw();
    ASSERT_EQ(OpenAddress("usbtmc:" + device.path, &link, &fault), 0) << fault.detail;
    char reply[INSTRUMENT_REPLY_LIMIT];
    ASSERT_EQ(QueryInstrument(&link, "READ?", 200, reply, (int32_t)sizeof reply, &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_TIMEOUT);
    EXPECT_STREQ(fault.detail, "0.2 s for READ?");
    // Takes the unanswered question off the device, so that the thread's Line() below gets the
    // second READ? and not this one.
    EXPECT_EQ(device.Line(), "READ?\n");

    std::thread meter([&device] {
        device.Line();
        // Ten characters more than the buffer holds, and no line end.
        device.Reply(std::string(INSTRUMENT_REPLY_LIMIT + 10, '1'));
    });
    ASSERT_EQ(QueryInstrument(&link, "READ?", 2000, reply, (int32_t)sizeof reply, &fault), -1);
    meter.join();
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_TOO_LONG);
}

#else

TEST(Usbtmc, IsUnsupportedHere) {
    InstrumentLink link{};
    InstrumentFault fault{};
    ASSERT_EQ(OpenAddress("usbtmc:/dev/usbtmc0", &link, &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_UNSUPPORTED);
    EXPECT_FALSE(link.open);
}

#endif

}  // namespace
