/*
 * Checks how instrument address text is parsed and compared, without opening a connection. Two
 * tables drive most of it: the accepted spellings run through ParseInstrumentAddress and have
 * their parts compared, and the refused ones must give the address error code, a telling piece of
 * the reason and a cleared address. A further test walks the length limit from both sides. The
 * last one parses two texts and asks SameInstrumentAddress whether they name one instrument, so it
 * relies on the parser having filled in defaults such as the port.
 */
#include <string>

#include <gtest/gtest.h>

#include "instruments/instrument.h"
#include "instruments/instrument_interface.h"

namespace {

// One accepted spelling and the parts it must parse into. The last two fields serve every
// transport, so a tcp row holds a host and a port, while a usbtmc or serial row holds a path and a
// baud, which is 0 for usbtmc.
struct GoodAddress {
    const char *text;
    const char *scheme;
    const char *host;  // or the path
    int32_t port;      // or the baud
};

// The rows pin the defaults and the edges: port 5025 when a tcp address gives none, ports 1 and
// 65535, brackets dropped from an IPv6 host while its zone stays (fe80::1%eth0), and COM256 as the
// highest COM port.
const GoodAddress GOOD[] = {
    {"tcp:10.0.0.7", "tcp", "10.0.0.7", 5025},
    {"tcp:10.0.0.7:5025", "tcp", "10.0.0.7", 5025},
    {"tcp:meter-3.lab.example:1", "tcp", "meter-3.lab.example", 1},
    {"tcp:bench_meter:65535", "tcp", "bench_meter", 65535},
    {"tcp:[::1]", "tcp", "::1", 5025},
    {"tcp:[::1]:5025", "tcp", "::1", 5025},
    {"tcp:[fe80::1%eth0]:6000", "tcp", "fe80::1%eth0", 6000},
    {"tcp:[::ffff:192.0.2.1]:80", "tcp", "::ffff:192.0.2.1", 80},
    {"usbtmc:/dev/usbtmc0", "usbtmc", "/dev/usbtmc0", 0},
    {"usbtmc:/dev/bus/meter", "usbtmc", "/dev/bus/meter", 0},
    // 9600 baud unless given, from the rates bench meters offer.
    {"serial:/dev/ttyUSB0", "serial", "/dev/ttyUSB0", 9600},
    {"serial:/dev/ttyS1,1200", "serial", "/dev/ttyS1", 1200},
    {"serial:/dev/serial/by-id/usb-meter-if00,115200", "serial", "/dev/serial/by-id/usb-meter-if00", 115200},
    {"serial:COM3", "serial", "COM3", 9600},
    {"serial:COM256,19200", "serial", "COM256", 19200},
};

TEST(InstrumentAddress, ReadsHostPortAndPath) {
    for (const GoodAddress &good : GOOD) {
        SCOPED_TRACE(good.text);
        InstrumentAddress address;
        InstrumentFault fault;
        ASSERT_EQ(ParseInstrumentAddress(good.text, &address, &fault), 0) << fault.detail;
        // An assertion that ends the test, because the next line reads through this pointer.
        ASSERT_NE(address.interface, nullptr);
        EXPECT_STREQ(address.interface->scheme, good.scheme);
        // The text is kept exactly as typed: a default port or baud goes into its own field and is
        // not written back into it.
        EXPECT_STREQ(address.text, good.text);
        // Both sides must be compared as strings; == on the two char pointers would compare where
        // they are stored.
        if (std::string(good.scheme) == "tcp") {
            EXPECT_STREQ(address.host, good.host);
            EXPECT_EQ(address.port, good.port);
        } else {
            EXPECT_STREQ(address.path, good.host);
            EXPECT_EQ(address.baud, good.port);
        }
    }
}

// One refused spelling. The reason is matched as a piece of the message, so the words around it
// can change without touching the table.
struct BadAddress {
    const char *text;
    const char *reason;  // a piece of the reason given
};

// Neighbouring rows differ from a good address by one mistake, so a row that fails points at one
// rule. Schemes are case-sensitive (TCP: is refused), numbers are plain digits without sign or
// leading zero, and an IPv6 address needs brackets, since in fe80::1:5025 the last group could be
// read as a port.
const BadAddress BAD[] = {
    {"", "no address given"},
    {"10.0.0.7:5025", "an address is tcp:HOST[:PORT], usbtmc:PATH or serial:PORT[,BAUD]"},
    {"TCP:10.0.0.7", "an address is tcp:HOST[:PORT], usbtmc:PATH or serial:PORT[,BAUD]"},
    {"udp:10.0.0.7:5025", "an address is tcp:HOST[:PORT], usbtmc:PATH or serial:PORT[,BAUD]"},
    {"tcpx:10.0.0.7", "an address is"},
    {"serial", "an address is"},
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
    {"serial:", "takes the port"},
    {"serial:,9600", "takes the port"},
    {"serial:ttyUSB0", "an absolute path (serial:/dev/ttyUSB0) or COM1 to COM256"},
    {"serial:com3", "COM1 to COM256"},
    {"serial:COM", "COM1 to COM256"},
    {"serial:COM0", "COM1 to COM256"},
    {"serial:COM03", "COM1 to COM256"},
    {"serial:COM257", "COM1 to COM256"},
    {"serial:COM3x", "COM1 to COM256"},
    {"serial:/dev/ttyUSB0,", "baud is 1200, 2400"},
    {"serial:/dev/ttyUSB0,9601", "baud is 1200, 2400"},
    {"serial:/dev/ttyUSB0,09600", "baud is 1200, 2400"},
    {"serial:/dev/ttyUSB0,+9600", "baud is 1200, 2400"},
    {"serial:/dev/ttyUSB0,9600,8N1", "baud is 1200, 2400"},
    {"serial:/dev/ttyUSB0,9600x", "baud is 1200, 2400"},
    {"serial:/dev/ttyUSB0,1000000", "baud is 1200, 2400"},
};

TEST(InstrumentAddress, RefusesWithItsReason) {
    for (const BadAddress &bad : BAD) {
        SCOPED_TRACE(bad.text);
        InstrumentAddress address;
        InstrumentFault fault;
        // The assertion comes first, as the code and detail below mean something only after a
        // refusal.
        ASSERT_EQ(ParseInstrumentAddress(bad.text, &address, &fault), -1);
        EXPECT_EQ(fault.code, INSTRUMENT_ERR_ADDRESS);
        EXPECT_NE(std::string(fault.detail).find(bad.reason), std::string::npos) << fault.detail;
        EXPECT_EQ(address.interface, nullptr) << "nothing half-read is left";
        // Together with the null interface this is the rule for a refusal: the caller gets an
        // empty address, not the parts read before the mistake.
        EXPECT_EQ(address.text[0], '\0');
    }
}

TEST(InstrumentAddress, IsAtMost255Characters) {
    InstrumentAddress address;
    InstrumentFault fault;
    // The buffer size less its terminating NUL is 255; less the 4 of "tcp:" it leaves a name of
    // 251 characters.
    std::string name(INSTRUMENT_ADDRESS_SIZE - 1 - 4, 'a');  // 255 characters with tcp:
    EXPECT_EQ(ParseInstrumentAddress(("tcp:" + name).c_str(), &address, &fault), 0) << fault.detail;
    // The host must come back whole, so its field has to hold as long a name as the address text
    // allows.
    EXPECT_EQ(std::string(address.host), name);
    // One more letter makes 256 characters, and the reason must be the length, not something about
    // the host name.
    EXPECT_EQ(ParseInstrumentAddress(("tcp:" + name + "a").c_str(), &address, &fault), -1);
    EXPECT_NE(std::string(fault.detail).find("at most 255"), std::string::npos) << fault.detail;

    // The same edge for a path: "usbtmc:/" takes 8 characters, so 247 letters bring it to 255.
    std::string path = "usbtmc:/" + std::string(INSTRUMENT_ADDRESS_SIZE - 1 - 8, 'd');  // 255 characters
    EXPECT_EQ(ParseInstrumentAddress(path.c_str(), &address, &fault), 0) << fault.detail;
    EXPECT_EQ(ParseInstrumentAddress((path + "d").c_str(), &address, &fault), -1);
    EXPECT_NE(std::string(fault.detail).find("at most 255"), std::string::npos) << fault.detail;
    // A null text is refused like any other bad address, not read.
    EXPECT_EQ(ParseInstrumentAddress(nullptr, &address, &fault), -1);
}

}  // namespace

