#include "frontend/console_setup.h"

#include <stdio.h>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <signal.h>
#endif

void PrepareConsole(void) {
#if defined(_WIN32)
    // Text mode would hold back a "\r" until the next byte comes and end a
    // piped input at a Ctrl+Z byte. The reader takes the "\r" of "\r\n" as
    // white space or as part of the line; output stays in text mode.
    _setmode(0, _O_BINARY);
#else
    // A write into a pipe whose reader has gone then fails as a write to a
    // full disk does.
    signal(SIGPIPE, SIG_IGN);
#endif
    setvbuf(stdout, nullptr, _IONBF, 0);
}
