/*
 * Checks the line that FormatInstrumentFailure builds from a name, an address, a step and a fault,
 * and the texts of InstrumentErrorText that it draws on. At and Fault make the inputs. One test
 * compares whole lines, one feeds in overlong pieces and control characters, and one goes through
 * the error codes and just past both ends.
 */
#include <string.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "instruments/instrument.h"

// The one line a failed step is told in.

namespace {

// EXPECT is used because ASSERT cannot stand in a function that returns a value; a text that fails
// to parse is reported, and the caller goes on.
InstrumentAddress At(const char *text) {
    InstrumentAddress address;
    InstrumentFault fault;
    EXPECT_EQ(ParseInstrumentAddress(text, &address, &fault), 0) << fault.detail;
    return address;
}

// snprintf cuts a detail that is too long for the array and still ends it with a NUL.
InstrumentFault Fault(int32_t code, const char *detail) {
    InstrumentFault fault;
    fault.code = code;
    snprintf(fault.detail, sizeof fault.detail, "%s", detail);
    return fault;
}

TEST(InstrumentFailure, NamesTheInstrumentItsAddressTheStepAndTheFault) {
    InstrumentAddress address = At("tcp:127.0.0.1:5025");
    InstrumentFault fault = Fault(INSTRUMENT_ERR_TIMEOUT, "5 s for READ?");
    char line[INSTRUMENT_LINE_SIZE];
    FormatInstrumentFailure("meter", &address, "reading at 1.000000 V", &fault, line);
    EXPECT_STREQ(line,
                 "the meter at tcp:127.0.0.1:5025 failed while reading at 1.000000 V: no whole reply in time "
                 "(5 s for READ?)");

    address = At("usbtmc:/dev/usbtmc1");
    fault = Fault(INSTRUMENT_ERR_QUEUE, "-113,\"Undefined header\"");
    FormatInstrumentFailure("thermometer", &address, "reading the temperature", &fault, line);
    EXPECT_STREQ(line,
                 "the thermometer at usbtmc:/dev/usbtmc1 failed while reading the temperature: the instrument "
                 "reported an error (-113,\"Undefined header\")");

    // With an empty detail the line ends after the error's text, without a pair of empty
    // parentheses.
    fault = Fault(INSTRUMENT_ERR_CLOSED, "");
    FormatInstrumentFailure("meter", &address, "identifying", &fault, line);
    EXPECT_STREQ(line, "the meter at usbtmc:/dev/usbtmc1 failed while identifying: the connection dropped");
}

TEST(InstrumentFailure, KeepsToOneBoundedLine) {
    // 8 characters and 247 more make 255, the longest address that parses, so address, step and
    // detail are all long at once.
    std::string longPath = "usbtmc:/" + std::string(247, 'p');
    InstrumentAddress address = At(longPath.c_str());
    InstrumentFault fault = Fault(INSTRUMENT_ERR_GARBLED, std::string(INSTRUMENT_DETAIL_SIZE - 1, 'd').c_str());
    // Put in after Fault has copied the text; the loop over the characters below would catch it if
    // it came through raw.
    fault.detail[10] = '\n';
    char line[INSTRUMENT_LINE_SIZE];
    std::string step = "reading\r\nat " + std::string(400, 's');
    FormatInstrumentFailure("meter\x1b[31m", &address, step.c_str(), &fault, line);
    std::string shown(line);
    EXPECT_LT(shown.size(), (size_t)INSTRUMENT_LINE_SIZE);
    // The cast keeps bytes from 0x80 up from counting as negative where char is signed.
    for (char c : shown)
        EXPECT_GE((unsigned char)c, 0x20) << "a control character in: " << shown;
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // check.
    EXPECT_EQ(shown.rfind("the meter\\x1b[31m at usbtmc:/ppp", 0), 0u) << shown;
    EXPECT_NE(shown.find("failed while reading\\r\\nat sss"), std::string::npos) << shown;
    EXPECT_NE(shown.find("..."), std::string::npos) << "long pieces are cut in their middle";
}

TEST(InstrumentFailure, EachCodeHasATextOfItsOwn) {
    // Equal texts fall together in the set, so its size matches the count only if no two codes
    // share a text.
    std::set<std::string> texts;
    for (int32_t code = 0; code < INSTRUMENT_ERROR_COUNT; code++) {
        const char *text = InstrumentErrorText(code);
        ASSERT_NE(text, nullptr);
        EXPECT_GT(strlen(text), 0u);
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), (size_t)INSTRUMENT_ERROR_COUNT);
    EXPECT_STREQ(InstrumentErrorText(INSTRUMENT_ERROR_COUNT), "an unknown fault");
    EXPECT_STREQ(InstrumentErrorText(-1), "an unknown fault");
}

}  // namespace
