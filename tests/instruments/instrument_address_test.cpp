/*
 * Checks ParseInstrumentAddress with two tables and a length test. Rows of GOOD must return 0 and
 * fill in the address; rows of BAD must return -1 with the address error code and a detail that
 * holds the expected words. The last test steps over the length limit by one character for each
 * transport. A new case of either kind needs only a new row.
 */
#include <string>

#include <gtest/gtest.h>

#include "instruments/instrument.h"

namespace {

// For a USBTMC row, host holds the expected path and the port of 0 is not compared.
struct GoodAddress {
    const char *text;
    int32_t transport;
    const char *host;  // or the path
    int32_t port;
};

// The rows fix these rules: a missing port becomes 5025, the brackets around an IPv6 address are
// not part of the host, a zone such as %eth0 stays in it, and 1 and 65535 are both valid ports.
const GoodAddress GOOD[] = {
    {"tcp:10.0.0.7", INSTRUMENT_TCP, "10.0.0.7", 5025},
    {"tcp:10.0.0.7:5025", INSTRUMENT_TCP, "10.0.0.7", 5025},
    {"tcp:meter-3.lab.example:1", INSTRUMENT_TCP, "meter-3.lab.example", 1},
    {"tcp:bench_meter:65535", INSTRUMENT_TCP, "bench_meter", 65535},
    {"tcp:[::1]", INSTRUMENT_TCP, "::1", 5025},
    {"tcp:[::1]:5025", INSTRUMENT_TCP, "::1", 5025},
    {"tcp:[fe80::1%eth0]:6000", INSTRUMENT_TCP, "fe80::1%eth0", 6000},
    {"tcp:[::ffff:192.0.2.1]:80", INSTRUMENT_TCP, "::ffff:192.0.2.1", 80},
    {"usbtmc:/dev/usbtmc0", INSTRUMENT_USBTMC, "/dev/usbtmc0", 0},
    {"usbtmc:/dev/bus/meter", INSTRUMENT_USBTMC, "/dev/bus/meter", 0},
};

TEST(InstrumentAddress, ReadsHostPortAndPath) {
    for (const GoodAddress &good : GOOD) {
        // All rows share the same checks, so the trace is what tells which row failed.
        SCOPED_TRACE(good.text);
        InstrumentAddress address;
        InstrumentFault fault;
        ASSERT_EQ(ParseInstrumentAddress(good.text, &address, &fault), 0) << fault.detail;
        EXPECT_EQ(address.transport, good.transport);
        // The text is kept whole, as given: "tcp:[::1]" keeps its prefix and brackets here, while
        // host is just "::1".
        EXPECT_STREQ(address.text, good.text);
        if (good.transport == INSTRUMENT_TCP) {
            EXPECT_STREQ(address.host, good.host);
            EXPECT_EQ(address.port, good.port);
        } else {
            EXPECT_STREQ(address.path, good.host);
        }
    }
}

struct BadAddress {
    const char *text;
    const char *reason;  // a piece of the reason given
};

// Prefixes are matched by case, so "TCP:" is refused. An IPv6 address needs brackets because
// "fe80::1:5025" could end in a port or in one more group. Port texts are held to plain digits
// before their range counts: "+80" and "0x50" are told apart from 65536, which is all digits but
// one too large.
const BadAddress BAD[] = {
    {"", "no address given"},
    {"10.0.0.7:5025", "tcp:HOST[:PORT] or usbtmc:PATH"},
    {"TCP:10.0.0.7", "tcp:HOST[:PORT] or usbtmc:PATH"},
    {"udp:10.0.0.7:5025", "tcp:HOST[:PORT] or usbtmc:PATH"},
    {"tcp:", "a host name or address"},
    {"tcp::5025", "a host name or address"},
    {"tcp:10.0.0.7:", "a port follows the colon"},
    {"tcp:10.0.0.7:0", "1 to 65535"},
    {"tcp:10.0.0.7:65536", "1 to 65535"},
    {"tcp:10.0.0.7:123456", "1 to 65535"},
    {"tcp:10.0.0.7:+80", "decimal digits only"},
    {"tcp:10.0.0.7:-1", "decimal digits only"},
    {"tcp:10.0.0.7:0x50", "decimal digits only"},
    {"tcp:10.0.0.7:5025x", "decimal digits only"},
    {"tcp:localhost:0050", "without leading zeros"},
    {"tcp:::1", "in brackets"},
    {"tcp:fe80::1:5025", "in brackets"},
    {"tcp:[::1", "closed with ']'"},
    {"tcp:[]:5025", "the brackets hold an IPv6 address"},
    {"tcp:[10.0.0.7]:5025", "the brackets hold an IPv6 address"},
    {"tcp:[::g]:5025", "the brackets hold an IPv6 address"},
    {"tcp:[::1]5025", "only :PORT may follow"},
    {"tcp:[::1]:", "a port follows the colon"},
    {"tcp:[fe80::1%]:5025", "zone"},
    {"tcp:-meter:5025", "starts with a letter or a digit"},
    {"tcp:.meter", "starts with a letter or a digit"},
    {"tcp:meter;reboot", "only letters, digits"},
    {"tcp:meter/1", "only letters, digits"},
    {"tcp:$(reboot)", "only letters, digits"},
    {"tcp:meter 1", "no spaces, control characters"},
    {"tcp:meter\n1", "no spaces, control characters"},
    {"tcp:m\xc3\xa9ter", "non-ASCII"},
    {"usbtmc:", "absolute path"},
    {"usbtmc:usbtmc0", "absolute path"},
    {"usbtmc:dev/usbtmc0", "absolute path"},
    {"usbtmc:/dev/usb tmc0", "no spaces"},
};

TEST(InstrumentAddress, RefusesWithItsReason) {
    for (const BadAddress &bad : BAD) {
        SCOPED_TRACE(bad.text);
        InstrumentAddress address;
        InstrumentFault fault;
        ASSERT_EQ(ParseInstrumentAddress(bad.text, &address, &fault), -1);
        EXPECT_EQ(fault.code, INSTRUMENT_ERR_ADDRESS);
        // Only a piece of the reason is looked for, so the wording around it can change without
        // breaking the test.
        EXPECT_NE(std::string(fault.detail).find(bad.reason), std::string::npos) << fault.detail;
        EXPECT_EQ(address.transport, 0) << "nothing half-read is left";
    }
}

TEST(InstrumentAddress, IsAtMost255Characters) {
    InstrumentAddress address;
    InstrumentFault fault;
    // The prefix takes 4 characters, so the name has 251 and the whole text 255. One more "a"
    // makes 256, which must be refused.
    std::string name(INSTRUMENT_ADDRESS_SIZE - 1 - 4, 'a');  // 255 characters with tcp:
    EXPECT_EQ(ParseInstrumentAddress(("tcp:" + name).c_str(), &address, &fault), 0) << fault.detail;
    EXPECT_EQ(std::string(address.host), name);
    EXPECT_EQ(ParseInstrumentAddress(("tcp:" + name + "a").c_str(), &address, &fault), -1);
    EXPECT_NE(std::string(fault.detail).find("at most 255"), std::string::npos) << fault.detail;

    // Here the prefix and the slash take 8 characters, which leaves 247 for the rest of the path.
    std::string path = "usbtmc:/" + std::string(INSTRUMENT_ADDRESS_SIZE - 1 - 8, 'd');  // 255 characters
    EXPECT_EQ(ParseInstrumentAddress(path.c_str(), &address, &fault), 0) << fault.detail;
    EXPECT_EQ(ParseInstrumentAddress((path + "d").c_str(), &address, &fault), -1);
    EXPECT_NE(std::string(fault.detail).find("at most 255"), std::string::npos) << fault.detail;
    // A null text is refused with -1 like any other bad address.
    EXPECT_EQ(ParseInstrumentAddress(nullptr, &address, &fault), -1);
}

}  // namespace
