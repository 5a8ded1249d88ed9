/*
 * Holds ParseInstrumentNumber to two tables, one of texts that must convert and one of texts that
 * must be refused with a given fault code. Both loops start value at -7.0, which no case expects,
 * so a result left unwritten shows in the first and one written on failure shows in the second.
 * The last test checks how a refused reply is quoted in the detail, and that the length argument
 * bounds what is read.
 */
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
        // The comparison is exact, so the parser must round to the same double as the compiler
        // does for the literal. Equality ignores the sign of zero: -0.0 passes as 0.0.
        EXPECT_EQ(value, c.value);
    }
}

struct RefusedCase {
    const char *text;
    int32_t code;
};

// A finite magnitude from 1E37 up is an overload, whatever its sign: +99E36 is 9.9E37 and refused
// as one, while 9.8E36 converts. Beyond a double's range the text is garbled at both ends: 1e400
// would be infinite and 1e-400 would round to zero, though the subnormal 1e-320 is still a number.
const RefusedCase REFUSED[] = {
    // The overload mark in every spelling a meter may use.
    {"+9.9E37", INSTRUMENT_ERR_OVERLOAD}, {"9.9E37", INSTRUMENT_ERR_OVERLOAD},
    {"-9.9E37", INSTRUMENT_ERR_OVERLOAD}, {"+9.90000000E+37", INSTRUMENT_ERR_OVERLOAD},
    {"-9.90000000E+37", INSTRUMENT_ERR_OVERLOAD}, {"9.9e+37", INSTRUMENT_ERR_OVERLOAD},
    {"+99E36", INSTRUMENT_ERR_OVERLOAD}, {"9.91E37", INSTRUMENT_ERR_OVERLOAD},
    {"1E37", INSTRUMENT_ERR_OVERLOAD}, {"OVLD", INSTRUMENT_ERR_OVERLOAD},
    {"-OVLD", INSTRUMENT_ERR_OVERLOAD}, {"ovld", INSTRUMENT_ERR_OVERLOAD},
    {"+OVERLOAD", INSTRUMENT_ERR_OVERLOAD}, {"OL", INSTRUMENT_ERR_OVERLOAD},
    {" OVL ", INSTRUMENT_ERR_OVERLOAD},
    // Anything else that is not one finite number.
    {"", INSTRUMENT_ERR_GARBLED}, {" ", INSTRUMENT_ERR_GARBLED}, {"+", INSTRUMENT_ERR_GARBLED},
    {"-", INSTRUMENT_ERR_GARBLED}, {".", INSTRUMENT_ERR_GARBLED}, {"e5", INSTRUMENT_ERR_GARBLED},
    {"1e", INSTRUMENT_ERR_GARBLED}, {"1e+", INSTRUMENT_ERR_GARBLED}, {"1.2.3", INSTRUMENT_ERR_GARBLED},
    {"1,5", INSTRUMENT_ERR_GARBLED}, {"0x10", INSTRUMENT_ERR_GARBLED}, {"inf", INSTRUMENT_ERR_GARBLED},
    {"-inf", INSTRUMENT_ERR_GARBLED}, {"nan", INSTRUMENT_ERR_GARBLED}, {"NaN", INSTRUMENT_ERR_GARBLED},
    {"1 2", INSTRUMENT_ERR_GARBLED}, {"--1", INSTRUMENT_ERR_GARBLED}, {"+-1", INSTRUMENT_ERR_GARBLED},
    {"1e400", INSTRUMENT_ERR_GARBLED}, {"1e-400", INSTRUMENT_ERR_GARBLED}, {"1.0V", INSTRUMENT_ERR_GARBLED},
    {"\"1.0\"", INSTRUMENT_ERR_GARBLED}, {"\xef\xbc\x91", INSTRUMENT_ERR_GARBLED},  // a full-width 1
};

TEST(InstrumentNumbers, RefusesTheOverloadMarkAndWhatIsNotANumber) {
    for (const RefusedCase &c : REFUSED) {
        SCOPED_TRACE(c.text);
        double value = -7.0;
        InstrumentFault fault;
        ASSERT_EQ(ParseInstrumentNumber(c.text, (int32_t)strlen(c.text), "READ?", &value, &fault), -1);
        EXPECT_EQ(fault.code, c.code);
        EXPECT_EQ(value, -7.0);
    }
}

TEST(InstrumentNumbers, TheDetailQuotesTheReplyEscaped) {
    double value = 0.0;
    InstrumentFault fault;
    // The hex escape stops at '[', which is no hex digit, so the text holds a single escape byte.
    // The detail must show it as four printable characters.
    const char text[] = "1.0\x1b[2J";
    ASSERT_EQ(ParseInstrumentNumber(text, (int32_t)strlen(text), "the reply to MEAS:TEMP?", &value, &fault), -1);
    EXPECT_STREQ(fault.detail, "the reply to MEAS:TEMP? was \"1.0\\x1b[2J\", not a number");
    // Only length bytes are read: the rest of a list is not this number.
    ASSERT_EQ(ParseInstrumentNumber("2.5,3.5", 3, "READ?", &value, &fault), 0);
    EXPECT_EQ(value, 2.5);
}

}  // namespace
