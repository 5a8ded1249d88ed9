// The saved file: what is written reads back bit for bit, and whatever is
// cut, altered or rearranged is refused with a message saying what.
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vantrel-device/constants/constants_file.h"
#include "vantrel-device/basics/crc32.h"

namespace {

// Takes the bits as they are, where a cast would convert the number: FromBits(1) is the smallest
// subnormal, about 4.9e-324, not 1.0.
double FromBits(uint64_t bits) {
    double value = 0.0;
    memcpy(&value, &bits, sizeof value);
    return value;
}

// Comparing bits tells -0.0 from 0.0, which == on doubles takes for equal.
uint64_t Bits(double value) {
    uint64_t bits = 0;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A table with the values that printing and parsing get wrong first.
ConstantsFile AwkwardFile() {
    ConstantsFile file;
    memset(&file, 0, sizeof file);
    file.edition = 1.0;
    // A leap day and a leap second: both are valid times that a strict date check could wrongly
    // refuse.
    strcpy(file.saved, "2024-02-29T23:59:60Z");
    // Slots 0 to 18 get signed zeros, both ends of the subnormals, the extremes of the normal
    // range, the neighbours of 1.0 and decimals with no exact double. 9007199254740993 is 2^53 +
    // 1, which a double cannot hold, so it is stored as 2^53.
    const double awkward[] = {
        -0.0, 0.0, FromBits(1), -FromBits(1), FromBits(0x000FFFFFFFFFFFFFull), DBL_MIN, -DBL_MIN, DBL_MAX, -DBL_MAX,
        1.0 / 3.0, 0.1, 842.79835390946494, 3.814697265625e-05, 1e23, 9007199254740993.0, nextafter(1.0, 2.0),
        nextafter(1.0, 0.0), 5e-324 * 3, 2.2250738585072009e-308,
    };
    size_t count = sizeof awkward / sizeof awkward[0];
    // A fixed start gives the same table on every run, so a failure can be repeated.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    for (int32_t slot = 0; slot < CAL_CONSTANT_COUNT; slot++) {
        if ((size_t)slot < count) {
            file.table.constants[slot] = awkward[slot];
            continue;
        }
        // The rest: arbitrary bit patterns, every one a finite number.
        double value = NAN;
        // NAN makes the loop run at least once per slot. It draws again whenever the exponent bits
        // are all ones, since that is an infinity or a NaN, which the format refuses.
        while (!isfinite(value)) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            value = FromBits(state ^ (state >> 29));
        }
        file.table.constants[slot] = value;
    }
    return file;
}

std::string Format(const ConstantsFile &file) {
    std::vector<char> text(CONSTANTS_FILE_LIMIT);
    size_t length = 0;
    char problem[PROBLEM_TEXT_SIZE] = "";
    // EXPECT, not ASSERT: gtest's ASSERT returns without a value and so cannot stand in a function
    // that returns a string.
    EXPECT_EQ(FormatConstantsFile(&file, text.data(), text.size(), &length, problem), 0) << problem;
    return std::string(text.data(), length);
}

