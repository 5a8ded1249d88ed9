/*
 * Formats one-sentence messages into a caller's buffer or onto standard error, and passes users'
 * paths and values to ShowText for display. Refuse and SayProblem return -1, so a failing routine
 * can report and fail in a single return statement.
 */
#include "vantrel-device/basics/problem.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "files/shown_text.h"

int Refuse(char problem[PROBLEM_TEXT_SIZE], const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // A sentence too long for problem is cut and still ends in '\0'.
    vsnprintf(problem, PROBLEM_TEXT_SIZE, format, arguments);
    va_end(arguments);
    return -1;
}

int SayProblem(const char *format, ...) {
    // Room for two paths shown whole and what is said of them.
    char sentence[3 * PROBLEM_TEXT_SIZE];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(sentence, sizeof sentence, format, arguments);
    va_end(arguments);
    fprintf(stderr, "vantrel-device: %s\n", sentence);
    return -1;
}

void ShowPath(const char *path, char shown[PROBLEM_PATH_LIMIT + 1]) {
    ShowText(path, strlen(path), PROBLEM_PATH_LIMIT, shown);
}

void ShowValue(const char *text, size_t length, size_t room, char *shown) { ShowText(text, length, room, shown); }

const char *QuoteValue(const char *value, char shown[QUOTED_VALUE_ROOM + 1]) {
    ShowText(value, strlen(value), QUOTED_VALUE_ROOM, shown);
    return shown;
}
