// What every part of vantrel-device shares: numbers without the locale,
// the calendar and the clock, the rule for a free text, and how a
// message shows a user's text.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"
#include "vantrel-device/basics/calendar.h"
#include "vantrel-device/basics/clock.h"
#include "vantrel-device/basics/free_text.h"
#include "vantrel-device/basics/number_text.h"
#include "vantrel-device/basics/problem.h"

namespace {

struct NumberCase {
    const char *text;
    int expected;
    double value;
};

TEST(NumberText, AcceptsOnlyPlainDecimalNumbers) {
    const NumberCase cases[] = {
        {"0", NUMBER_OK, 0.0},
        {"-0", NUMBER_OK, -0.0},
        {"842.79835390946494", NUMBER_OK, 842.79835390946494},
        {"3.814697265625e-05", NUMBER_OK, 3.814697265625e-05},
        {"1E+3", NUMBER_OK, 1000.0},
        {"4.9406564584124654e-324", NUMBER_OK, 4.9406564584124654e-324},
        {"1.7976931348623157e+308", NUMBER_OK, 1.7976931348623157e+308},
        {"1e-400", NUMBER_OK, 0.0},
        {"1.8e308", NUMBER_NOT_FINITE, 0.0},
        {"inf", NUMBER_NOT_FINITE, 0.0},
        {"-INF", NUMBER_NOT_FINITE, 0.0},
        {"NaN", NUMBER_NOT_FINITE, 0.0},
        {"", NUMBER_MALFORMED, 0.0},
        {"-", NUMBER_MALFORMED, 0.0},
        {"+1", NUMBER_MALFORMED, 0.0},
        {"1.", NUMBER_MALFORMED, 0.0},
        {".5", NUMBER_MALFORMED, 0.0},
        {"1,5", NUMBER_MALFORMED, 0.0},
        {"1e", NUMBER_MALFORMED, 0.0},
        {"1e+", NUMBER_MALFORMED, 0.0},
        {"0x10", NUMBER_MALFORMED, 0.0},
        {" 1", NUMBER_MALFORMED, 0.0},
        {"1 ", NUMBER_MALFORMED, 0.0},
        {"--1", NUMBER_MALFORMED, 0.0},
    };
    for (const NumberCase &c : cases) {
        double value = 12345.0;
        int parsed = ParseExactNumber(c.text, strlen(c.text), &value);
        EXPECT_EQ(parsed, c.expected) << "'" << c.text << "'";
        if (parsed == NUMBER_OK && c.expected == NUMBER_OK) {
            EXPECT_EQ(memcmp(&value, &c.value, sizeof value), 0) << "'" << c.text << "' gave " << value;
        }
    }
}

TEST(NumberText, WritesWhatPrintfWritesInTheCLocale) {
    const double values[] = {0.0, -0.0, 5e-324, 0.1, 1e23, -842.79835390946494, 1.7976931348623157e308};
    for (double value : values) {
        char ours[NUMBER_TEXT_SIZE];
        char printed[64];
        FormatExactNumber(value, ours);
        snprintf(printed, sizeof printed, "%.17g", value);
        EXPECT_STREQ(ours, printed);
    }
}

struct ShortestCase {
    double value;
    int32_t shift;
    const char *text;
};

// The shortest digits that read back (as a JSON record holds them), the
// point moved by the shift: written out by hand from each value's digits.
TEST(NumberText, WritesTheShortestDigitsWithThePointMoved) {
    const ShortestCase cases[] = {
        {0.0, 0, "0"},
        {-0.0, 3, "-0"},
        {2.0, 0, "2"},
        {0.95, 0, "0.95"},
        {0.00081, 3, "0.81"},
        {-2e-05, 3, "-0.02"},
        {0.1 + 0.2, 3, "300.00000000000004"},  // 0.30000000000000004
        {842.79835390946494, 0, "842.7983539094649"},
        {1e-07, 0, "0.0000001"},
        {1e-08, 0, "1e-8"},
        {1.5e-20, 3, "1.5e-17"},
        {123.0, 3, "123000"},
        {12345.678, -3, "12.345678"},
        {1e16, 0, "10000000000000000"},
        {1e17, 0, "1e17"},
        {5e-324, 0, "5e-324"},
        {-1.7976931348623157e308, 0, "-1.7976931348623157e308"},
    };
    for (const ShortestCase &c : cases) {
        char text[NUMBER_TEXT_SIZE];
        FormatShortestNumber(c.value, c.shift, text);
        EXPECT_STREQ(text, c.text) << c.value << " shifted by " << c.shift;
        // It reads back as the value, shifted: the digits are all there.
        double back = 0.0;
        ASSERT_EQ(ParseExactNumber(text, strlen(text), &back), NUMBER_OK) << text;
        if (c.shift == 0)
            EXPECT_EQ(memcmp(&back, &c.value, sizeof back), 0) << text;
    }
}

TEST(UtcTime, FormatsAndValidatesIso8601) {
    char text[UTC_TEXT_SIZE];
    ASSERT_EQ(FormatUtcTime(0, text), 0);
    EXPECT_STREQ(text, "1970-01-01T00:00:00Z");
    ASSERT_EQ(FormatUtcTime(951782400 + 86399, text), 0);  // the last second of a leap day
    EXPECT_STREQ(text, "2000-02-29T23:59:59Z");
    ASSERT_EQ(FormatUtcStamp(951782400, text), 0);
    EXPECT_STREQ(text, "20000229T000000Z");

    const char *const good[] = {"2000-02-29T00:00:00Z", "2024-12-31T23:59:60Z", "1999-01-01T00:00:00Z"};
    const char *const bad[] = {"1900-02-29T00:00:00Z", "2024-13-01T00:00:00Z", "2024-04-31T00:00:00Z",
                               "2024-01-01T24:00:00Z", "2024-01-01 00:00:00Z", "2024-01-01T00:00:00",
                               "2024-01-01T00:00:00z", "2024-1-01T00:00:00Z",  "2024-01-00T00:00:00Z"};
    for (const char *text_ : good)
        EXPECT_TRUE(IsUtcTimeText(text_, strlen(text_))) << text_;
    for (const char *text_ : bad)
        EXPECT_FALSE(IsUtcTimeText(text_, strlen(text_))) << text_;
}

TEST(Calendar, DaysRoundTripAcrossLeapYearsAndCenturies) {
    EXPECT_EQ(DayNumber("1970-01-01"), 0);
    EXPECT_EQ(DayNumber("2000-03-01") - DayNumber("2000-02-28"), 2);  // 2000 is a leap year
    EXPECT_EQ(DayNumber("2100-03-01") - DayNumber("2100-02-28"), 1);  // 2100 is not
    EXPECT_EQ(UtcSeconds("2026-03-02T10:00:01Z") - UtcSeconds("2026-03-01T10:00:00Z"), 86401);
    const char *days[] = {"0000-03-01", "1969-12-31", "2024-02-29", "2026-12-31", "9999-12-31"};
    for (const char *day : days) {
        char back[DAY_TEXT_SIZE];
        ASSERT_EQ(FormatDay(DayNumber(day), back), 0) << day;
        EXPECT_STREQ(back, day);
    }
    char text[DAY_TEXT_SIZE];
    EXPECT_EQ(FormatDay(DayNumber("9999-12-31") + 1, text), -1);
}

TEST(Calendar, DaysOfTheCalendarAndNoOthers) {
    const char *const good[] = {"2000-02-29", "2024-02-29", "1999-12-31", "0000-01-01", "9999-12-31"};
    const char *const bad[] = {"1900-02-29", "2023-02-29", "2024-13-01", "2024-00-10", "2024-04-31",
                               "2024-01-00", "2024-1-01",  "2024/01/01", "2024-01-011", ""};
    for (const char *day : good)
        EXPECT_TRUE(IsDayText(day, strlen(day))) << day;
    for (const char *day : bad)
        EXPECT_FALSE(IsDayText(day, strlen(day))) << day;
    EXPECT_EQ(DaysInMonth(2100, 2), 28);
    EXPECT_EQ(DaysInMonth(2400, 2), 29);
    EXPECT_EQ(DaysInMonth(2026, 13), 0);
    EXPECT_TRUE(IsDayBefore("2026-12-17", "2026-12-18T00:00:00Z"));
    EXPECT_FALSE(IsDayBefore("2026-12-18", "2026-12-18T23:59:59Z"));
}

TEST(Calendar, MonthsAddedKeepTheirDayOrTheMonthsLast) {
    const struct {
        const char *day;
        int32_t months;
        const char *later;
    } cases[] = {
        {"2026-01-31", 1, "2026-02-28"}, {"2024-01-31", 1, "2024-02-29"}, {"2026-03-15", 12, "2027-03-15"},
        {"2026-11-30", 3, "2027-02-28"}, {"2026-08-31", 1, "2026-09-30"}, {"9999-11-01", 1, "9999-12-01"},
    };
    for (const auto &c : cases) {
        char text[DAY_TEXT_SIZE];
        ASSERT_EQ(AddMonths(c.day, c.months, text), 0) << c.day;
        EXPECT_STREQ(text, c.later) << c.day << " + " << c.months;
    }
    char text[DAY_TEXT_SIZE];
    EXPECT_EQ(AddMonths("9999-12-01", 1, text), -1);
    // A month's first day, from its index since January of the year 0.
    EXPECT_EQ(MonthIndex("2026-03-17"), 2026 * 12 + 2);
    EXPECT_EQ(FirstDayOfMonth(MonthIndex("2026-03-17")), DayNumber("2026-03-01"));
    EXPECT_EQ(FirstDayOfMonth(MonthIndex("2024-12-31")) + 31, FirstDayOfMonth(MonthIndex("2025-01-01")));
}

// Every "now" of the tool: fixed by VANTREL_DEVICE_NOW, refused when that
// is no time, else the system's clock.
class Clock : public testing::Test {
protected:
    void TearDown() override {
        testsupport::SetEnvironment("VANTREL_DEVICE_NOW", nullptr);
        testsupport::SetEnvironment("VANTREL_DEVICE_NOW_AFTER", nullptr);
    }
};

TEST_F(Clock, VantrelDeviceNowFixesTheTime) {
    testsupport::SetEnvironment("VANTREL_DEVICE_NOW", "2026-03-09T08:00:00Z");
    int64_t now = 0;
    ASSERT_EQ(ToolNow("test with", &now), 0);
    // 2026-03-09 is day 20521 since 1970-01-01 (56 years, 14 of them leap).
    EXPECT_EQ(now, (int64_t)20521 * 86400 + 8 * 3600);
    testsupport::SetEnvironment("VANTREL_DEVICE_NOW", "2026-02-30T08:00:00Z");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ToolNow("test with", &now), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vantrel-device: VANTREL_DEVICE_NOW '2026-02-30T08:00:00Z' is not a UTC time YYYY-MM-DDTHH:MM:SSZ\n");
    testsupport::SetEnvironment("VANTREL_DEVICE_NOW", "\x1b[2J");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ToolNow("test with", &now), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("'\\x1b[2J'"), std::string::npos);
    // Every line end is escaped, not only '\n': NEL (C1) and the line separators too.
    const struct {
        const char *value;
        const char *shown;
    } ends[] = {
        {"2026-03-09T08:00:00Z\n", "'2026-03-09T08:00:00Z\\n'"},
        {"2026-03-09T08:00:00Z\r\n", "'2026-03-09T08:00:00Z\\r\\n'"},
        {"2026-03-09T08:00:00Z\xc2\x85", "'2026-03-09T08:00:00Z\\u0085'"},
        {"2026-03-09T08:00:00Z\xe2\x80\xa8", "'2026-03-09T08:00:00Z\\u2028'"},
        {"\xe2\x80\xae" "Z00:00:80T90-30-6202", "'\\u202eZ00:00:80T90-30-6202'"},
    };
    for (const auto &end : ends) {
        testsupport::SetEnvironment("VANTREL_DEVICE_NOW", end.value);
        testing::internal::CaptureStderr();
        EXPECT_EQ(ToolNow("test with", &now), -1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("vantrel-device: VANTREL_DEVICE_NOW ") + end.shown +
                      " is not a UTC time YYYY-MM-DDTHH:MM:SSZ\n");
    }
}

