// The tool's one convention for what went wrong. A routine that can fail
// returns 0 or -1. A reader of a file or of the command line writes what is
// wrong as one sentence into its caller's problem text (Refuse); whoever
// stops on it says it on standard error as one line that starts
// "vantrel-device: " (SayProblem). Text from a user (a path, a value
// typed or read from a file) is shown escaped, never raw (ShowPath,
// ShowValue), so that a message keeps to its line.
#ifndef VANTREL_DEVICE_BASICS_PROBLEM_H
#define VANTREL_DEVICE_BASICS_PROBLEM_H

#include <stddef.h>

enum {
    // A message names at most this much of a path (the longest path the
    // system takes), so that the reason after it always fits.
    PROBLEM_PATH_LIMIT = 4096,
    PROBLEM_TEXT_SIZE = PROBLEM_PATH_LIMIT + 256
};

#if defined(__GNUC__)
#define PROBLEM_PRINTF(formatAt, argumentsAt) __attribute__((format(printf, formatAt, argumentsAt)))
#else
#define PROBLEM_PRINTF(formatAt, argumentsAt)
#endif

// Writes the sentence, printf-style, into problem and returns -1.
PROBLEM_PRINTF(2, 3) int Refuse(char problem[PROBLEM_TEXT_SIZE], const char *format, ...);

// Says the sentence on standard error as "vantrel-device: SENTENCE\n" and
// returns -1.
PROBLEM_PRINTF(1, 2) int SayProblem(const char *format, ...);

// A path as a message shows it: control characters escaped (\n, \x1b), and
// whole up to PROBLEM_PATH_LIMIT characters, else its two ends around "...".
void ShowPath(const char *path, char shown[PROBLEM_PATH_LIMIT + 1]);

// A piece of a user's text (length bytes) as a message quotes it: escaped
// as a path is, in at most room characters (shown holds room + 1 bytes).
void ShowValue(const char *text, size_t length, size_t room, char *shown);

enum { QUOTED_VALUE_ROOM = 40 };

// A value from the command line (a '\0'-ended text) as a usage error
// quotes it: escaped as a path is, in at most QUOTED_VALUE_ROOM
// characters. Returns shown.
const char *QuoteValue(const char *value, char shown[QUOTED_VALUE_ROOM + 1]);

#endif