// Returns the problem, or "" when the text was accepted.
std::string Refusal(const std::string &text) {
    ConstantsFile file;
    char problem[PROBLEM_TEXT_SIZE] = "";
    if (ParseConstantsFile(text.data(), text.size(), &file, problem) == 0)
        return "";
    // A refusal without words would look like acceptance to the callers, which take "" for
    // accepted, so it fails here.
    EXPECT_NE(problem[0], '\0');
    return problem;
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The text has to end in a newline, as Format's does: start then reaches text.size() after the
    // last line and the loop stops. The newlines themselves are dropped.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Joins lines and puts a right checksum after them, as a careful hand would.
std::string WithChecksum(std::vector<std::string> lines) {
    // The last line is taken to be the old checksum and dropped. The new one covers the lines
    // before it with their newlines, so a damaged text gets past the checksum and meets the checks
    // behind it.
    lines.pop_back();
    std::string body;
    for (const std::string &line : lines)
        body += line + "\n";
    char checksum[32];
    snprintf(checksum, sizeof checksum, "crc32 %08lx\n", (unsigned long)Crc32(body.data(), body.size()));
    return body + checksum;
}

const int32_t FIRST_SLOT_LINE = 3;  // 0-based index of slot 0's line

TEST(ConstantsFile, ReadsBackBitForBit) {
    ConstantsFile written = AwkwardFile();
    std::string text = Format(written);
    ConstantsFile read;
    char problem[PROBLEM_TEXT_SIZE] = "";
    ASSERT_EQ(ParseConstantsFile(text.data(), text.size(), &read, problem), 0) << problem;
    for (int32_t slot = 0; slot < CAL_CONSTANT_COUNT; slot++)
        EXPECT_EQ(Bits(read.table.constants[slot]), Bits(written.table.constants[slot])) << "slot " << slot;
    EXPECT_EQ(Bits(read.edition), Bits(written.edition));
    EXPECT_STREQ(read.saved, written.saved);
    EXPECT_LT(text.size(), (size_t)CONSTANTS_FILE_LIMIT);
}

TEST(ConstantsFile, LayoutIsTheDocumentedOne) {
    ConstantsFile file = AwkwardFile();
    std::vector<std::string> lines = Lines(Format(file));
    ASSERT_EQ(lines.size(), (size_t)(FIRST_SLOT_LINE + CAL_CONSTANT_COUNT + 1));
    EXPECT_EQ(lines[0], "vantrel-device constants 1");
    EXPECT_EQ(lines[1], "edition 1");
    EXPECT_EQ(lines[2], "saved 2024-02-29T23:59:60Z");
    EXPECT_EQ(lines[FIRST_SLOT_LINE + 0], "slot 0 -0");
    // Seventeen significant digits are enough to bring any double back exactly; fewer could round
    // to a neighbour.
    EXPECT_EQ(lines[FIRST_SLOT_LINE + 2], "slot 2 4.9406564584124654e-324");
    EXPECT_EQ(lines[FIRST_SLOT_LINE + 7], "slot 7 1.7976931348623157e+308");
    EXPECT_EQ(lines.back().substr(0, 6), "crc32 ");
}

TEST(ConstantsFile, NonFiniteConstantIsNeverWritten) {
    const double bad[] = {NAN, INFINITY, -INFINITY};
    for (double value : bad) {
        ConstantsFile file = AwkwardFile();
        file.table.constants[77] = value;
        char text[CONSTANTS_FILE_LIMIT];
        size_t length = 0;
        char problem[PROBLEM_TEXT_SIZE] = "";
        EXPECT_EQ(FormatConstantsFile(&file, text, sizeof text, &length, problem), -1);
        EXPECT_NE(std::string(problem).find("slot 77"), std::string::npos) << problem;
    }
}

TEST(ConstantsFile, EveryTruncationIsRefused) {
    std::string text = Format(AwkwardFile());
    for (size_t length = 0; length < text.size(); length++)
        EXPECT_NE(Refusal(text.substr(0, length)), "") << "cut at " << length;
}

TEST(ConstantsFile, EverySingleByteAlterationIsRefused) {
    std::string text = Format(AwkwardFile());
    // No mask is zero, so each changes its byte. 0x01 turns a digit into another digit, which
    // still reads as a number; 0x20 changes the case of a letter, also in the checksum line; 0x80
    // leaves ASCII.
    const unsigned char flips[] = {0x01, 0x02, 0x10, 0x20, 0x80, 0xFF};
    for (size_t at = 0; at < text.size(); at++) {
        for (unsigned char flip : flips) {
            std::string altered = text;
            altered[at] = (char)((unsigned char)altered[at] ^ flip);
            EXPECT_NE(Refusal(altered), "") << "byte " << at << " ^ " << (int)flip;
        }
    }
}

TEST(ConstantsFile, ChecksumMismatchSaysSo) {
    std::string text = Format(AwkwardFile());
    // The 8 skips "slot 20 " itself, so the flip lands on the first character of the value.
    text[text.find("slot 20 ") + 8] ^= 0x01;
    EXPECT_NE(Refusal(text).find("checksum does not match"), std::string::npos);
}

// One damage: change edits the lines in place, the old checksum still last among them, and
// expected need only occur somewhere in the message.
struct Damage {
    const char *what;
    std::function<void(std::vector<std::string> &)> change;
    const char *expected;  // a piece of the message
};

// Takes the value as text, so a case can use spellings that no double is printed as, such as 1,5
// or 0x1p3.
std::string SlotLine(int32_t slot, const char *value) { return "slot " + std::to_string(slot) + " " + value; }

TEST(ConstantsFile, DamageBehindAGoodChecksumIsNamed) {
    const int32_t s = FIRST_SLOT_LINE;
    const Damage cases[] = {
        {"slot missing", [&](auto &l) { l.erase(l.begin() + s + 40); }, "slot 40 is missing"},
        {"last slot missing", [&](auto &l) { l.erase(l.begin() + s + 127); }, "slot 127 is missing"},
        {"slot doubled", [&](auto &l) { l.insert(l.begin() + s + 41, l[s + 40]); }, "slot 40 appears twice, on lines 44 and 45"},
        {"slot doubled in another's place", [&](auto &l) { l[s + 41] = SlotLine(40, "1"); }, "slot 40 appears twice"},
        {"slots swapped", [&](auto &l) { std::swap(l[s + 5], l[s + 6]); }, "slot 6 is out of order, on line 9"},
        {"no such slot", [&](auto &l) { l[s + 9] = SlotLine(128, "0"); }, "there is no slot 128"},
        {"slot number with a leading zero", [&](auto &l) { l[s + 9] = SlotLine(9, "0").insert(5, "0"); }, "line 13: expected a constant"},
        {"infinite", [&](auto &l) { l[s + 3] = SlotLine(3, "inf"); }, "slot 3 holds 'inf', not a finite number"},
        {"minus infinite", [&](auto &l) { l[s + 3] = SlotLine(3, "-Infinity"); }, "not a finite number"},
        {"nan", [&](auto &l) { l[s + 3] = SlotLine(3, "nan"); }, "slot 3 holds 'nan', not a finite number"},
        {"too large for a double", [&](auto &l) { l[s + 3] = SlotLine(3, "1e309"); }, "not a finite number"},
        {"decimal comma", [&](auto &l) { l[s + 3] = SlotLine(3, "1,5"); }, "slot 3 holds '1,5', which is not a number"},
        {"hex float", [&](auto &l) { l[s + 3] = SlotLine(3, "0x1p3"); }, "which is not a number"},
        {"plus sign", [&](auto &l) { l[s + 3] = SlotLine(3, "+1"); }, "which is not a number"},
        {"trailing space", [&](auto &l) { l[s + 3] += " "; }, "which is not a number"},
        {"empty value", [&](auto &l) { l[s + 3] = "slot 3 "; }, "which is not a number"},
        {"extra line", [&](auto &l) { l.insert(l.end() - 1, "slot"); }, "expected a constant"},
        {"unknown version", [&](auto &l) { l[0] = "vantrel-device constants 2"; }, "format version 2 is unknown"},
        {"not ours", [&](auto &l) { l[0] = "vantrel-sim state 1 ideal 1"; }, "not a constants file of vantrel-device"},
        {"edition not finite", [&](auto &l) { l[1] = "edition nan"; }, "edition flag 'nan' is not a finite number"},
        {"edition missing", [&](auto &l) { l.erase(l.begin() + 1); }, "line 2: expected the edition line"},
        {"time not UTC", [&](auto &l) { l[2] = "saved 2024-02-29T23:59:59+01:00"; }, "saved YYYY-MM-DDTHH:MM:SSZ"},
        {"no such day", [&](auto &l) { l[2] = "saved 2023-02-29T12:00:00Z"; }, "saved YYYY-MM-DDTHH:MM:SSZ"},
        {"only the header", [&](auto &l) { l.erase(l.begin() + 1, l.end() - 1); }, "the edition line is missing"},
    };
    for (const Damage &damage : cases) {
        std::vector<std::string> lines = Lines(Format(AwkwardFile()));
        damage.change(lines);
        std::string problem = Refusal(WithChecksum(lines));
        EXPECT_NE(problem.find(damage.expected), std::string::npos) << damage.what << ": " << problem;
    }
}

TEST(ConstantsFile, EndsAndSizesThatCannotBeAFile) {
    std::string text = Format(AwkwardFile());
    EXPECT_NE(Refusal("").find("empty"), std::string::npos);
    EXPECT_NE(Refusal(text.substr(0, text.size() - 1)).find("no line end"), std::string::npos);
    // Twice a short file fits the size: the checksum tells.
    ConstantsFile zeros = AwkwardFile();
    // Zero slots print as a single digit, which makes the file short enough for two copies to stay
    // under the size limit and reach the checksum.
    memset(&zeros.table, 0, sizeof zeros.table);
    std::string twice = Format(zeros) + Format(zeros);
    EXPECT_NE(Refusal(twice).find("checksum does not match"), std::string::npos) << Refusal(twice);
    // Two copies of the long table exceed the limit, and the size is what the message has to name,
    // though the checksum would not match either.
    EXPECT_NE(Refusal(text + text).find("larger than a constants file"), std::string::npos);
    std::string padded = text + std::string(CONSTANTS_FILE_LIMIT, '\n');
    EXPECT_NE(Refusal(padded).find("larger than a constants file"), std::string::npos);
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_NE(Refusal(crlf), "");
}

TEST(Crc32, IsTheCommonOne) {
    EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Crc32("", 0), 0u);
}

