#ifndef FRONTEND_QUIT_PROGRAM_H
#define FRONTEND_QUIT_PROGRAM_H

// The program's only way out: waits for a line typed after the exit
// prompt, then ends the process with status 0.
[[noreturn]] void QuitProgram(void);

#endif
