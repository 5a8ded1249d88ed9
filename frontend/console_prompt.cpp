/*
 * Each question runs BeginEntry, one scan and Finish, which turns the scan's result into 0 or -1
 * and quits at the end of input.
 */
#include "frontend/console_prompt.h"

#include <stdio.h>

#include "frontend/console_input.h"
#include "frontend/quit_program.h"

namespace {

void BeginEntry(const char *prompt) {
    printf("%s", prompt);
    // Otherwise the rest of the last answer would be read as this one: "12abc" gives AskInt 12 and
    // leaves "abc" pending.
    DiscardPendingInput();
}

int Finish(int read) {
    if (read == CONSOLE_READ_ENDED)
        QuitProgram();
    return read == CONSOLE_READ_OK ? 0 : -1;
}

}  // namespace

int AskInt(const char *prompt, int32_t *value) {
    BeginEntry(prompt);
    return Finish(ScanInt(value));
}

int AskDouble(const char *prompt, double *value) {
    BeginEntry(prompt);
    return Finish(ScanDouble(value));
}

int AskWord(const char *prompt, char *text) {
    BeginEntry(prompt);
    return Finish(ScanWord(text));
}

int AskChar(const char *prompt, char *c) {
    BeginEntry(prompt);
    return Finish(ScanChar(c));
}