// The checksum of a table that records carry is the one a saved file's slot
// lines give, whenever it was saved.
TEST(TableChecksum, TableChecksumIsThatOfTheSavedSlotLines) {
    ConstantsFile file = {};
    file.edition = 1.0;
    snprintf(file.saved, sizeof file.saved, "2026-12-18T10:00:00Z");
    // The + 3 keeps the divisor from being zero: slot 0 holds 1/3, a value that needs all its
    // digits.
    for (int32_t slot = 0; slot < CAL_CONSTANT_COUNT; slot++)
        file.table.constants[slot] = slot == 32 ? 842.79835390946494 : 1.0 / (slot + 3);
    static char text[CONSTANTS_FILE_LIMIT];
    size_t length = 0;
    char problem[PROBLEM_TEXT_SIZE] = "";
    ASSERT_EQ(FormatConstantsFile(&file, text, sizeof text, &length, problem), 0) << problem;
    std::string saved(text, length);
    // The piece runs from slot 0 up to the checksum line, the last slot's newline included.
    // Edition and time stand before it, so saving the same table at another time gives the same
    // checksum.
    size_t first = saved.find("slot 0 ");
    size_t last = saved.find("crc32 ");
    std::string lines = saved.substr(first, last - first);
    EXPECT_EQ(TableChecksum(&file.table), Crc32(lines.data(), lines.size()));
}


}  // namespace
