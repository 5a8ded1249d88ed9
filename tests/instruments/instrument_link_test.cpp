/*
 * Drives the instrument line layer over real loopback sockets and checks both its results and the
 * fault it reports. Most tests start a scripted fake instrument, open a link to it and send or
 * query; the script decides whether the reply is good, late, cut short, endless or missing. The
 * connection tests open their own links, some against a closed port or a listener that never
 * accepts. Many also time the call, because returning the right fault too late, or too early,
 * counts as a failure. Anything process-wide that a test sets, the interrupt hook or the SIGPIPE
 * handling, is put back before it ends.
 */
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "instruments/instrument.h"
#include "instruments/instrument_interface.h"
#include "tests/instruments/fake_scpi_server.h"
#include "tests/instruments/link_helpers.h"

#ifndef _WIN32
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

// The line layer against a fake instrument: each reply bounded, timed and
// checked, each way a connection goes wrong told apart.

namespace {

bool Has(const char *text, const std::string &piece) { return std::string(text).find(piece) != std::string::npos; }

// Adds a query with a short default timeout to the shared fixture, which supplies the server, link
// and fault used in the tests below.
class InstrumentLinkTest : public FakeInstrumentTest {
  protected:
    // Returns what QueryInstrument returned and leaves the text in reply and any failure in fault.
    // The default of 300 ms keeps a test short when a reply fails to come.
    int Query(const char *command, int32_t timeoutMs = 300) {
        return QueryInstrument(&link, command, timeoutMs, reply, (int32_t)sizeof reply, &fault);
    }

    // As large as the line layer's own limit, so a query through Query is cut off by that limit
    // and not by a smaller buffer.
    char reply[INSTRUMENT_REPLY_LIMIT];
};

TEST_F(InstrumentLinkTest, SendsLinesAndReadsOneReplyLine) {
    // The last step is written out because Answer ends a reply with a line feed alone, and this
    // one needs the carriage return as well.
    Start({Quiet("*CLS"), Answer("*IDN?", "Testlab,BM-17,0042,1.0"), FakeStep{"READ?", "+1.5\r\n"}});
    ASSERT_EQ(SendInstrumentCommand(&link, "*CLS", &fault), 0) << fault.detail;
    ASSERT_EQ(Query("*IDN?"), 0) << fault.detail;
    EXPECT_STREQ(reply, "Testlab,BM-17,0042,1.0");
    ASSERT_EQ(Query("READ?"), 0) << fault.detail;
    EXPECT_STREQ(reply, "+1.5") << "a carriage return before the line end goes too";
    // *CLS has no reply, so the server's record is what shows that it arrived, and in its place
    // before the queries.
    EXPECT_EQ(Sent(), server->expected());
}

TEST_F(InstrumentLinkTest, ANameWithSeveralAddressesTriesEach) {
    // localhost may name ::1 before 127.0.0.1, where nothing listens on the port.
    server.reset(new FakeScpiServer({Answer("*IDN?", "a,b,c,d")}));
    OpenAt("tcp:localhost:" + std::to_string(server->port()), &link);
    ASSERT_EQ(Query("*IDN?"), 0) << fault.detail;
    EXPECT_STREQ(reply, "a,b,c,d");
}

TEST_F(InstrumentLinkTest, NoReplyIsATimeoutAfterItsTime) {
    Start({FakeStep{"*IDN?", "", FakeThen::Stall}});
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Query("*IDN?", 250), -1);
    long long waited = MillisecondsSince(start);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_TIMEOUT);
    EXPECT_STREQ(fault.detail, "0.25 s for *IDN?");
    // The lower bound allows 10 ms for coarse timers, the upper one leaves room for a busy
    // machine.
    EXPECT_GE(waited, 240);
    EXPECT_LT(waited, 2000);
}

// What a program that ends on an interrupt names (SetInstrumentInterrupt).
std::atomic<bool> stopNow{false};
// A plain function reading a global flag, since the hook takes it by name and the flag is set from
// another thread.
bool StopNow() { return stopNow.load(); }

