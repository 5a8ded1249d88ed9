#ifndef FRONTEND_CONSOLE_SETUP_H
#define FRONTEND_CONSOLE_SETUP_H

// Sets up standard input and output as both programs' dialogues need them:
// answers read as the bytes they are (binary input on Windows), every text
// on the screen before its read (unbuffered output), and a reader that has
// gone counting as output that cannot be written, never as a signal that
// ends the program unheard.
void PrepareConsole(void);

#endif
