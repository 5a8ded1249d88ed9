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

#endif
