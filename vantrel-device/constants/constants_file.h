#ifndef VANTREL_DEVICE_CONSTANTS_CONSTANTS_FILE_H
#define VANTREL_DEVICE_CONSTANTS_CONSTANTS_FILE_H

#include <stddef.h>
#include <stdint.h>

#include "driver/morvaneio.h"
#include "vantrel-device/basics/calendar.h"
#include "vantrel-device/basics/problem.h"

// A saved table of constants, as text:
//
//   vantrel-device constants 1
//   edition 0
//   saved 2025-01-02T03:04:05Z
//   slot 0 3.814697265625e-05
//   ... one line for each slot, 0 to 127 in order ...
//   crc32 1a2b3c4d
//
// The last line holds the CRC-32 of every byte before it, as 8 lower-case
// hex digits. Every line ends with "\n".

enum {
    CONSTANTS_FORMAT_VERSION = 1,
    CONSTANTS_FILE_LIMIT = 8192  // well above the largest valid file
};

struct ConstantsTable {
    double constants[CAL_CONSTANT_COUNT];
};

struct ConstantsFile {
    double edition;               // the device's edition flag, as read
    char saved[UTC_TEXT_SIZE];    // when, "YYYY-MM-DDTHH:MM:SSZ"
    ConstantsTable table;
};

// Writes the file's text into text (size bytes) and its length into
// *length. Returns -1, writing nothing, when the edition or a constant is
// not finite (problem says which) or the text does not fit.
int FormatConstantsFile(const ConstantsFile *file, char *text, size_t size, size_t *length,
                        char problem[PROBLEM_TEXT_SIZE]);

// Reads a whole file's text. Returns 0 with *file filled, or -1 with a
// sentence in problem saying what is wrong; *file is then undefined.
int ParseConstantsFile(const char *text, size_t length, ConstantsFile *file, char problem[PROBLEM_TEXT_SIZE]);

// The CRC-32 of the table's 128 lines "slot N VALUE\n" exactly as a saved
// file writes them: the same table gives the same checksum in every file
// and record, whenever it was saved. As 8 lower-case hex digits too.
uint32_t TableChecksum(const ConstantsTable *table);
void FormatTableChecksum(const ConstantsTable *table, char text[9]);

#endif
