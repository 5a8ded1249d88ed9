// The one reader of the tool's small line files: the constants file, the
// standards file and the lab file. Lines end at "\n" (the last one may
// have none) and are numbered from 1, as every refusal names them. What a
// file's own rules add is asked for by the file: a UTF-8 byte-order mark
// at the start passed over and a "\r" before the line end dropped (a file
// saved by an editor on Windows), empty lines and lines starting with "#"
// passed over; and each key may come once.
#ifndef VANTREL_DEVICE_BASICS_LINE_FILE_H
#define VANTREL_DEVICE_BASICS_LINE_FILE_H

#include <stddef.h>
#include <stdint.h>

enum LineRules : uint32_t {
    LINES_AS_WRITTEN = 0,                 // every byte as it is (the constants file: its checksum covers them)
    LINES_FROM_EDITORS = 1u << 0,         // a byte-order mark passed over, "\r\n" read as "\n"
};

struct LineReader {
    const char *text;
    size_t end;     // the lines lie before it
    size_t offset;  // where the next line starts
    int32_t number; // of the line last taken
    uint32_t rules; // LineRules
};

struct FileLine {
    const char *text;
    size_t length;  // without its line end
    int32_t number;
};

// Lines of text[0..length), read by the rules given.
void StartLines(LineReader *reader, const char *text, size_t length, uint32_t rules);

// The next line, empty ones and "#" ones too; false at the end.
bool NextLine(LineReader *reader, FileLine *line);

// The next line that holds an entry: empty lines and lines starting with
// "#" are passed over (and counted); false at the end.
bool NextEntry(LineReader *reader, FileLine *line);

// The rule that a key comes once: *firstLine is 0 until its first line.
// True the first time (line kept in *firstLine); false for a second, with
// *firstLine still naming the first, for the file's refusal.
bool TakeOnce(int32_t *firstLine, int32_t line);

#endif