TEST_F(Clock, VantrelDeviceNowAfterStepsTheFixedTimeAfterTheFirstCall) {
    testsupport::SetEnvironment("VANTREL_DEVICE_NOW", "2026-03-09T08:00:00Z");
    int64_t first = 0;
    ASSERT_EQ(ToolNow("test with", &first), 0);  // whatever came before, the first call is now past
    testsupport::SetEnvironment("VANTREL_DEVICE_NOW_AFTER", "2026-03-09T07:00:00Z");
    int64_t later = 0;
    ASSERT_EQ(ToolNow("test with", &later), 0);
    EXPECT_EQ(later, (int64_t)20521 * 86400 + 7 * 3600);
    ASSERT_EQ(ToolNow("test with", &later), 0);
    EXPECT_EQ(later, (int64_t)20521 * 86400 + 7 * 3600);
    testsupport::SetEnvironment("VANTREL_DEVICE_NOW_AFTER", "07:00\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ToolNow("test with", &later), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vantrel-device: VANTREL_DEVICE_NOW_AFTER is not a UTC time YYYY-MM-DDTHH:MM:SSZ\n");
    // Without VANTREL_DEVICE_NOW it is not looked at: the system's clock.
    testsupport::SetEnvironment("VANTREL_DEVICE_NOW", nullptr);
    ASSERT_EQ(ToolNow("test with", &later), 0);
    EXPECT_GT(later, (int64_t)20521 * 86400);
}

