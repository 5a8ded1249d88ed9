// Text from a user (a path, a setting) as a one-line message shows it:
// control characters escaped (\n, \t, \r, \xHH for C0 and DEL; \uHHHH for
// C1, the bidirectional controls and the line separators, files/
// text_characters.h), and so is a byte that is not UTF-8 (\xHH), so that
// the message keeps to its line, shows its text in the order it has and
// sends the terminal nothing; and a text longer than its room cut in its
// middle, so that both ends of a path show.
#ifndef FILES_SHOWN_TEXT_H
#define FILES_SHOWN_TEXT_H

#include <stddef.h>

// The least room a shown text is given: a character of each end around
// "...".
enum { SHOWN_TEXT_LEAST_ROOM = 5 };

// Writes text (length bytes) as shown into shown, which holds room + 1
// bytes: whole when its shown form takes at most room bytes, else its two
// ends around "..." in at most room (exactly, unless an escape or a
// character of several bytes would be cut). Ends it with '\0' and returns
// its length. A room below SHOWN_TEXT_LEAST_ROOM counts as that.
size_t ShowText(const char *text, size_t length, size_t room, char *shown);

#endif
