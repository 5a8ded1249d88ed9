#include <gtest/gtest.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>

#include "frontend/console_input.h"
#include "tests/support/test_support.h"

namespace {

enum Conversion { INT, DOUBLE, WORD, CHAR };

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
    // One conversion, its item as text ("%.17g" for a double).
    int Scan(Conversion conversion, std::string *item) {
        item->clear();
        int32_t integer = 0;
        double real = 0.0;
        char word[CONSOLE_WORD_SIZE] = {};
        char c = 0;
        int result = CONSOLE_READ_FAILED;
        char text[32] = "";
        switch (conversion) {
        case INT:
            result = ScanInt(&integer);
            snprintf(text, sizeof text, "%d", (int)integer);
            break;
        case DOUBLE:
            result = ScanDouble(&real);
            snprintf(text, sizeof text, "%.17g", real);
            break;
        case WORD:
            result = ScanWord(word);
            snprintf(text, sizeof text, "%s", word);
            break;
        case CHAR:
            result = ScanChar(&c);
            text[0] = c;
            text[1] = '\0';
            break;
        }
        if (result == CONSOLE_READ_OK)
            *item = text;
        return result;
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
        {"-", CONSOLE_READ_FAILED, 0, ""},  // a sign cut off by the end of input: no number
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
}

// A last line that the end of input cuts off before its line end, under
// each rule: the conversions read its bytes as they would read them with a
// line end after them (vantrel-cal), or it is no entry (vantrel-device).
struct CutCase {
    Conversion conversion;
    const char *input;
    int result;        // with the cut line read
    const char *item;  // the item it reads, as text
    const char *rest;  // what it leaves of the line
};

// An expected item as Scan shows it: a double as the C library reads its text.
std::string Shown(Conversion conversion, const char *item) {
    if (conversion != DOUBLE || item[0] == '\0')
        return item;
    char text[32] = "";
    snprintf(text, sizeof text, "%.17g", strtod(item, nullptr));
    return text;
}

TEST_F(ConsoleInputTest, CutLastLineUnderEachRule) {
    const CutCase cases[] = {
        {INT, "42", CONSOLE_READ_OK, "42", ""},
        {INT, "13", CONSOLE_READ_OK, "13", ""},
        {INT, "\n\n42", CONSOLE_READ_OK, "42", ""},
        {INT, "42 \r", CONSOLE_READ_OK, "42", " \r"},
        {INT, "-7", CONSOLE_READ_OK, "-7", ""},
        {INT, "3.7", CONSOLE_READ_OK, "3", ".7"},
        {INT, "x", CONSOLE_READ_FAILED, "", "x"},
        // A sign, or a point, that the end of input cuts off before any digit
        // is a conversion that fails, as the C library's does (no digit, but
        // a byte of the item taken), not the end of input.
        {INT, "-", CONSOLE_READ_FAILED, "", ""},
        {INT, "\n+", CONSOLE_READ_FAILED, "", ""},
        {INT, " \t", CONSOLE_READ_ENDED, "", ""},
        {DOUBLE, "2", CONSOLE_READ_OK, "2", ""},
        {DOUBLE, "25.5", CONSOLE_READ_OK, "25.5", ""},
        {DOUBLE, "\n\n0.3", CONSOLE_READ_OK, "0.3", ""},
        {DOUBLE, "0.980492", CONSOLE_READ_OK, "0.980492", ""},
        {DOUBLE, "26,06", CONSOLE_READ_OK, "26", ",06"},
        {DOUBLE, "1e", CONSOLE_READ_OK, "1", ""},
        {DOUBLE, "2.5e-1", CONSOLE_READ_OK, "0.25", ""},
        {DOUBLE, "abc", CONSOLE_READ_FAILED, "", "abc"},
        {DOUBLE, ".", CONSOLE_READ_FAILED, "", ""},
        {DOUBLE, "-", CONSOLE_READ_FAILED, "", ""},
        {DOUBLE, " -.", CONSOLE_READ_FAILED, "", ""},
        {WORD, "10.0.0.1", CONSOLE_READ_OK, "10.0.0.1", ""},
        {WORD, " 192.168.100.200.17", CONSOLE_READ_OK, "192.168.100.200", ".17"},
        {WORD, "\n\t", CONSOLE_READ_ENDED, "", ""},
        {CHAR, "y", CONSOLE_READ_OK, "y", ""},
        {CHAR, "yes", CONSOLE_READ_OK, "y", "es"},
        {CHAR, " ", CONSOLE_READ_OK, " ", ""},
        {CHAR, "", CONSOLE_READ_ENDED, "", ""},
    };
    for (const CutCase &c : cases) {
        SCOPED_TRACE(c.input);
        Feed(c.input);
        std::string item;
        EXPECT_EQ(Scan(c.conversion, &item), c.result);
        EXPECT_EQ(item, Shown(c.conversion, c.item));
        EXPECT_EQ(Rest(), c.rest);
        // The input has ended for good after the cut line.
        EXPECT_EQ(Scan(c.conversion, &item), CONSOLE_READ_ENDED);

        SetConsoleCutLine(CONSOLE_CUT_LINE_IS_END);
        Feed(c.input);
        EXPECT_EQ(Scan(c.conversion, &item), CONSOLE_READ_ENDED);
        EXPECT_EQ(source.next, strlen(c.input));  // the whole cut line taken, and nothing is left
        SetConsoleCutLine(CONSOLE_CUT_LINE_READ);
    }

    // The lines before a cut one are whole under either rule.
    for (ConsoleCutLine rule : {CONSOLE_CUT_LINE_READ, CONSOLE_CUT_LINE_IS_END}) {
        SetConsoleCutLine(rule);
        Feed("n\ny");
        char c = 0;
        ASSERT_EQ(ScanChar(&c), CONSOLE_READ_OK);
        EXPECT_EQ(c, 'n');
        EXPECT_EQ(Rest(), "\n");
        int read = ScanChar(&c);
        if (rule == CONSOLE_CUT_LINE_READ) {
            EXPECT_EQ(read, CONSOLE_READ_OK);
            EXPECT_EQ(c, 'y');
        } else {
            EXPECT_EQ(read, CONSOLE_READ_ENDED);
        }
    }
    SetConsoleCutLine(CONSOLE_CUT_LINE_READ);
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
    // every conversion and under either rule for a cut line (a line that
    // long is no answer, cut or not), and nothing more is read.
    const std::string lines[] = {std::string(CONSOLE_LINE_LIMIT, '9') + "\n4\n",
                                 std::string(100000, 'x') + "\n2.5\n", "3" + std::string(CONSOLE_LINE_LIMIT, ' ') + "\n",
                                 std::string(CONSOLE_LINE_LIMIT, '7')};
    for (const std::string &line : lines) {
        for (ConsoleCutLine rule : {CONSOLE_CUT_LINE_READ, CONSOLE_CUT_LINE_IS_END}) {
            SetConsoleCutLine(rule);
            Feed(line);
            double volts = 0.0;
            EXPECT_EQ(ScanDouble(&volts), CONSOLE_READ_ENDED);
            EXPECT_EQ(source.next, (size_t)CONSOLE_LINE_LIMIT);
            DiscardPendingInput();
            int32_t value = 0;
            EXPECT_EQ(ScanInt(&value), CONSOLE_READ_ENDED);
            EXPECT_EQ(source.next, (size_t)CONSOLE_LINE_LIMIT);
        }
    }
    SetConsoleCutLine(CONSOLE_CUT_LINE_READ);

    size_t taken = 0;
    SetConsoleByteSource(EndlessZeros, &taken);
    char c = 0;
    char word[CONSOLE_WORD_SIZE] = {};
    EXPECT_EQ(ScanChar(&c), CONSOLE_READ_ENDED);
    EXPECT_EQ(ScanWord(word), CONSOLE_READ_ENDED);
    EXPECT_EQ(taken, (size_t)CONSOLE_LINE_LIMIT);
}

}  // namespace
