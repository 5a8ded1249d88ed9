/*
 * Opens usbtmc: addresses through OpenAddress and checks which paths are taken, how a command and
 * its reply pass, and which fault each failure gives. On Linux the fixture makes a scratch folder
 * of paths to refuse, and PtyDevice plays the meter: the test, or a thread of it, reads commands
 * and writes replies on the master side while the link holds the other. On other platforms a
 * single test checks that opening is refused as unsupported.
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

// Gives -2 when the address does not parse and otherwise the result of opening, so a test that
// expects -1 cannot pass on an address that was refused before any device was tried.
int OpenAddress(const std::string &text, InstrumentLink *link, InstrumentFault *fault) {
    InstrumentAddress address;
    if (ParseInstrumentAddress(text.c_str(), &address, fault) != 0)
        return -2;
    InstrumentTimeouts timeouts = ShortTimeouts();
    return OpenInstrumentWithin(&address, &timeouts, link, fault);
}

#ifdef __linux__

class UsbtmcTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/instrument-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        CloseInstrument(&link);
        // rmdir removes only an empty folder, so the entries go first. Each test makes only some
        // of them, or none, and a failed unlink is ignored.
        unlink((folder + "/file").c_str());
        unlink((folder + "/fifo").c_str());
        unlink((folder + "/link").c_str());
        rmdir(folder.c_str());
    }

    std::string folder;
    InstrumentLink link{};
    InstrumentFault fault{};
};

TEST_F(UsbtmcTest, RefusesWhatIsNotACharacterDevice) {
    std::string file = folder + "/file";
    close(open(file.c_str(), O_CREAT | O_WRONLY, 0600));
    std::string fifo = folder + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string toFile = folder + "/link";
    ASSERT_EQ(symlink(file.c_str(), toFile.c_str()), 0);
    for (const std::string &path : {file, fifo, folder, toFile}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(OpenAddress("usbtmc:" + path, &link, &fault), -1);
        EXPECT_EQ(fault.code, INSTRUMENT_ERR_CONNECT);
        // The detail names the path as it was given: for the symbolic link, the link's own path
        // and not its target.
        EXPECT_EQ(std::string(fault.detail), path + ": not a character device (a USBTMC instrument is one, e.g. /dev/usbtmc0)");
        EXPECT_FALSE(link.open);
    }
    ASSERT_EQ(OpenAddress("usbtmc:" + folder + "/none", &link, &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_CONNECT);
    EXPECT_EQ(std::string(fault.detail), folder + "/none: no such device");
}

TEST_F(UsbtmcTest, ADeviceThatEndsIsClosed) {
    // /dev/null is a character device, so it opens and takes the command, but a read from it
    // reports the end at once. That must be told as closed, not waited out as a timeout.
    ASSERT_EQ(OpenAddress("usbtmc:/dev/null", &link, &fault), 0) << fault.detail;
    char reply[64];
    ASSERT_EQ(QueryInstrument(&link, "*IDN?", 300, reply, (int32_t)sizeof reply, &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_CLOSED);
}

// A pseudo-terminal in raw mode as the instrument's device.
class PtyDevice {
  public:
    PtyDevice() {
        // A constructor cannot use ASSERT, which returns a value-less result, so a failure here
        // leaves path empty and each test checks that first. grantpt and unlockpt must both
        // succeed before the other side can be opened.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        path = ptsname(master);
        // Held open so that the terminal keeps its raw mode between opens.
        slave = open(path.c_str(), O_RDWR | O_NOCTTY);
        termios raw;
        tcgetattr(slave, &raw);
        // In its default mode the terminal would echo each reply back to the master, where Command
        // would read it as a command, and would turn the client's '\n' into "\r\n".
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
    }
    ~PtyDevice() {
        if (slave >= 0)
            close(slave);
        if (master >= 0)
            close(master);
    }
    // Reads one command line from the client.
    std::string Command() {
        // Waits until a whole line has come and returns it without its '\n'. Because slave stays
        // open, a silent client does not end the read, so call this only where a command is due.
        std::string line;
        char c = 0;
        while (read(master, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    void Reply(const std::string &text) { ASSERT_EQ(write(master, text.data(), text.size()), (ssize_t)text.size()); }

    int master = -1;
    int slave = -1;
    std::string path;
};

TEST_F(UsbtmcTest, SpeaksSCPIOverACharacterDevice) {
    PtyDevice device;
    ASSERT_FALSE(device.path.empty());
    ASSERT_EQ(OpenAddress("usbtmc:" + device.path, &link, &fault), 0) << fault.detail;
    EXPECT_FALSE(link.driverTimed) << "a terminal takes no usbtmc timeout: it is polled";
    // The replies need a thread of their own, since IdentifyInstrument does not return until it
    // has them.
    std::thread meter([&device] {
        if (device.Command() == "*IDN?")
            device.Reply("Testlab,BM-17,SN0042,1.0\n");
        if (device.Command() == "SYST:ERR?")
            device.Reply("+0,\"No error\"\n");
    });
    InstrumentIdentity identity;
    // EXPECT and not ASSERT: returning before join() would destroy a joinable std::thread, which
    // ends the whole program.
    EXPECT_EQ(IdentifyInstrument(&link, &identity, &fault), 0) << fault.detail;
    meter.join();
    EXPECT_STREQ(identity.serial, "SN0042");
}

TEST_F(UsbtmcTest, NoReplyIsATimeoutAndAHugeOneTooLong) {
    PtyDevice device;
    ASSERT_FALSE(device.path.empty());
    ASSERT_EQ(OpenAddress("usbtmc:" + device.path, &link, &fault), 0) << fault.detail;
    char reply[INSTRUMENT_REPLY_LIMIT];
    ASSERT_EQ(QueryInstrument(&link, "READ?", 200, reply, (int32_t)sizeof reply, &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_TIMEOUT);
    EXPECT_STREQ(fault.detail, "0.2 s for READ?");
    // The unanswered command is still waiting in the terminal. It is taken off here, or the thread
    // below would read it in place of the second READ?.
    EXPECT_EQ(device.Command(), "READ?");

    std::thread meter([&device] {
        device.Command();
        // Ten bytes past the limit and no line end, so the fault has to come from the size alone.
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
    // The result is -1 and not -2: the address still parses here, and only opening it is refused.
    ASSERT_EQ(OpenAddress("usbtmc:/dev/usbtmc0", &link, &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_UNSUPPORTED);
    EXPECT_FALSE(link.open);
}

#endif

}  // namespace