TEST_F(InstrumentLinkTest, AnInterruptEndsAWaitAtOnce) {
    Start({FakeStep{"*IDN?", "", FakeThen::Stall}});
    // Stays -1 on Windows, where the flag is the one sign of the interrupt and the wait has to
    // notice it without a descriptor.
    intptr_t wake = -1;
#ifndef _WIN32
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    wake = pipeEnds[0];
#endif
    stopNow = false;
    SetInstrumentInterrupt(StopNow, wake);
    // The interrupt 150 ms into a wait of 5 s, as a signal handler notes it.
    std::thread interrupt([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        // The flag goes up before the byte is written: a wait woken by the pipe then finds StopNow
        // already true. The other way round it could wake, see no reason to stop and go on
        // waiting.
        stopNow = true;
#ifndef _WIN32
        char byte = 1;
        EXPECT_EQ(write(pipeEnds[1], &byte, 1), 1);
#endif
    });
    auto start = std::chrono::steady_clock::now();
    // The result is kept and checked at the end. An ASSERT that failed here would leave the
    // function with the thread still joinable, which ends the whole program, and with the hook
    // still set.
    int queried = Query("*IDN?", 5000);
    long long waited = MillisecondsSince(start);
    // Joined before the pipe is closed, as the thread still writes to it.
    interrupt.join();
    // The hook outlives this test, and stopNow is still true, so leaving it set would interrupt
    // the waits of later tests.
    SetInstrumentInterrupt(nullptr, -1);
#ifndef _WIN32
    close(pipeEnds[0]);
    close(pipeEnds[1]);
#endif
    EXPECT_EQ(queried, -1);
    EXPECT_NE(fault.code, INSTRUMENT_ERR_TIMEOUT) << fault.detail;
    // Not before the interrupt either: a query that failed at once for another reason would pass
    // the checks above. The clock starts just after the thread does, so the wait may measure
    // slightly under 150 ms.
    EXPECT_GE(waited, 140);
    EXPECT_LT(waited, 1000) << "it waited for the reply's timeout";
}

TEST_F(InstrumentLinkTest, ADeadlineIsForTheWholeReply) {
    Start({FakeStep{"READ?", "+1.2", FakeThen::Stall}});
    ASSERT_EQ(Query("READ?", 250), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_TIMEOUT);
    // What did arrive is quoted, which tells an instrument that stopped halfway from one that said
    // nothing.
    EXPECT_STREQ(fault.detail, "0.25 s for READ?; it sent \"+1.2\" without a line end");
    // A byte every 50 ms would keep a wait of 250 ms for each read going
    // for ever; the one deadline of the reply ends it.
    Start({FakeStep{"READ?", "1", FakeThen::Trickle, 50}});
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Query("READ?", 250), -1);
    EXPECT_LT(MillisecondsSince(start), 2000);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_TIMEOUT);
}

TEST_F(InstrumentLinkTest, ALateReplyWithinItsTimeIsTaken) {
    // The delay of 150 ms is well inside the second allowed, so lateness alone is no fault.
    Start({FakeStep{"READ?", "+2.5\n", FakeThen::Next, 150}});
    ASSERT_EQ(Query("READ?", 1000), 0) << fault.detail;
    EXPECT_STREQ(reply, "+2.5");
}

TEST_F(InstrumentLinkTest, ADroppedConnectionIsClosed) {
    Start({FakeStep{"READ?", "", FakeThen::Drop}});
    // The generous 2 s make the cause clear: the close has to be noticed as such and not sit out
    // the timeout.
    ASSERT_EQ(Query("READ?", 2000), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_CLOSED);
    EXPECT_STREQ(fault.detail, "while waiting for the reply to READ?");
    // And so is every command after it, sent or not.
    EXPECT_EQ(SendInstrumentCommand(&link, "*CLS", &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_CLOSED);
}

TEST_F(InstrumentLinkTest, AResetConnectionIsClosed) {
    // A reset reaches the reader as a socket error where an orderly close is an end of data; both
    // must come out as the same fault.
    Start({FakeStep{"READ?", "", FakeThen::Reset}});
    ASSERT_EQ(Query("READ?", 2000), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_CLOSED);
}

TEST_F(InstrumentLinkTest, APartReplyAndThenTheCloseIsClosed) {
    Start({FakeStep{"READ?", "+1.23", FakeThen::Drop}});
    ASSERT_EQ(Query("READ?", 2000), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_CLOSED);
    EXPECT_STREQ(fault.detail, "after \"+1.23\" of the reply to READ?, before its line end");
}

TEST_F(InstrumentLinkTest, AReplyWithoutEndIsCutAtTheLimitNotReadForEver) {
    InstrumentTimeouts patient = ShortTimeouts();
    // The reply comes in pieces of 1000 bytes without a line end, so the fifth piece passes the
    // limit of 4096.
    Start({FakeStep{"READ?", std::string(1000, '7'), FakeThen::Flood}}, patient);
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Query("READ?", 10000), -1);
    EXPECT_LT(MillisecondsSince(start), 3000) << "it stops at the limit, not at the deadline";
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_TOO_LONG);
    EXPECT_STREQ(fault.detail, "the reply to READ? passed 4096 bytes without a line end");
}