// Whether the meter's connection also serves the thermometer: the port
// given or taken by default counts, the spelling of the transport does not
// make two paths one.
TEST(InstrumentAddress, OneInstrumentIsKnownByItsHostAndPortOrItsPath) {
    // Two address texts and whether they must count as one instrument.
    struct Pair {
        const char *a;
        const char *b;
        bool same;
    };
    // The rows vary one part at a time. A different port, host or path makes two instruments, a
    // different baud does not, and one path under two schemes stays two.
    const Pair PAIRS[] = {
        {"tcp:10.0.0.7", "tcp:10.0.0.7:5025", true},
        {"tcp:[::1]", "tcp:[::1]:5025", true},
        {"tcp:10.0.0.7:5025", "tcp:10.0.0.7:5026", false},
        {"tcp:10.0.0.7", "tcp:10.0.0.8", false},
        {"usbtmc:/dev/usbtmc0", "usbtmc:/dev/usbtmc0", true},
        {"usbtmc:/dev/usbtmc0", "usbtmc:/dev/usbtmc1", false},
        {"tcp:dev", "usbtmc:/dev", false},
        // One port at two rates is still one port: it opens once.
        {"serial:/dev/ttyUSB0", "serial:/dev/ttyUSB0,9600", true},
        {"serial:/dev/ttyUSB0,9600", "serial:/dev/ttyUSB0,19200", true},
        {"serial:/dev/ttyUSB0", "serial:/dev/ttyUSB1", false},
        {"serial:/dev/usbtmc0", "usbtmc:/dev/usbtmc0", false},
    };
    for (const Pair &pair : PAIRS) {
        InstrumentAddress a, b;
        InstrumentFault fault;
        // Both texts must parse before they are compared; a typing mistake in the table ends the
        // test here and names the text.
        ASSERT_EQ(ParseInstrumentAddress(pair.a, &a, &fault), 0) << pair.a;
        ASSERT_EQ(ParseInstrumentAddress(pair.b, &b, &fault), 0) << pair.b;
        EXPECT_EQ(SameInstrumentAddress(&a, &b), pair.same) << pair.a << " and " << pair.b;
        // Asked again with the two swapped, because the answer must not depend on which address
        // comes first.
        EXPECT_EQ(SameInstrumentAddress(&b, &a), pair.same) << pair.b << " and " << pair.a;
    }
}
