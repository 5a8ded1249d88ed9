// The characters of a UTF-8 text, and those among them that a terminal or
// a page acts on rather than shows: the one list that the free-text rule
// refuses and that a message shows escaped.
#ifndef FILES_TEXT_CHARACTERS_H
#define FILES_TEXT_CHARACTERS_H

#include <stddef.h>
#include <stdint.h>

// The length in bytes of the well-formed UTF-8 character that text (length
// bytes, length at least 1) starts with, its code point in *code; 0 when
// it starts with none (a stray or cut-short sequence, an overlong form, a
// surrogate, a code past U+10FFFF).
size_t Utf8Character(const char *text, size_t length, uint32_t *code);

// A control character: C0 (U+0000 to U+001F), DEL and C1 (U+0080 to
// U+009F), which a terminal may act on; the bidirectional controls (U+061C,
// U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069), which reorder the
// text around them on a terminal or a page, so that what is shown is not
// what is there; and the line and paragraph separators (U+2028, U+2029),
// which break a line.
bool IsControlCharacter(uint32_t code);

// The length of the UTF-8 byte-order mark (EF BB BF) that text starts
// with, as editors on Windows save a text file; 0 when it has none.
size_t ByteOrderMarkLength(const char *text, size_t length);

#endif
