#include <math.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "numbers/number_scan.h"

// The one number scanner against grammars of the test's own, one for each
// of its parameters' settings that the programs use, each expectation
// worked out by hand; and the decimals of a resolution.

namespace {

// vantrel-cal's "%lf": '+', a bare point, "1e" as 1, tiny as zero.
const NumberGrammar LOOSE = {true, true, true, true};
// The tool's files: digits on both sides of a point, no '+'.
const NumberGrammar STRICT = {false, false, false, true};
// An instrument's reply: '+', a bare point, nothing beyond a double.
const NumberGrammar REPLY = {true, true, false, false};

struct WholeCase {
    const char *text;
    const NumberGrammar *grammar;
    int result;
    double value;      // when NUMBER_SCAN_OK
    double lastDigit;  // when NUMBER_SCAN_OK
};

const WholeCase WHOLE[] = {
    {"0.980492", &STRICT, NUMBER_SCAN_OK, 0.980492, 1e-6},
    {"-0.5", &STRICT, NUMBER_SCAN_OK, -0.5, 0.1},
    {"12", &STRICT, NUMBER_SCAN_OK, 12.0, 1.0},
    {"1.25e-3", &STRICT, NUMBER_SCAN_OK, 0.00125, 1e-5},
    {"1e2", &STRICT, NUMBER_SCAN_OK, 100.0, 100.0},
    {"0.500", &STRICT, NUMBER_SCAN_OK, 0.5, 1e-3},
    {"4.5E+1", &STRICT, NUMBER_SCAN_OK, 45.0, 1.0},
    // A sign of one's own, a bare point, an exponent with no digits: each
    // a setting of the grammar.
    {"+5", &STRICT, NUMBER_SCAN_MALFORMED, 0, 0},
    {"+5", &LOOSE, NUMBER_SCAN_OK, 5.0, 1.0},
    {".5", &STRICT, NUMBER_SCAN_MALFORMED, 0, 0},
    {".5", &REPLY, NUMBER_SCAN_OK, 0.5, 0.1},
    {"5.", &STRICT, NUMBER_SCAN_MALFORMED, 0, 0},
    {"5.", &REPLY, NUMBER_SCAN_OK, 5.0, 1.0},
    {"5.e3", &STRICT, NUMBER_SCAN_MALFORMED, 0, 0},
    {"5.e3", &LOOSE, NUMBER_SCAN_OK, 5000.0, 1000.0},
    {"1e", &STRICT, NUMBER_SCAN_MALFORMED, 0, 0},
    {"1e", &REPLY, NUMBER_SCAN_MALFORMED, 0, 0},
    {"1e", &LOOSE, NUMBER_SCAN_OK, 1.0, 1.0},
    {"1e+", &LOOSE, NUMBER_SCAN_OK, 1.0, 1.0},
    // Beyond a double: too large for every grammar; too small, zero or not.
    {"1e400", &LOOSE, NUMBER_SCAN_TOO_LARGE, 0, 0},
    {"-2e308", &STRICT, NUMBER_SCAN_TOO_LARGE, 0, 0},
    {"1e-400", &LOOSE, NUMBER_SCAN_OK, 0.0, 0.0},
    {"1e-400", &REPLY, NUMBER_SCAN_TOO_SMALL, 0, 0},
    {"0e-400", &REPLY, NUMBER_SCAN_OK, 0.0, 0.0},
    {"1e-320", &REPLY, NUMBER_SCAN_OK, 1e-320, 1e-320},
    // Never a number.
    {"", &LOOSE, NUMBER_SCAN_MALFORMED, 0, 0},
    {"-", &LOOSE, NUMBER_SCAN_MALFORMED, 0, 0},
    {".", &LOOSE, NUMBER_SCAN_MALFORMED, 0, 0},
    {"e5", &LOOSE, NUMBER_SCAN_MALFORMED, 0, 0},
    {".e5", &LOOSE, NUMBER_SCAN_MALFORMED, 0, 0},
    {"+-1", &LOOSE, NUMBER_SCAN_MALFORMED, 0, 0},
    {"--1", &LOOSE, NUMBER_SCAN_MALFORMED, 0, 0},
    {"1.2.3", &LOOSE, NUMBER_SCAN_MALFORMED, 0, 0},
    {"1e5e", &LOOSE, NUMBER_SCAN_MALFORMED, 0, 0},
    {"1 2", &LOOSE, NUMBER_SCAN_MALFORMED, 0, 0},
    {"1,5", &LOOSE, NUMBER_SCAN_MALFORMED, 0, 0},
    {"0x10", &LOOSE, NUMBER_SCAN_MALFORMED, 0, 0},
    {"inf", &LOOSE, NUMBER_SCAN_MALFORMED, 0, 0},
    {"nan", &REPLY, NUMBER_SCAN_MALFORMED, 0, 0},
};

TEST(NumberScan, ReadsAWholeTextByItsGrammar) {
    for (const WholeCase &c : WHOLE) {
        SCOPED_TRACE(std::string(c.text) + (c.grammar == &LOOSE ? " loose" : c.grammar == &STRICT ? " strict" : " reply"));
        double value = -7.0;
        double lastDigit = -7.0;
        ASSERT_EQ(ScanNumber(c.text, strlen(c.text), c.grammar, &value, &lastDigit), c.result);
        if (c.result == NUMBER_SCAN_OK) {
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(lastDigit, c.lastDigit);
        } else {
            EXPECT_EQ(value, -7.0) << "nothing is stored from what is no number";
        }
    }
    double value = 1.0;
    ASSERT_EQ(ScanNumber("-1e-400", 7, &LOOSE, &value, nullptr), NUMBER_SCAN_OK);
    EXPECT_TRUE(value == 0.0 && signbit(value)) << "zero of its sign";
}

TEST(NumberScan, RoundsToTheNearestDoubleWhateverItsLength) {
    // 2^53 + 1 = 9007199254740993 lies halfway between two doubles and
    // rounds to the even one, ...2992; any digit beyond it that is not
    // zero, however far (past the 800 digits kept), tips it to ...2994.
    double value = 0.0;
    ASSERT_EQ(ScanNumber("9007199254740993", 16, &STRICT, &value, nullptr), NUMBER_SCAN_OK);
    EXPECT_EQ(value, 9007199254740992.0);
    std::string above = "9007199254740993." + std::string(900, '0') + "1";
    ASSERT_EQ(ScanNumber(above.data(), above.size(), &STRICT, &value, nullptr), NUMBER_SCAN_OK);
    EXPECT_EQ(value, 9007199254740994.0);
    std::string zeros = "0." + std::string(1000, '0') + "5e1002";
    ASSERT_EQ(ScanNumber(zeros.data(), zeros.size(), &STRICT, &value, nullptr), NUMBER_SCAN_OK);
    EXPECT_EQ(value, 50.0);
    ASSERT_EQ(ScanNumber("0.1", 3, &STRICT, &value, nullptr), NUMBER_SCAN_OK);
    EXPECT_EQ(value, 0.1);
}

// What a console reader takes of its input: each character that continues
// the number, and not the one after it.
struct StreamCase {
    const char *input;
    const char *taken;
    int result;
    double value;
};

const StreamCase STREAMS[] = {
    {"12abc", "12", NUMBER_SCAN_OK, 12.0},
    {"1e+x", "1e+", NUMBER_SCAN_OK, 1.0},
    {"-.5e-1z", "-.5e-1", NUMBER_SCAN_OK, -0.05},
    {"3.7\n", "3.7", NUMBER_SCAN_OK, 3.7},
    {"26,06", "26", NUMBER_SCAN_OK, 26.0},
    {"1.2.3", "1.2", NUMBER_SCAN_OK, 1.2},
    {".e5", ".", NUMBER_SCAN_MALFORMED, 0},
    {"-x", "-", NUMBER_SCAN_MALFORMED, 0},
    {"--5", "-", NUMBER_SCAN_MALFORMED, 0},
    {"abc", "", NUMBER_SCAN_MALFORMED, 0},
};

TEST(NumberScan, TakesACharacterAtATimeAndNoneBeyondTheNumber) {
    for (const StreamCase &c : STREAMS) {
        SCOPED_TRACE(c.input);
        NumberScan scan;
        StartNumberScan(&scan, &LOOSE);
        std::string taken;
        for (const char *at = c.input; *at != '\0' && TakeNumberCharacter(&scan, *at); at++)
            taken += *at;
        EXPECT_EQ(taken, c.taken);
        double value = -7.0;
        ASSERT_EQ(EndNumberScan(&scan, &value), c.result);
        if (c.result == NUMBER_SCAN_OK)
            EXPECT_EQ(value, c.value);
    }
}

TEST(NumberScan, TheDecimalsOfAResolution) {
    // The fewest decimals whose last digit is no coarser than it.
    const struct {
        double resolution;
        int32_t decimals;
    } cases[] = {{1e-6, 6}, {1e-5, 5},   {1.0000001e-6, 6}, {2e-6, 6},  {5e-7, 7}, {0.5, 1},
                 {1.0, 0},  {10.0, 0}, {0.01, 2},         {1e-10, 9}, {0.0, 9}};
    for (const auto &c : cases)
        EXPECT_EQ(DecimalsOfResolution(c.resolution), c.decimals) << c.resolution;
}

}  // namespace
