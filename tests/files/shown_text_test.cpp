// Texts in messages: control characters escaped, long texts cut in their
// middle to exactly their room.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "files/shown_text.h"

namespace {

std::string Shown(const std::string &text, size_t room) {
    std::string shown(std::max(room, static_cast<size_t>(SHOWN_TEXT_LEAST_ROOM)) + 1, '#');
    size_t length = ShowText(text.data(), text.size(), room, &shown[0]);
    EXPECT_EQ(length, strlen(shown.c_str()));
    return shown.substr(0, length);
}

struct ShownCase {
    std::string text;
    size_t room;
    const char *shown;
};

TEST(ShownText, EscapesControlCharactersAndCutsTheMiddle) {
    const ShownCase cases[] = {
        {"plain/path.txt", 120, "plain/path.txt"},
        {"a\nb", 120, "a\\nb"},
        {"tab\there\rcr", 120, "tab\\there\\rcr"},
        {std::string("esc\x1b[2Jbel\x07" "del\x7f", 15), 120, "esc\\x1b[2Jbel\\x07del\\x7f"},
        {std::string("nul\0end", 7), 120, "nul\\x00end"},
        {"caf\xc3\xa9", 120, "caf\xc3\xa9"},  // UTF-8 shown as it is
        {"C:\\folder\\file", 120, "C:\\folder\\file"},
        {"0123456789", 10, "0123456789"},
        {"0123456789", 9, "012...789"},
        {"0123456789", 8, "01...789"},
        {"0123456789", 1, "0...9"},
        {"\n\n\n\n", 7, "\\n...\\n"},
    };
    for (const ShownCase &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Shown(c.text, c.room), c.shown);
    }
}

}  // namespace
