// The one reader of the tool's line files: the lines each rule gives, with
// the numbers a refusal names, and the rule that a key comes once.
#include <stdint.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vantrel-device/basics/line_file.h"

namespace {

// "number:text" for each line taken, entries only or every line.
std::vector<std::string> Taken(const std::string &text, uint32_t rules, bool entries) {
    LineReader reader;
    StartLines(&reader, text.data(), text.size(), rules);
    std::vector<std::string> lines;
    FileLine line;
    while (entries ? NextEntry(&reader, &line) : NextLine(&reader, &line))
        lines.push_back(std::to_string(line.number) + ":" + std::string(line.text, line.length));
    return lines;
}

TEST(LineFile, EachRuleGivesTheLinesItSays) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char *name;
        std::string text;
        uint32_t rules;
        bool entries;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"nothing", "", LINES_FROM_EDITORS, false, {}},
        {"a byte-order mark alone", bom, LINES_FROM_EDITORS, false, {}},
        {"a last line without its line end", "a\nb", LINES_AS_WRITTEN, false, {"1:a", "2:b"}},
        {"a line end last gives no empty line after it", "a\n\n", LINES_AS_WRITTEN, false, {"1:a", "2:"}},
        {"as written keeps the mark and the \\r", bom + "a\r\nb\r\n", LINES_AS_WRITTEN, false,
         {"1:" + bom + "a\r", "2:b\r"}},
        {"from editors: the mark passed over, \\r\\n read as \\n", bom + "a\r\nb\r\nc", LINES_FROM_EDITORS, false,
         {"1:a", "2:b", "3:c"}},
        {"only one \\r is a line end's", "a\r\r\n", LINES_FROM_EDITORS, false, {"1:a\r"}},
        {"a mark past the start is text", "a\n" + bom + "b\n", LINES_FROM_EDITORS, false, {"1:a", "2:" + bom + "b"}},
        {"a lone \\r inside a line stays", "a\rb\n", LINES_FROM_EDITORS, false, {"1:a\rb"}},
        {"entries pass over empty and # lines, counting them", "# head\n\nname: x\n\r\n#\n  # not at the start\nz",
         LINES_FROM_EDITORS, true, {"3:name: x", "6:  # not at the start", "7:z"}},
        {"nothing but notes", "#a\n\n#b\n", LINES_FROM_EDITORS, true, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Taken(c.text, c.rules, c.entries), c.lines) << c.name;
}

TEST(LineFile, AKeyComesOnceAndItsFirstLineIsKept) {
    int32_t first = 0;
    EXPECT_TRUE(TakeOnce(&first, 4));
    EXPECT_EQ(first, 4);
    EXPECT_FALSE(TakeOnce(&first, 9));
    EXPECT_EQ(first, 4);  // the refusal names the first line and the second
}

}  // namespace
