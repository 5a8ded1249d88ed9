#ifndef FRONTEND_RUN_PROGRAM_H
#define FRONTEND_RUN_PROGRAM_H

// The entry: version gate, introduction, connection dialogue, then the
// main menu until the user exits. Never returns.
[[noreturn]] void RunProgram(void);

#endif
