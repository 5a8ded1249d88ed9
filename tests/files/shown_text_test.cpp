// Texts in messages: control characters escaped, long texts cut in their
// middle to their room.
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
        // An escape or a character of several bytes is never cut in two.
        {"\n\n\n\n\n", 9, "\\n...\\n"},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 7, "\xc3\xa9...\xc3\xa9"},
        {"ab\xe2\x80\xae" "cd", 8, "ab...cd"},
    };
    for (const ShownCase &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Shown(c.text, c.room), c.shown);
    }
}

// What a terminal acts on is escaped: C1 (the one-byte CSI, NEL, which
// ends a line), the line separators, and the bidirectional controls, which
// reorder what follows them so that a message shows another name than the
// one it is about ("cert\u202elmth.exe" would show as "certexe.html").
// A byte that is not UTF-8 is escaped too: a terminal of another encoding
// may read 0x9b as CSI.
TEST(ShownText, EscapesWhatATerminalActsOnBeyondAscii) {
    const ShownCase cases[] = {
        {"a\xc2\x9b" "2J", 120, "a\\u009b2J"},
        {"line\xc2\x85" "end", 120, "line\\u0085end"},
        {"\xc2\x80\xc2\x9f", 120, "\\u0080\\u009f"},
        {"\xc2\xa0", 120, "\xc2\xa0"},  // U+00A0, past C1: a no-break space, shown
        {"cert\xe2\x80\xaelmth.exe", 120, "cert\\u202elmth.exe"},
        {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", 120, "\\u202a\\u202b\\u202c\\u202d"},
        {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", 120, "\\u2066\\u2067\\u2068\\u2069"},
        {"\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c", 120, "\\u200e\\u200f\\u061c"},
        {"\xe2\x80\xa8\xe2\x80\xa9", 120, "\\u2028\\u2029"},
        {"\xe2\x80\x8d\xe2\x80\xaf", 120, "\xe2\x80\x8d\xe2\x80\xaf"},  // U+200D, U+202F: neighbours, shown
        {"\xd8\xa7", 120, "\xd8\xa7"},  // a letter of a right-to-left script is text, shown
        {"\x9b" "2J", 120, "\\x9b2J"},
        {"caf\xe9", 120, "caf\\xe9"},          // Latin-1, not UTF-8
        {"\xe2\x80", 120, "\\xe2\\x80"},      // cut short
        {"\xc0\xae", 120, "\\xc0\\xae"},      // overlong
        {"\xed\xa0\x80", 120, "\\xed\\xa0\\x80"},  // a surrogate
        {"\xf0\x9f\x94\xa7", 120, "\xf0\x9f\x94\xa7"},
    };
    for (const ShownCase &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Shown(c.text, c.room), c.shown);
    }
}

}  // namespace
