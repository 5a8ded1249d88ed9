#include <gtest/gtest.h>

#include <math.h>
#include <string>

#include "frontend/console_input.h"
#include "tests/support/test_support.h"

namespace {

// Feeds the console reader from a string for the life of the fixture.
class ConsoleInputTest : public ::testing::Test {
protected:
    void Feed(const std::string &text) {
        text_ = text;
        source = testsupport::TypedText(text_);
        SetConsoleByteSource(testsupport::ReadTypedByte, &source);
    }
    // What a conversion left behind on its line, line end included.
    std::string Rest() {
        std::string rest;
        char c = 0;
        while (ScanChar(&c) == CONSOLE_READ_OK) {
            rest += c;
            if (c == '\n')
                break;
        }
        return rest;
    }
    void TearDown() override { SetConsoleByteSource(nullptr, nullptr); }
    std::string text_;
    testsupport::TypedBytes source;
};

struct IntCase {
    const char *input;
    int result;
    int32_t value;
    const char *rest;
};

TEST_F(ConsoleInputTest, IntConversion) {
    const IntCase cases[] = {
        {" \n 7\n", CONSOLE_READ_OK, 7, "\n"},
        {"3.7\n", CONSOLE_READ_OK, 3, ".7\n"},
        {"12abc\n", CONSOLE_READ_OK, 12, "abc\n"},
        {"+\n", CONSOLE_READ_FAILED, 0, "\n"},
        {"-\n", CONSOLE_READ_FAILED, 0, "\n"},
        {"abc\n", CONSOLE_READ_FAILED, 0, "abc\n"},
        {"-12\n", CONSOLE_READ_OK, -12, "\n"},
        {"+0012\n", CONSOLE_READ_OK, 12, "\n"},
        {"0x10\n", CONSOLE_READ_OK, 0, "x10\n"},
        {"2147483647\n", CONSOLE_READ_OK, 2147483647, "\n"},
        {"-2147483648\n", CONSOLE_READ_OK, INT32_MIN, "\n"},
        {"2147483648\n", CONSOLE_READ_FAILED, 0, "\n"},
        {"-2147483649\n", CONSOLE_READ_FAILED, 0, "\n"},
        {"99999999999999999999999\n", CONSOLE_READ_FAILED, 0, "\n"},
        {"\r\n5\r\n", CONSOLE_READ_OK, 5, "\r\n"},
        {"\t\v\f 8 9\n", CONSOLE_READ_OK, 8, " 9\n"},
        {"", CONSOLE_READ_ENDED, 0, ""},
        {" \n\n", CONSOLE_READ_ENDED, 0, ""},
        {"-", CONSOLE_READ_ENDED, 0, ""},
        // A last line cut off before its line end is no entry.
        {"42", CONSOLE_READ_ENDED, 0, ""},
        {"\n42", CONSOLE_READ_ENDED, 0, ""},
        {"42 \r", CONSOLE_READ_ENDED, 0, ""},
        // One sign at most.
        {"+-25\n", CONSOLE_READ_FAILED, 0, "-25\n"},
        {"--25\n", CONSOLE_READ_FAILED, 0, "-25\n"},
    };
    for (const IntCase &c : cases) {
        SCOPED_TRACE(c.input);
        Feed(c.input);
        int32_t value = 0;
        EXPECT_EQ(ScanInt(&value), c.result);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(Rest(), c.rest);
    }
}

struct DoubleCase {
    const char *input;
    int result;
    double value;
    const char *rest;
};

TEST_F(ConsoleInputTest, DoubleConversion) {
    const DoubleCase cases[] = {
        {".5\n", CONSOLE_READ_OK, 0.5, "\n"},
        {"5.\n", CONSOLE_READ_OK, 5.0, "\n"},
        {"1e5\n", CONSOLE_READ_OK, 100000.0, "\n"},
        {"1E+2x\n", CONSOLE_READ_OK, 100.0, "x\n"},
        {"2.5e-1\n", CONSOLE_READ_OK, 0.25, "\n"},
        {"1e\n", CONSOLE_READ_OK, 1.0, "\n"},
        {"3.7\n", CONSOLE_READ_OK, 3.7, "\n"},
        {"-1.234567\n", CONSOLE_READ_OK, -1.234567, "\n"},
        {"12abc\n", CONSOLE_READ_OK, 12.0, "abc\n"},
        {"0x10\n", CONSOLE_READ_OK, 0.0, "x10\n"},
        {"0.1\n", CONSOLE_READ_OK, 0.1, "\n"},
        {"1.7976931348623157e308\n", CONSOLE_READ_OK, 1.7976931348623157e308, "\n"},
        {"4.9406564584124654e-324\n", CONSOLE_READ_OK, 4.9406564584124654e-324, "\n"},
        {"1e-999999\n", CONSOLE_READ_OK, 0.0, "\n"},
        {"inf\n", CONSOLE_READ_FAILED, 0.0, "inf\n"},
        {"nan\n", CONSOLE_READ_FAILED, 0.0, "nan\n"},
        {"+\n", CONSOLE_READ_FAILED, 0.0, "\n"},
        {"-\n", CONSOLE_READ_FAILED, 0.0, "\n"},
        {".\n", CONSOLE_READ_FAILED, 0.0, "\n"},
        {"1e999999\n", CONSOLE_READ_FAILED, 0.0, "\n"},
        {"1.8e308\n", CONSOLE_READ_FAILED, 0.0, "\n"},
        {"", CONSOLE_READ_ENDED, 0.0, ""},
        {"2", CONSOLE_READ_ENDED, 0.0, ""},
        {"25.5", CONSOLE_READ_ENDED, 0.0, ""},
        {"\n\n0.3", CONSOLE_READ_ENDED, 0.0, ""},
        {"+-25\n", CONSOLE_READ_FAILED, 0.0, "-25\n"},
        {"+-0.3\n", CONSOLE_READ_FAILED, 0.0, "-0.3\n"},
        {"-+0.3\n", CONSOLE_READ_FAILED, 0.0, "+0.3\n"},
    };
    for (const DoubleCase &c : cases) {
        SCOPED_TRACE(c.input);
        Feed(c.input);
        double value = 0.0;
        EXPECT_EQ(ScanDouble(&value), c.result);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(Rest(), c.rest);
    }
}

TEST_F(ConsoleInputTest, LongNumbersKeepTheirValueInFixedSpace) {
    // 1.5 followed by a thousand zeros and a final digit that only matters
    // past the last bit a double holds.
    Feed("1.5" + std::string(1000, '0') + "1\n");
    double value = 0.0;
    EXPECT_EQ(ScanDouble(&value), CONSOLE_READ_OK);
    EXPECT_EQ(value, 1.5);

    // The exact halfway point between 1 and the next double, then a tiny
    // excess 900 digits on: only that excess makes it round up.
    Feed("1.00000000000000011102230246251565404236316680908203125" + std::string(900, '0') + "1\n");
    EXPECT_EQ(ScanDouble(&value), CONSOLE_READ_OK);
    EXPECT_EQ(value, nextafter(1.0, 2.0));

    Feed("1" + std::string(400, '0') + "\n");
    EXPECT_EQ(ScanDouble(&value), CONSOLE_READ_FAILED);

    Feed("0." + std::string(400, '0') + "5\n");
    EXPECT_EQ(ScanDouble(&value), CONSOLE_READ_OK);
    EXPECT_EQ(value, 0.0);
}

TEST_F(ConsoleInputTest, WordIsCutAfterFifteenCharacters) {
    Feed("  192.168.100.200.17.4 x\n");
    char word[CONSOLE_WORD_SIZE] = {};
    EXPECT_EQ(ScanWord(word), CONSOLE_READ_OK);
    EXPECT_STREQ(word, "192.168.100.200");
    EXPECT_EQ(Rest(), ".17.4 x\n");

    Feed("\n\n10.0.0.1\r\n");
    EXPECT_EQ(ScanWord(word), CONSOLE_READ_OK);
    EXPECT_STREQ(word, "10.0.0.1");

    Feed("  \n");
    EXPECT_EQ(ScanWord(word), CONSOLE_READ_ENDED);

    Feed("10.0.0.1");
    EXPECT_EQ(ScanWord(word), CONSOLE_READ_ENDED);
}

TEST_F(ConsoleInputTest, CharTakesWhiteSpaceAndLineEnds) {
    Feed("\nyes\n");
    char c = 0;
    EXPECT_EQ(ScanChar(&c), CONSOLE_READ_OK);
    EXPECT_EQ(c, '\n');
    EXPECT_EQ(ScanChar(&c), CONSOLE_READ_OK);
    EXPECT_EQ(c, 'y');
    EXPECT_EQ(Rest(), "es\n");
    EXPECT_EQ(ScanChar(&c), CONSOLE_READ_ENDED);

    // An answer with no line end at the end of input is no answer: "y" is
    // not taken, and the line before it is still whole.
    Feed("n\ny");
    ASSERT_EQ(ScanChar(&c), CONSOLE_READ_OK);
    EXPECT_EQ(c, 'n');
    EXPECT_EQ(Rest(), "\n");
    EXPECT_EQ(ScanChar(&c), CONSOLE_READ_ENDED);
}

TEST_F(ConsoleInputTest, DiscardDropsOnlyTheRestOfTheCurrentLine) {
    Feed("12abc\n7\n");
    int32_t value = 0;
    ASSERT_EQ(ScanInt(&value), CONSOLE_READ_OK);
    DiscardPendingInput();
    EXPECT_EQ(ScanInt(&value), CONSOLE_READ_OK);
    EXPECT_EQ(value, 7);

    // At the start of a line there is nothing pending: the next line stays.
    Feed("5\n");
    DiscardPendingInput();
    EXPECT_EQ(ScanInt(&value), CONSOLE_READ_OK);
    EXPECT_EQ(value, 5);

    // A conversion that consumed its line end leaves nothing to discard.
    Feed("y\n3\n");
    char c = 0;
    ASSERT_EQ(ScanChar(&c), CONSOLE_READ_OK);
    ASSERT_EQ(ScanChar(&c), CONSOLE_READ_OK);
    DiscardPendingInput();
    EXPECT_EQ(ScanInt(&value), CONSOLE_READ_OK);
    EXPECT_EQ(value, 3);
}

TEST_F(ConsoleInputTest, LongLineUpToTheLimitIsDiscardedWhole) {
    // With its line end the line is just CONSOLE_LINE_LIMIT bytes: held whole.
    Feed(std::string(CONSOLE_LINE_LIMIT - 1, '9') + "\n4\n");
    int32_t value = 0;
    EXPECT_EQ(ScanInt(&value), CONSOLE_READ_FAILED);
    DiscardPendingInput();
    EXPECT_EQ(ScanInt(&value), CONSOLE_READ_OK);
    EXPECT_EQ(value, 4);

    Feed(std::string(CONSOLE_LINE_LIMIT - 1, 'x') + "\n2.5\n");
    double volts = 0.0;
    EXPECT_EQ(ScanDouble(&volts), CONSOLE_READ_FAILED);
    DiscardPendingInput();
    EXPECT_EQ(ScanDouble(&volts), CONSOLE_READ_OK);
    EXPECT_EQ(volts, 2.5);
}

// Counts the bytes it hands out; endless, as /dev/zero is.
int EndlessZeros(void *context) {
    ++*static_cast<size_t *>(context);
    return 0;
}

TEST_F(ConsoleInputTest, LineRunningOnPastTheLimitIsTheEndOfInput) {
    // CONSOLE_LINE_LIMIT bytes with no line end: the input has ended, for
    // every conversion, and nothing more is read.
    const std::string lines[] = {std::string(CONSOLE_LINE_LIMIT, '9') + "\n4\n",
                                 std::string(100000, 'x') + "\n2.5\n", "3" + std::string(CONSOLE_LINE_LIMIT, ' ') + "\n"};
    for (const std::string &line : lines) {
        Feed(line);
        double volts = 0.0;
        EXPECT_EQ(ScanDouble(&volts), CONSOLE_READ_ENDED);
        EXPECT_EQ(source.next, (size_t)CONSOLE_LINE_LIMIT);
        DiscardPendingInput();
        int32_t value = 0;
        EXPECT_EQ(ScanInt(&value), CONSOLE_READ_ENDED);
        EXPECT_EQ(source.next, (size_t)CONSOLE_LINE_LIMIT);
    }

    size_t taken = 0;
    SetConsoleByteSource(EndlessZeros, &taken);
    char c = 0;
    char word[CONSOLE_WORD_SIZE] = {};
    EXPECT_EQ(ScanChar(&c), CONSOLE_READ_ENDED);
    EXPECT_EQ(ScanWord(word), CONSOLE_READ_ENDED);
    EXPECT_EQ(taken, (size_t)CONSOLE_LINE_LIMIT);
}

}  // namespace
