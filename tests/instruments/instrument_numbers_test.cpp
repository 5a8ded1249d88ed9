#include <string.h>

#include <gtest/gtest.h>

#include "instruments/instrument.h"

// Numbers as meters write them, each worked out by hand.

namespace {

struct NumberCase {
    const char *text;
    double value;
};

const NumberCase NUMBERS[] = {
    {"+1.00000000E+00", 1.0},
    {"-1.23456789E-03", -0.00123456789},
    {"0.980492", 0.980492},
    {"  +26.06 ", 26.06},
    {"\t5\t", 5.0},
    {"5.", 5.0},
    {".5", 0.5},
    {"-.25e1", -2.5},
    {"1e-5", 0.00001},
    {"+0", 0.0},
    {"-0.0", 0.0},
    {"9.8E36", 9.8e36},  // below the overload mark's floor of 1E37
    {"1e-320", 1e-320},
};

TEST(InstrumentNumbers, ReadsScpiNumbersWithoutTheLocale) {
    for (const NumberCase &c : NUMBERS) {
        SCOPED_TRACE(c.text);
        double value = -7.0;
        InstrumentFault fault;
        ASSERT_EQ(ParseInstrumentNumber(c.text, (int32_t)strlen(c.text), "READ?", &value, &fault), 0) << fault.detail;
        EXPECT_EQ(value, c.value);
    }
}

const char *const OVERLOADS[] = {
    "+9.9E37", "9.9E37", "-9.9E37", "+9.90000000E+37", "-9.90000000E+37", "9.9e+37", "+99E36",
    "9.91E37", "1E37", "OVLD", "-OVLD", "ovld", "+OVERLOAD", "OL", " OVL ",
};

TEST(InstrumentNumbers, TheOverloadMarkInAnySpellingIsOverload) {
    for (const char *text : OVERLOADS) {
        SCOPED_TRACE(text);
        double value = -7.0;
        InstrumentFault fault;
        ASSERT_EQ(ParseInstrumentNumber(text, (int32_t)strlen(text), "READ?", &value, &fault), -1);
        EXPECT_EQ(fault.code, INSTRUMENT_ERR_OVERLOAD);
        EXPECT_EQ(value, -7.0);
    }
}

const char *const NOT_NUMBERS[] = {
    "", " ", "+", "-", ".", "e5", "1e", "1e+", "1.2.3", "1,5", "0x10", "inf", "-inf", "nan", "NaN",
    "1 2", "--1", "+-1", "1e400", "1e-400", "1.0V", "\"1.0\"", "１",
};

TEST(InstrumentNumbers, AnythingElseIsGarbled) {
    for (const char *text : NOT_NUMBERS) {
        SCOPED_TRACE(text);
        double value = -7.0;
        InstrumentFault fault;
        ASSERT_EQ(ParseInstrumentNumber(text, (int32_t)strlen(text), "READ?", &value, &fault), -1);
        EXPECT_EQ(fault.code, INSTRUMENT_ERR_GARBLED);
        EXPECT_EQ(value, -7.0);
    }
}

TEST(InstrumentNumbers, TheDetailQuotesTheReplyEscaped) {
    double value = 0.0;
    InstrumentFault fault;
    const char text[] = "1.0\x1b[2J";
    ASSERT_EQ(ParseInstrumentNumber(text, (int32_t)strlen(text), "MEAS:TEMP?", &value, &fault), -1);
    EXPECT_STREQ(fault.detail, "MEAS:TEMP? answered \"1.0\\x1b[2J\", not a number");
    // Only length bytes are read: the rest of a list is not this number.
    ASSERT_EQ(ParseInstrumentNumber("2.5,3.5", 3, "READ?", &value, &fault), 0);
    EXPECT_EQ(value, 2.5);
}

}  // namespace
