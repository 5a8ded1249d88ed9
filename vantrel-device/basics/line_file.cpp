/*
 * Walks a text held in memory line by line without copying it, so each line taken points into the
 * caller's buffer and lasts only as long as that does. StartLines must come first; NextEntry
 * filters what NextLine yields.
 */
#include "vantrel-device/basics/line_file.h"

#include <string.h>

#include "files/text_characters.h"

void StartLines(LineReader *reader, const char *text, size_t length, uint32_t rules) {
    reader->text = text;
    reader->end = length;
    reader->offset = (rules & LINES_FROM_EDITORS) != 0 ? ByteOrderMarkLength(text, length) : 0;
    reader->number = 0;
    reader->rules = rules;
}

bool NextLine(LineReader *reader, FileLine *line) {
    if (reader->offset >= reader->end)
        return false;
    const char *start = reader->text + reader->offset;
    const char *newline = (const char *)memchr(start, '\n', reader->end - reader->offset);
    size_t length = newline != nullptr ? (size_t)(newline - start) : reader->end - reader->offset;
    // Steps over the newline using the length before any "\r" is dropped; "a\n" thus gives one
    // line, with no empty one after it.
    reader->offset += length + 1;
    if ((reader->rules & LINES_FROM_EDITORS) != 0 && length > 0 && start[length - 1] == '\r')
        length--;
    line->text = start;
    line->length = length;
    line->number = ++reader->number;
    return true;
}

bool NextEntry(LineReader *reader, FileLine *line) {
    while (NextLine(reader, line)) {
        if (line->length > 0 && line->text[0] != '#')
            return true;
    }
    return false;
}

bool TakeOnce(int32_t *firstLine, int32_t line) {
    // Zero can mean "not seen" because line numbers start at 1.
    if (*firstLine != 0)
        return false;
    *firstLine = line;
    return true;
}