TEST_F(Clock, WithoutItTheSystemsClock) {
    int64_t now = 0;
    ASSERT_EQ(ToolNow("test with", &now), 0);
    EXPECT_GT(now, (int64_t)20521 * 86400);  // after this code was written
}

TEST(FreeText, OneToTwoHundredCharactersOfUtf8WithoutAControlCharacter) {
    std::string accented;
    for (int i = 0; i < 200; i++)
        accented += "\xc3\xa9";  // 400 bytes, 200 characters
    const struct {
        std::string text;
        bool free;
    } cases[] = {
        {"J. Doe", true},
        {"M\xc3\xbcller & Co, \xc5\x81\xc3\xb3" "d\xc5\xba", true},
        {std::string(200, 'x'), true},
        {accented, true},
        {"\xf0\x9f\x94\xa7 bench", true},
        {"", false},
        {std::string(201, 'x'), false},
        {accented + "x", false},
        {"a\tb", false},
        {"a\nb", false},
        {"a\x7f", false},
        {"a\xc2\x9b" "2J", false},       // U+009B, a terminal's one-byte CSI
        {"a\xc2\x80", false},          // U+0080, the first of C1
        {"a\xc2\xa0" "b", true},       // U+00A0, just past C1: a no-break space
        // The bidirectional controls, which show a text in another order
        // than it has, and the line separators, which break its line.
        {"C-\xe2\x80\xae" "3811", false},  // U+202E, right-to-left override
        {"\xe2\x80\xaa" "a", false},       // U+202A, the first embedding
        {"a\xe2\x80\xac", false},          // U+202C, pop
        {"a\xe2\x81\xa6" "b", false},      // U+2066, the first isolate
        {"a\xe2\x81\xa9", false},          // U+2069, pop isolate
        {"a\xe2\x80\x8e", false},          // U+200E, left-to-right mark
        {"a\xe2\x80\x8f", false},          // U+200F, right-to-left mark
        {"a\xd8\x9c", false},               // U+061C, Arabic letter mark
        {"a\xe2\x80\xa8" "b", false},      // U+2028, line separator
        {"a\xe2\x80\xa9" "b", false},      // U+2029, paragraph separator
        {"a\xe2\x80\xa7" "b", true},       // U+2027, hyphenation point, before them
        {"a\xe2\x80\xaf" "b", true},       // U+202F, narrow no-break space, after them
        {"a\xe2\x81\xa5" "b", true},       // U+2065, between the isolates and U+2060
        {"a\xe2\x81\xaa" "b", true},       // U+206A, after the isolates
        {"a\xe2\x80\x8d" "b", true},       // U+200D, a joiner of emoji
        {"\xd8\xa7\xd9\x84\xd9\x85", true},  // letters of a right-to-left script
        {"\xff", false},
        {"\xc3", false},                 // cut short
        {"\xc0\xaf", false},             // overlong
        {"\xed\xa0\x80", false},         // a surrogate
        {"\xf4\x90\x80\x80", false},     // past U+10FFFF
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsFreeText(c.text.data(), c.text.size()), c.free) << c.text;
}

TEST(Problem, AUsersTextIsShownEscapedAndCutInItsMiddle) {
    char shown[41];
    const char raw[] = "1.0\n\x1b[2Jslot";
    ShowValue(raw, strlen(raw), 40, shown);
    EXPECT_STREQ(shown, "1.0\\n\\x1b[2Jslot");
    std::string longText = std::string(30, 'a') + std::string(30, 'b');
    ShowValue(longText.data(), longText.size(), 40, shown);
    EXPECT_EQ(std::string(shown), std::string(18, 'a') + "..." + std::string(19, 'b'));
    char problem[PROBLEM_TEXT_SIZE];
    EXPECT_EQ(Refuse(problem, "line %d: %s", 3, "wrong"), -1);
    EXPECT_STREQ(problem, "line 3: wrong");
    testing::internal::CaptureStderr();
    EXPECT_EQ(SayProblem("%s: refused", "x"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "vantrel-device: x: refused\n");
}

}  // namespace
