#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "instruments/instrument.h"
#include "tests/instruments/link_helpers.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

// serial: over a pseudo-terminal pair: the client opens the terminal's
// side as it would /dev/ttyUSB0 and sets its line; the test is the meter on
// the other side. What a serial port is, what goes over it (CR LF, SYST:REM
// first), waits that allow for the line's rate, and a line hung up.

namespace {

#ifndef _WIN32

class SerialTest : public DevicePathTest {};

TEST_F(SerialTest, SpeaksScpiInCrLfLinesAfterSystRem) {
    PseudoTerminal meter;
    ASSERT_FALSE(meter.path.empty());
    ASSERT_EQ(OpenAddress("serial:" + meter.path + ",115200", &link, &fault), 0) << fault.detail;
    std::string sent;
    std::thread answering([&meter, &sent] {
        // The remote command, then *IDN? and the queue: a meter that
        // answers with CR LF, as serial ports do.
        sent += meter.Line();
        std::string line = meter.Line();
        sent += line;
        if (line == "*IDN?\r\n")
            meter.Reply("Testlab,BM-17,SN0042,1.0\r\n");
        line = meter.Line();
        sent += line;
        if (line == "SYST:ERR?\r\n")
            meter.Reply("+0,\"No error\"\r\n");
    });
    InstrumentIdentity identity;
    EXPECT_EQ(IdentifyInstrument(&link, &identity, &fault), 0) << fault.detail;
    answering.join();
    EXPECT_EQ(sent, "SYST:REM\r\n*IDN?\r\nSYST:ERR?\r\n");
    EXPECT_STREQ(identity.serial, "SN0042");
    EXPECT_STREQ(identity.firmware, "1.0");
}

TEST_F(SerialTest, RefusesWhatIsNotASerialPort) {
    std::string file = folder + "/file";
    close(open(file.c_str(), O_CREAT | O_WRONLY, 0600));
    std::string fifo = folder + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string port;
        int32_t code;
        std::string detail;
    };
    const Case cases[] = {
        {file, INSTRUMENT_ERR_CONNECT, file + ": not a character device (a serial port is one, e.g. /dev/ttyUSB0)"},
        {fifo, INSTRUMENT_ERR_CONNECT, fifo + ": not a character device (a serial port is one, e.g. /dev/ttyUSB0)"},
        {folder, INSTRUMENT_ERR_CONNECT, folder + ": not a character device (a serial port is one, e.g. /dev/ttyUSB0)"},
        {folder + "/none", INSTRUMENT_ERR_CONNECT, folder + "/none: no such port"},
        // A character device with no line: nothing is sent to it.
        {"/dev/null", INSTRUMENT_ERR_CONNECT, "/dev/null: not a serial port (it has no line settings)"},
        {"COM3", INSTRUMENT_ERR_UNSUPPORTED,
         "COMn is a Windows port; here use its device, serial:/dev/ttyUSB0 or serial:/dev/ttyS0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.port);
        ASSERT_EQ(OpenAddress("serial:" + c.port, &link, &fault), -1);
        EXPECT_EQ(fault.code, c.code);
        EXPECT_EQ(std::string(fault.detail), c.detail);
        EXPECT_FALSE(link.open);
    }
}

TEST_F(SerialTest, AWaitAllowsForTheLongestReplyAtTheLinesRate) {
    // 115200 baud is 11520 bytes a second: the 4096 bytes of the longest
    // reply take 4096000 / 11520 = 355.6 ms, so a 200 ms query waits 556 ms.
    PseudoTerminal meter;
    ASSERT_FALSE(meter.path.empty());
    ASSERT_EQ(OpenAddress("serial:" + meter.path + ",115200", &link, &fault), 0) << fault.detail;
    EXPECT_EQ(meter.Line(), "SYST:REM\r\n");
    char reply[INSTRUMENT_REPLY_LIMIT];
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(QueryInstrument(&link, "READ?", 200, reply, (int32_t)sizeof reply, &fault), -1);
    long long waited = MillisecondsSince(start);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_TIMEOUT);
    EXPECT_STREQ(fault.detail, "0.556 s for READ?");
    EXPECT_GE(waited, 550);
    EXPECT_LT(waited, 3000);
    EXPECT_EQ(meter.Line(), "READ?\r\n");
}

TEST_F(SerialTest, ALineHungUpIsAConnectionDropped) {
    PseudoTerminal meter;
    ASSERT_FALSE(meter.path.empty());
    ASSERT_EQ(OpenAddress("serial:" + meter.path, &link, &fault), 0) << fault.detail;
    std::thread pulled([&meter] {
        meter.Line();
        if (meter.Line() == "*IDN?\r\n")
            meter.HangUp();  // the adapter pulled
    });
    char reply[INSTRUMENT_REPLY_LIMIT];
    EXPECT_EQ(QueryInstrument(&link, "*IDN?", 2000, reply, (int32_t)sizeof reply, &fault), -1);
    pulled.join();
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_CLOSED);
    EXPECT_STREQ(fault.detail, "while waiting for the reply to *IDN?");
}

TEST_F(SerialTest, WhatTheMeterSentBeforeItWasOpenedIsNoReply) {
    // A meter that printed its power-up line before anyone listened: the
    // line is flushed as it is opened; bytes after that, unasked, are not.
    PseudoTerminal meter;
    ASSERT_FALSE(meter.path.empty());
    meter.HoldRaw();
    meter.Reply("POWER ON\r\n");
    ASSERT_EQ(OpenAddress("serial:" + meter.path, &link, &fault), 0) << fault.detail;
    EXPECT_EQ(meter.Line(), "SYST:REM\r\n");
    std::thread answering([&meter] {
        if (meter.Line() == "*CLS\r\n")
            meter.Reply("+0\r\n");
    });
    ASSERT_EQ(SendInstrumentCommand(&link, "*CLS", &fault), 0) << fault.detail;
    answering.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(SendInstrumentCommand(&link, "*CLS", &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_GARBLED);
    EXPECT_STREQ(fault.detail, "\"+0\\r\\n\" came unasked before *CLS");
}

#else

// A device path is POSIX's; a COM port that is not there is refused as one
// that cannot be opened (Wine's COM ports themselves are not tested).
TEST(Serial, TakesOnlyComPortsHere) {
    InstrumentLink link{};
    InstrumentFault fault{};
    ASSERT_EQ(OpenAddress("serial:/dev/ttyUSB0", &link, &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_UNSUPPORTED);
    EXPECT_STREQ(fault.detail, "a device path is for Linux; here use serial:COMn");
    ASSERT_EQ(OpenAddress("serial:COM250", &link, &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_CONNECT);
    EXPECT_FALSE(link.open);
}

#endif

}  // namespace
