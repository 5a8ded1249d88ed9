/*
 * Runs the instrument client's identify, clear, configure and read steps against a scripted server
 * and checks the result, the fault and the commands sent. A test passes its script to Start, which
 * closes the earlier link and opens a new one, then calls the steps on the fixture's link and
 * fault. Three small wrappers tie those steps to rows of BENCH_KINDS. Sent closes the link before
 * it returns what the server received, so it comes after the last step on that link. Replies that
 * vary in one respect are kept in tables, and each row gets a fresh server.
 */
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "instruments/bench_instruments.h"
#include "instruments/instrument.h"
#include "tests/instruments/fake_scpi_server.h"
#include "tests/instruments/link_helpers.h"

// The meter's and the thermometer's steps against a scripted instrument:
// the commands each sends and their order, and each way a reply is not
// what was asked.

namespace {

const char IDENTITY[] = "Testlab,BM-17,SN0042,1.02-3";

// The bench's rows as the dialogue takes them, the meter's at a range and
// resolution of the test's.
int ConfigureDcVolts(InstrumentLink *link, double range, double resolution, double *taken, InstrumentFault *fault) {
    // A copy, so that the range and resolution set here do not reach the shared row that other
    // tests read.
    InstrumentKind meter = BENCH_KINDS[BENCH_METER];
    meter.range = range;
    meter.resolution = resolution;
    return ConfigureInstrument(link, &meter, taken, fault);
}

// The row goes in unchanged. readings needs room for count values; the caller sees to that.
int ReadDcVolts(InstrumentLink *link, int32_t count, double *readings, InstrumentFault *fault) {
    return ReadInstrumentValues(link, &BENCH_KINDS[BENCH_METER], count, readings, fault);
}

// The count is fixed at one, so a single double is room enough for the result.
int ReadTemperature(InstrumentLink *link, double *celsius, InstrumentFault *fault) {
    return ReadInstrumentValues(link, &BENCH_KINDS[BENCH_THERMOMETER], 1, celsius, fault);
}

class ScpiDialogueTest : public FakeInstrumentTest {};

TEST_F(ScpiDialogueTest, AWholeMeterSessionInItsOrder) {
    // The queue is asked after each command or query but one: UNIT:TEMP C has no check of its own,
    // so an error it causes shows in the check after MEAS:TEMP?. Moving a step here means moving
    // its NoError with it.
    Start({
        Answer("*IDN?", IDENTITY), NoError(),
        Quiet("*CLS"), NoError(),
        Quiet("CONF:VOLT:DC 10,1e-05"), NoError(),
        Answer("VOLT:DC:RES?", "+1.00000000E-05"), NoError(),
        Quiet("SAMP:COUN 3"), NoError(),
        Answer("READ?", "+1.00001200E+00,+1.00000900E+00,+9.99998000E-01"), NoError(),
        Quiet("UNIT:TEMP C"), Answer("MEAS:TEMP?", "+2.30600000E+01"), NoError(),
    });
    InstrumentIdentity identity;
    ASSERT_EQ(IdentifyInstrument(&link, &identity, &fault), 0) << fault.detail;
    EXPECT_STREQ(identity.maker, "Testlab");
    EXPECT_STREQ(identity.model, "BM-17");
    EXPECT_STREQ(identity.serial, "SN0042");
    EXPECT_STREQ(identity.firmware, "1.02-3");
    ASSERT_EQ(ClearInstrument(&link, &fault), 0) << fault.detail;
    double resolution = 0.0;
    ASSERT_EQ(ConfigureDcVolts(&link, 10.0, 1e-5, &resolution, &fault), 0) << fault.detail;
    EXPECT_EQ(resolution, 1e-5);
    double readings[3] = {};
    ASSERT_EQ(ReadDcVolts(&link, 3, readings, &fault), 0) << fault.detail;
    // Exact comparison holds because the reply's text and the literal are the same decimal:
    // +1.00001200E+00 and 1.000012 round to the same double.
    EXPECT_EQ(readings[0], 1.000012);
    EXPECT_EQ(readings[1], 1.000009);
    EXPECT_EQ(readings[2], 0.999998);
    double celsius = 0.0;
    ASSERT_EQ(ReadTemperature(&link, &celsius, &fault), 0) << fault.detail;
    EXPECT_EQ(celsius, 23.06);
    EXPECT_EQ(Sent(), server->expected());
}

// In a row whose result is -1, maker holds the text to look for in the fault's detail and the
// other three are null, so they must not be compared.
struct IdentityCase {
    const char *reply;
    int result;
    const char *maker, *model, *serial, *firmware;  // or a piece of the detail
};

// Blanks around a field are trimmed before it is judged, so " " as a serial counts as empty. Only
// the firmware may be empty, and it keeps any commas after the third: "1.02,B2.1" is one field.
// The literal is split after \x1b because a hex escape would otherwise take the digits 0042 as its
// own.
const IdentityCase IDENTITIES[] = {
    {" Testlab , BM-17 ,SN0042, 1.02 ", 0, "Testlab", "BM-17", "SN0042", "1.02"},
    {"Testlab,BM-17,SN0042,", 0, "Testlab", "BM-17", "SN0042", ""},
    {"Testlab,BM-17,SN0042,1.02,B2.1", 0, "Testlab", "BM-17", "SN0042", "1.02,B2.1"},
    {"Test\tlab,BM-17,SN\x1b" "0042,1.02", 0, "Test\\tlab", "BM-17", "SN\\x1b0042", "1.02"},
    {"Testlab,BM-17,SN0042", -1, "fewer than the four fields", nullptr, nullptr, nullptr},
    {"Testlab BM-17 SN0042 1.02", -1, "fewer than the four fields", nullptr, nullptr, nullptr},
    {"", -1, "fewer than the four fields", nullptr, nullptr, nullptr},
    {"Testlab,BM-17, ,1.02", -1, "an empty maker, model or serial", nullptr, nullptr, nullptr},
    {",BM-17,SN0042,1.02", -1, "an empty maker, model or serial", nullptr, nullptr, nullptr},
};

TEST_F(ScpiDialogueTest, IdentityIsFourFieldsShownEscaped) {
    for (const IdentityCase &c : IDENTITIES) {
        SCOPED_TRACE(c.reply);
        Start({Answer("*IDN?", c.reply), NoError()});
        InstrumentIdentity identity;
        ASSERT_EQ(IdentifyInstrument(&link, &identity, &fault), c.result) << fault.detail;
        if (c.result == 0) {
            EXPECT_STREQ(identity.maker, c.maker);
            EXPECT_STREQ(identity.model, c.model);
            EXPECT_STREQ(identity.serial, c.serial);
            EXPECT_STREQ(identity.firmware, c.firmware);
        } else {
            EXPECT_EQ(fault.code, INSTRUMENT_ERR_GARBLED);
            EXPECT_NE(std::string(fault.detail).find(c.maker), std::string::npos) << fault.detail;
        }
    }
}

TEST_F(ScpiDialogueTest, AnIdentityFieldPastItsRoomIsGarbled) {
    // One less than the field's size leaves room for the terminating null: 63 letters fit, and the
    // 64th, added in the next script, is refused.
    std::string longest(INSTRUMENT_FIELD_SIZE - 1, 's');
    Start({Answer("*IDN?", "Testlab,BM-17," + longest + ",1.0"), NoError()});
    InstrumentIdentity identity;
    ASSERT_EQ(IdentifyInstrument(&link, &identity, &fault), 0) << fault.detail;
    EXPECT_EQ(std::string(identity.serial), longest);
    // Cut, two serials could look the same: refused whole instead.
    Start({Answer("*IDN?", "Testlab,BM-17," + longest + "s,1.0")});
    ASSERT_EQ(IdentifyInstrument(&link, &identity, &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_GARBLED);
    EXPECT_NE(std::string(fault.detail).find("longer than 63"), std::string::npos) << fault.detail;
    // Escaped, a control character takes four: it counts as shown.
    Start({Answer("*IDN?", "Testlab,BM-17," + std::string(60, 's') + "\x01,1.0")});
    // 60 letters and the four characters of the escape make 64, one past the 63 that fit, though
    // only 61 characters were sent.
    ASSERT_EQ(IdentifyInstrument(&link, &identity, &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_GARBLED);
}

TEST_F(ScpiDialogueTest, TheQueueIsDrainedAndItsFirstErrorTold) {
    Start({Quiet("*CLS"), Answer("SYST:ERR?", "-113,\"Undefined header\""), NoError()});
    ASSERT_EQ(ClearInstrument(&link, &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_QUEUE);
    EXPECT_STREQ(fault.detail, "-113,\"Undefined header\"");
    EXPECT_EQ(Sent(), server->expected()) << "drained to its +0";

    // A positive code such as +100 is an error as much as a negative one, and blanks around the
    // code are accepted. Two errors come before the 0 that ends the drain, so the detail quotes
    // the first and counts the other as "and 1 more".
    Start({Quiet("CONF:VOLT:DC 10,1e-05"), Answer("SYST:ERR?", "-222,\"Data out of range\""),
           Answer("SYST:ERR?", "  +100 , \"Another\""), Answer("SYST:ERR?", "0,\"No error\"")});
    double resolution = 0.0;
    ASSERT_EQ(ConfigureDcVolts(&link, 10.0, 1e-5, &resolution, &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_QUEUE);
    EXPECT_STREQ(fault.detail, "-222,\"Data out of range\", and 1 more");
    // The script holds no VOLT:DC:RES?, so equal lists show that the step stopped at the queue's
    // error.
    EXPECT_EQ(Sent(), server->expected()) << "VOLT:DC:RES? is never asked";
}

TEST_F(ScpiDialogueTest, AQueueThatNeverEmptiesIsDrainedABoundedNumberOfTimes) {
    std::vector<FakeStep> script = {Quiet("*CLS")};
    // Five answers more than the limit, so that it is the client that stops and not the script
    // that runs out.
    for (int i = 0; i < INSTRUMENT_QUEUE_LIMIT + 5; i++)
        script.push_back(Answer("SYST:ERR?", "-350,\"Queue overflow\""));
    Start(script);
    ASSERT_EQ(ClearInstrument(&link, &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_QUEUE);
    EXPECT_STREQ(fault.detail, "-350,\"Queue overflow\", and the queue did not empty in 20 entries");
    // One *CLS and 20 SYST:ERR?. The 20 is written out here and in the detail above, so a change
    // of INSTRUMENT_QUEUE_LIMIT must be made in both.
    EXPECT_EQ(Sent().size(), 1u + 20u);
}

TEST_F(ScpiDialogueTest, AnErrorQueueReplyOfAnotherShapeIsGarbled) {
    // In turn: no code, no comma after the code, nothing at all, a sign without digits, and a code
    // too large for 32 bits. The second starts with +0 and still does not pass as an empty queue.
    for (const char *reply : {"No error", "+0 \"No error\"", "", "+,\"x\"", "12345678901,\"x\""}) {
        SCOPED_TRACE(reply);
        Start({Quiet("*CLS"), Answer("SYST:ERR?", reply)});
        ASSERT_EQ(ClearInstrument(&link, &fault), -1);
        EXPECT_EQ(fault.code, INSTRUMENT_ERR_GARBLED);
    }
}

struct ReadingsCase {
    const char *reply;
    int32_t code;
    const char *detail;
};

// A field that is no number is told before a wrong count. "+1.0,+2.0," has three fields, the last
// empty, so it fails as reading 3; "+1.0;+2.0;+3.0" has no comma and is one field, so it fails as
// reading 1 and not as 1 reading for 3. A magnitude of 9.9E37 is an overload with either sign.
const ReadingsCase BAD_READINGS[] = {
    {"+1.0,+2.0", INSTRUMENT_ERR_GARBLED, "READ? answered \"+1.0,+2.0\": 2 readings for the 3 asked"},
    {"+1.0,+2.0,+3.0,+4.0", INSTRUMENT_ERR_GARBLED, "4 readings for the 3 asked"},
    {"+1.0,+2.0,", INSTRUMENT_ERR_GARBLED, "READ?'s reading 3 of 3 was \"\", not a number"},
    {"+1.0,abc,+3.0", INSTRUMENT_ERR_GARBLED, "READ?'s reading 2 of 3 was \"abc\", not a number"},
    {"+1.0;+2.0;+3.0", INSTRUMENT_ERR_GARBLED, "reading 1 of 3 was"},
    {"+1.0,+9.90000000E+37,+3.0", INSTRUMENT_ERR_OVERLOAD, "READ?'s reading 2 of 3 was \"+9.90000000E+37\""},
    {"-9.9E37,+2.0,+3.0", INSTRUMENT_ERR_OVERLOAD, "reading 1 of 3 was \"-9.9E37\""},
};

TEST_F(ScpiDialogueTest, ReadingsAreExactlyTheCountAskedAndEachANumber) {
    for (const ReadingsCase &c : BAD_READINGS) {
        SCOPED_TRACE(c.reply);
        Start({Quiet("SAMP:COUN 3"), NoError(), Answer("READ?", c.reply), NoError()});
        // 7.0 is in none of the replies, so a value stored before the failure would show: in
        // "+1.0,abc,+3.0" the first field is good, yet readings[0] must stay 7.0.
        double readings[3] = {7.0, 7.0, 7.0};
        ASSERT_EQ(ReadDcVolts(&link, 3, readings, &fault), -1);
        EXPECT_EQ(fault.code, c.code);
        EXPECT_NE(std::string(fault.detail).find(c.detail), std::string::npos) << fault.detail;
        EXPECT_EQ(readings[0], 7.0) << "nothing is handed back from a failed step";
    }
}

TEST_F(ScpiDialogueTest, ReadingsOutsideTheirCountAreNotAsked) {
    // The script is empty and Sent must be empty at the end, so these arguments have to be refused
    // before a command goes out.
    Start({});
    double readings[INSTRUMENT_MOST_READINGS + 1];
    EXPECT_EQ(ReadDcVolts(&link, 0, readings, &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_SEND);
    EXPECT_EQ(ReadDcVolts(&link, INSTRUMENT_MOST_READINGS + 1, readings, &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_SEND);
    double resolution = 0.0;
    // Refused in turn: a resolution of zero, one larger than the range (20 against 10), and a
    // range that is not finite.
    EXPECT_EQ(ConfigureDcVolts(&link, 10.0, 0.0, &resolution, &fault), -1);
    EXPECT_EQ(ConfigureDcVolts(&link, 10.0, 20.0, &resolution, &fault), -1);
    EXPECT_EQ(ConfigureDcVolts(&link, std::numeric_limits<double>::infinity(), 1e-5, &resolution, &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_SEND);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ScpiDialogueTest, ReadingsHaveTheTimeOfTheirCount) {
    // 300 ms for a reply and 300 ms a reading: 3 readings have 1.2 s.
    InstrumentTimeouts timeouts = ShortTimeouts();
    timeouts.readingMs = 300;
    EXPECT_EQ(ReadingsTimeoutMs(&timeouts, 3), 1200);
    // A reply after 0.6 s: late for a plain query, in time for 3 readings.
    Start({Quiet("SAMP:COUN 3"), NoError(), FakeStep{"READ?", "+1,+2,+3\n", FakeThen::Next, 600}, NoError()},
          timeouts);
    double readings[3];
    ASSERT_EQ(ReadDcVolts(&link, 3, readings, &fault), 0) << fault.detail;
    EXPECT_EQ(readings[2], 3.0);

    Start({Quiet("SAMP:COUN 3"), NoError(), FakeStep{"READ?", "", FakeThen::Stall}}, timeouts);
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(ReadDcVolts(&link, 3, readings, &fault), -1);
    // The bound is 10 ms under the 1200 ms wait, since MillisecondsSince cuts off fractions and
    // timers are not exact.
    EXPECT_GE(MillisecondsSince(start), 1190);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_TIMEOUT);
    EXPECT_STREQ(fault.detail, "1.2 s for READ?");
}

TEST_F(ScpiDialogueTest, TheDefaultTimesAreThoseStated) {
    InstrumentTimeouts timeouts = {INSTRUMENT_CONNECT_TIMEOUT_MS, INSTRUMENT_REPLY_TIMEOUT_MS,
                                   INSTRUMENT_READING_TIMEOUT_MS};
    // 5000 ms for the reply and 500 ms a reading: 5500 for one, 10000 for ten.
    EXPECT_EQ(ReadingsTimeoutMs(&timeouts, 1), 5500);
    EXPECT_EQ(ReadingsTimeoutMs(&timeouts, 10), 10000);
    Start({});
    InstrumentAddress address;
    ASSERT_EQ(ParseInstrumentAddress(server->address().c_str(), &address, &fault), 0);
    // A second connection to the same server, opened without timeouts of its own so that the
    // defaults show in it. TearDown closes only the fixture's link, so this one is closed in the
    // test.
    InstrumentLink plain;
    ASSERT_EQ(OpenInstrument(&address, &plain, &fault), 0) << fault.detail;
    EXPECT_EQ(plain.timeouts.connectMs, 5000);
    EXPECT_EQ(plain.timeouts.replyMs, 5000);
    EXPECT_EQ(plain.timeouts.readingMs, 500);
    CloseInstrument(&plain);
}

TEST_F(ScpiDialogueTest, AResolutionOrTemperatureThatCannotBeIsGarbled) {
    Start({Quiet("CONF:VOLT:DC 10,1e-05"), NoError(), Answer("VOLT:DC:RES?", "0")});
    double resolution = 0.0;
    ASSERT_EQ(ConfigureDcVolts(&link, 10.0, 1e-5, &resolution, &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_GARBLED);

    Start({Quiet("UNIT:TEMP C"), Answer("MEAS:TEMP?", "-300.0")});
    // Kept through both failures below: neither the -300.0, under the -273.15 of absolute zero,
    // nor the overload may replace it.
    double celsius = 5.0;
    ASSERT_EQ(ReadTemperature(&link, &celsius, &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_GARBLED);
    EXPECT_STREQ(fault.detail, "MEAS:TEMP? answered \"-300.0\": below absolute zero");

    Start({Quiet("UNIT:TEMP C"), Answer("MEAS:TEMP?", "+9.9E+37")});
    ASSERT_EQ(ReadTemperature(&link, &celsius, &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_OVERLOAD);
    EXPECT_EQ(celsius, 5.0);
}

TEST_F(ScpiDialogueTest, AThermometerThatRefusesTheUnitFailsItsReading) {
    // It answers in the unit it was left in (Fahrenheit here), and its
    // queue says that UNIT:TEMP C was no command of its: the reading is
    // not taken, whatever number came.
    Start({Quiet("UNIT:TEMP C"), Answer("MEAS:TEMP?", "+7.34000000E+01"),
           Answer("SYST:ERR?", "-113,\"Undefined header\""), NoError()});
    // 73.4 is a believable Celsius value, so no range check would catch it; only the queue's error
    // keeps it out of celsius.
    double celsius = 5.0;
    ASSERT_EQ(ReadTemperature(&link, &celsius, &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_QUEUE);
    EXPECT_STREQ(fault.detail, "-113,\"Undefined header\"");
    EXPECT_EQ(celsius, 5.0);
    EXPECT_EQ(Sent(), server->expected());
}

// A thermometer that speaks another query is another row: the dialogue
// sends what the row says, and nothing of the bench's thermometer.
TEST_F(ScpiDialogueTest, AKindIsItsRowOfCommands) {
    // A copy again, so the bench's own row stays as it is. A null beforeReading means that nothing
    // is sent ahead of the query.
    InstrumentKind probe = BENCH_KINDS[BENCH_THERMOMETER];
    probe.beforeReading = nullptr;
    probe.readingQuery = "FETC?";
    Start({Answer("FETC?", "+2.30600000E+01"), NoError(), Answer("FETC?", "+2.30700000E+01"), NoError()});
    double celsius[2] = {};
    // Two readings from this row are two FETC? queries, each with its own queue check, where the
    // meter's row gets its readings from one READ? as a comma-separated list.
    ASSERT_EQ(ReadInstrumentValues(&link, &probe, 2, celsius, &fault), 0) << fault.detail;
    EXPECT_EQ(celsius[0], 23.06);
    EXPECT_EQ(celsius[1], 23.07);
    EXPECT_EQ(Sent(), server->expected());
    // Nothing to set up: nothing sent, no resolution.
    Start({});
    // Starts at 7.0 so that the 0.0 expected below must have been written by the call.
    double resolution = 7.0;
    ASSERT_EQ(ConfigureInstrument(&link, &probe, &resolution, &fault), 0);
    EXPECT_EQ(resolution, 0.0);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ScpiDialogueTest, AMeterThatDropsMidStepStopsIt) {
    // The reply breaks off after a whole first reading and its comma. With no line end it is not
    // taken as a short list: the fault is the closed connection, not a garbled reply, and its
    // detail quotes what had come.
    Start({Quiet("SAMP:COUN 2"), NoError(), FakeStep{"READ?", "+1.0,", FakeThen::Drop}});
    double readings[2];
    ASSERT_EQ(ReadDcVolts(&link, 2, readings, &fault), -1);
    EXPECT_EQ(fault.code, INSTRUMENT_ERR_CLOSED);
    EXPECT_STREQ(fault.detail, "after \"+1.0,\" of the reply to READ?, before its line end");
}

}  // namespace