TEST_F(InstrumentLinkTest, TheLimitHoldsTheLineAndItsEnd) {
    // One less than the limit leaves a byte for the line end. The reply to A? just fits; the one
    // to B? has one more character and does not.
    std::string longest(INSTRUMENT_REPLY_LIMIT - 1, 'x');
    Start({Answer("A?", longest), Answer("B?", longest + "x"), Answer("C?", "12345")});
    ASSERT_EQ(Query("A?"), 0) << fault.detail;
    EXPECT_EQ(std::string(reply), longest);
    ASSERT_EQ(Query("B?"), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_TOO_LONG);
    // A caller's smaller room is the limit then.
    Start({Answer("C?", "12345")});
    // Five bytes hold four characters and the end, so "12345" is refused instead of being returned
    // cut. The test below shows that "1234" fits.
    char small[5];
    EXPECT_EQ(QueryInstrument(&link, "C?", 300, small, (int32_t)sizeof small, &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_TOO_LONG);
}

TEST_F(InstrumentLinkTest, ASmallRoomTakesAReplyThatFits) {
    Start({Answer("D?", "1234")});
    char small[5];
    ASSERT_EQ(QueryInstrument(&link, "D?", 300, small, (int32_t)sizeof small, &fault), 0) << fault.detail;
    EXPECT_STREQ(small, "1234");
}

TEST_F(InstrumentLinkTest, BytesNobodyAskedForAreGarbled) {
    // A reply to a command that has none, found before the next command.
    Start({FakeStep{"*CLS", "+0\n"}, Answer("*IDN?", "a,b,c,d")});
    ASSERT_EQ(SendInstrumentCommand(&link, "*CLS", &fault), 0) << fault.detail;
    // Gives the stray "+0" time to arrive before the next command. Sent too early, *IDN? could
    // take it for its own reply.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(Query("*IDN?"), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_GARBLED);
    EXPECT_STREQ(fault.detail, "\"+0\\n\" came unasked before *IDN?");
}

TEST_F(InstrumentLinkTest, TwoLinesForOneQueryAreGarbled) {
    Start({FakeStep{"READ?", "+1.0\n+2.0\n"}});
    // Returning the first line would leave "+2.0" waiting to be taken for the reply to the next
    // query.
    ASSERT_EQ(Query("READ?"), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_GARBLED);
}

TEST_F(InstrumentLinkTest, ANulInAReplyIsGarbled) {
    // The length of 7 is needed: built from the literal alone, the string would stop at the NUL
    // and the step would send "+1.0" without a line end.
    Start({FakeStep{"READ?", std::string("+1.0\0x\n", 7)}});
    ASSERT_EQ(Query("READ?"), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_GARBLED);
    EXPECT_STREQ(fault.detail, "the reply to READ? holds a NUL byte: \"+1.0\\x00x\"");
}

TEST_F(InstrumentLinkTest, ACommandIsOneLineOfBoundedLength) {
    Start({});
    // A line feed inside would make two commands of one, and the replies would no longer match the
    // commands.
    EXPECT_EQ(SendInstrumentCommand(&link, "*CLS\nREAD?", &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_SEND);
    EXPECT_EQ(SendInstrumentCommand(&link, "", &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_SEND);
    std::string longest(INSTRUMENT_COMMAND_SIZE - 2, 'A');
    EXPECT_EQ(SendInstrumentCommand(&link, longest.c_str(), &fault), 0) << fault.detail;
    EXPECT_EQ(SendInstrumentCommand(&link, (longest + "A").c_str(), &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_SEND);
    // The refused commands must not have reached the instrument even in part, so the record holds
    // the accepted one alone.
    EXPECT_EQ(Sent(), std::vector<std::string>({longest}));
}

TEST_F(InstrumentLinkTest, AClosedLinkSendsNothing) {
    Start({});
    CloseInstrument(&link);
    // The link was closed by the caller here, not by the instrument, and a query on it must still
    // give the closed fault.
    EXPECT_EQ(Query("*IDN?"), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_CLOSED);
    EXPECT_EQ(link.channel.handle, -1);
}

TEST(InstrumentConnect, ARefusedConnectionIsConnect) {
    InstrumentLink link;
    InstrumentAddress address;
    InstrumentFault fault;
    // These tests do without the fixture, and ClosedPort needs working sockets.
    StartTestSockets();
    std::string text = "tcp:127.0.0.1:" + std::to_string(ClosedPort());
    ASSERT_EQ(ParseInstrumentAddress(text.c_str(), &address, &fault), 0);
    InstrumentTimeouts timeouts = ShortTimeouts();
    ASSERT_EQ(OpenInstrumentWithin(&address, &timeouts, &link, &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_CONNECT);
    EXPECT_STREQ(fault.detail, "connection refused");
    EXPECT_FALSE(link.open);
    // A failed open leaves no handle behind, so there is nothing for the caller to close.
    EXPECT_EQ(link.channel.handle, -1);
}

TEST(InstrumentConnect, AnUnknownNameIsConnect) {
    InstrumentLink link;
    InstrumentAddress address;
    InstrumentFault fault;
    // The .invalid domain is reserved and does not resolve, so the open fails at the name lookup,
    // before any connection is tried.
    ASSERT_EQ(ParseInstrumentAddress("tcp:no-such-meter.invalid", &address, &fault), 0);
    InstrumentTimeouts timeouts = ShortTimeouts();
    ASSERT_EQ(OpenInstrumentWithin(&address, &timeouts, &link, &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_CONNECT);
    EXPECT_TRUE(Has(fault.detail, "no-such-meter.invalid")) << fault.detail;
}

TEST(InstrumentConnect, OverIpv6Loopback) {
    FakeScpiServer server({Answer("*IDN?", "a,b,c,d")}, true);
    // Some machines have no ::1; that says nothing about the link, so the test is skipped there.
    if (!server.listening())
        GTEST_SKIP() << "no IPv6 loopback here";
    InstrumentLink link;
    OpenAt(server.address(), &link);
    char reply[64];
    InstrumentFault fault;
    ASSERT_EQ(QueryInstrument(&link, "*IDN?", 1000, reply, (int32_t)sizeof reply, &fault), 0) << fault.detail;
    EXPECT_STREQ(reply, "a,b,c,d");
    CloseInstrument(&link);
}

#ifndef _WIN32
// A loopback listener that never accepts, with room for backlog
// connections in its queue; -1 if there is none.
int SilentListener(int backlog, sockaddr_in *where) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    *where = sockaddr_in{};
    where->sin_family = AF_INET;
    where->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // With the port left 0 the system picks a free one at bind; getsockname then writes it into
    // where, from which the callers build their address.
    socklen_t size = sizeof *where;
    if (bind(listener, (sockaddr *)where, size) != 0 || listen(listener, backlog) != 0 ||
        getsockname(listener, (sockaddr *)where, &size) != 0) {
        close(listener);
        return -1;
    }
    // The caller owns the descriptor and closes it.
    return listener;
}

// A listener whose queue is full and that never accepts: the connection is
// never made, nor refused.
TEST(InstrumentConnect, NoAnswerIsATimeout) {
    sockaddr_in where;
    int listener = SilentListener(0, &where);
    ASSERT_NE(listener, -1);
    socklen_t size = sizeof where;
    int fillers[4];
    for (int &filler : fillers) {
        // Non-blocking, because a connect that finds the queue full would otherwise hang the test
        // itself.
        filler = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(filler, (sockaddr *)&where, size);
    }
    // Lets the fillers take their places in the queue before the connection under test is tried.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    InstrumentAddress address;
    InstrumentFault fault;
    std::string text = "tcp:127.0.0.1:" + std::to_string(ntohs(where.sin_port));
    ASSERT_EQ(ParseInstrumentAddress(text.c_str(), &address, &fault), 0);
    InstrumentTimeouts timeouts = ShortTimeouts();
    timeouts.connectMs = 300;
    InstrumentLink link;
    auto start = std::chrono::steady_clock::now();
    int opened = OpenInstrumentWithin(&address, &timeouts, &link, &fault);
    long long waited = MillisecondsSince(start);
    for (int filler : fillers)
        close(filler);
    close(listener);
    // Looked at after the fillers and the listener are closed, so that neither way out of the test
    // leaves them open. How many connections a backlog of 0 admits is up to the system, hence the
    // skip.
    if (opened == 0) {
        CloseInstrument(&link);
        GTEST_SKIP() << "this system's listen queue took the connection";
    }
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_CONNECT);
    EXPECT_STREQ(fault.detail, "no answer within 0.3 s");
    EXPECT_GE(waited, 290);
    EXPECT_LT(waited, 2000);
}

// A meter that takes the connection but never reads: once the buffers
// between are full, a send waits out its time and says so.
TEST(InstrumentConnect, ASendNotTakenInTimeTimesOut) {
    sockaddr_in where;
    // The backlog of 1 lets the system complete the connection although nobody accepts it, so the
    // open succeeds and the send is what gets stuck.
    int listener = SilentListener(1, &where);
    ASSERT_NE(listener, -1);
    InstrumentLink link;
    OpenAt("tcp:127.0.0.1:" + std::to_string(ntohs(where.sin_port)), &link);
    // 64 << 20 is 67,108,864 bytes, meant to be far more than the socket buffers on both sides
    // take.
    std::vector<char> flood(64 << 20, 'A');
    int32_t systemError = 0;
    auto start = std::chrono::steady_clock::now();
    // Called on the transport itself, since SendInstrumentCommand refuses a command of this length
    // before it sends anything.
    EXPECT_EQ(TCP_INTERFACE.send(&link.channel, flood.data(), (int32_t)flood.size(), 300, &systemError), TRANSFER_TIMEOUT);
    long long waited = MillisecondsSince(start);
    EXPECT_GE(waited, 290);
    EXPECT_LT(waited, 3000);
    CloseInstrument(&link);
    close(listener);
}

// The meter is gone; sending on to it, again and again, must come back as
// TRANSFER_CLOSED, never kill the program with SIGPIPE (which a send after
// the reset has been reported raises without MSG_NOSIGNAL).
TEST(InstrumentConnect, SendingToAGoneMeterRaisesNoSignal) {
    struct sigaction was;
    struct sigaction fatal {};
    fatal.sa_handler = SIG_DFL;
    // Default handling is set for the test, so that a SIGPIPE does end the program even where the
    // test runner was started with the signal ignored.
    sigaction(SIGPIPE, &fatal, &was);
    for (FakeThen gone : {FakeThen::Drop, FakeThen::Reset}) {
        FakeScpiServer server({FakeStep{"*CLS", "", gone}});
        InstrumentLink link;
        OpenAt(server.address(), &link);
        InstrumentFault fault;
        // This send finds the connection still up; the server goes once it has read the line.
        ASSERT_EQ(SendInstrumentCommand(&link, "*CLS", &fault), 0);
        server.WaitForEnd();
        int result = TRANSFER_DONE;
        int32_t systemError = 0;
        // The first send after the close may still succeed, as the system takes the bytes before
        // the peer's reset comes back. Repeating it with 2 ms between gets past that point, and
        // only the last result is checked.
        for (int i = 0; i < 20; i++) {
            result = TCP_INTERFACE.send(&link.channel, "*CLS\n", 5, 300, &systemError);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(result, TRANSFER_CLOSED);
        CloseInstrument(&link);
    }
    sigaction(SIGPIPE, &was, nullptr);
}
#endif

}  // namespace
