#ifndef FRONTEND_CONSOLE_PROMPT_H
#define FRONTEND_CONSOLE_PROMPT_H

#include <stdint.h>

// Every entry is asked for the same way: print the prompt, drop pending
// input, read one item. Each returns 0 with the item stored or -1 when the
// entry could not be read; once standard input has ended there is nothing
// left to ask, and the program ends through QuitProgram.
int AskInt(const char *prompt, int32_t *value);
int AskDouble(const char *prompt, double *value);
int AskWord(const char *prompt, char *text);
int AskChar(const char *prompt, char *c);

#endif
