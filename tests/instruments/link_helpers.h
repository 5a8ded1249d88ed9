#ifndef TESTS_INSTRUMENTS_LINK_HELPERS_H
#define TESTS_INSTRUMENTS_LINK_HELPERS_H

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instruments/instrument.h"
#include "tests/instruments/fake_scpi_server.h"

// Short timeouts keep the fault tests fast: a plain reply 300 ms, each
// reading 100 ms more.
inline InstrumentTimeouts ShortTimeouts() {
    InstrumentTimeouts timeouts;
    timeouts.connectMs = 2000;
    timeouts.replyMs = 300;
    timeouts.readingMs = 100;
    return timeouts;
}

// Parses and opens address with timeouts; fails the test if either fails.
inline void OpenAt(const std::string &address, InstrumentLink *link,
                   const InstrumentTimeouts &timeouts = ShortTimeouts()) {
    InstrumentAddress parsed;
    InstrumentFault fault;
    ASSERT_EQ(ParseInstrumentAddress(address.c_str(), &parsed, &fault), 0) << fault.detail;
    ASSERT_EQ(OpenInstrumentWithin(&parsed, &timeouts, link, &fault), 0) << fault.detail;
}

inline long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// A link to a scripted instrument of the test's own.
class FakeInstrumentTest : public ::testing::Test {
  protected:
    void TearDown() override { CloseInstrument(&link); }

    // A new server of script, and the link opened to it; the server lives
    // until the next Start or the test's end.
    void Start(std::vector<FakeStep> script, const InstrumentTimeouts &timeouts = ShortTimeouts()) {
        CloseInstrument(&link);
        server.reset(new FakeScpiServer(std::move(script)));
        ASSERT_TRUE(server->listening());
        OpenAt(server->address(), &link, timeouts);
    }

    // What the client sent, once it has gone.
    std::vector<std::string> Sent() {
        CloseInstrument(&link);
        server->WaitForEnd();
        return server->received();
    }

    std::unique_ptr<FakeScpiServer> server;
    InstrumentLink link{};
    InstrumentFault fault{};
};

// Parses address and opens it with the short timeouts: -2 when it does not
// parse, else what the open gives.
inline int OpenAddress(const std::string &text, InstrumentLink *link, InstrumentFault *fault) {
    InstrumentAddress address;
    if (ParseInstrumentAddress(text.c_str(), &address, fault) != 0)
        return -2;
    InstrumentTimeouts timeouts = ShortTimeouts();
    return OpenInstrumentWithin(&address, &timeouts, link, fault);
}

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

// A pseudo-terminal pair as an instrument's device: the client opens its
// terminal's side (path), the test answers on the other (master).
class PseudoTerminal {
  public:
    PseudoTerminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        path = ptsname(master);
    }
    ~PseudoTerminal() {
        if (held >= 0)
            close(held);
        HangUp();
    }
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    // The terminal's side held open in raw mode, so that it keeps no echo
    // between the client's opens.
    void HoldRaw() {
        held = open(path.c_str(), O_RDWR | O_NOCTTY);
        termios raw;
        tcgetattr(held, &raw);
        cfmakeraw(&raw);
        tcsetattr(held, TCSANOW, &raw);
    }
    // One line as the client sent it, its line end included; "" when none
    // comes within a few seconds.
    std::string Line() {
        std::string line;
        while (line.empty() || line.back() != '\n') {
            pollfd entry = {master, POLLIN, 0};
            char c = 0;
            if (poll(&entry, 1, 3000) != 1 || read(master, &c, 1) != 1)
                return "";
            line += c;
        }
        return line;
    }
    void Reply(const std::string &text) { ASSERT_EQ(write(master, text.data(), text.size()), (ssize_t)text.size()); }
    // The other side gone, as a cable pulled.
    void HangUp() {
        if (master >= 0)
            close(master);
        master = -1;
    }

    int master = -1;
    int held = -1;
    std::string path;
};

// A folder of the test's own, for paths that are no instrument (a file, a
// FIFO, a link), and the link under test, closed at the end.
class DevicePathTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/instrument-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        CloseInstrument(&link);
        for (const char *name : {"/file", "/fifo", "/link"})
            unlink((folder + name).c_str());
        rmdir(folder.c_str());
    }

    std::string folder;
    InstrumentLink link{};
    InstrumentFault fault{};
};
#endif

#endif
