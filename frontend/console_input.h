#ifndef FRONTEND_CONSOLE_INPUT_H
#define FRONTEND_CONSOLE_INPUT_H

#include <stdint.h>

#include "numbers/number_scan.h"

// The console reader takes standard input one byte at a time and never
// reads past the line end it needs, so that answers piped in behave exactly
// as typed: what a conversion leaves unread is the rest of the current line,
// and a discard drops just that. It takes each line whole before using it:
// a line that runs on for CONSOLE_LINE_LIMIT bytes with no line end is the
// end of input (endless input is no answer). What a last line that the end
// of input cuts off before its line end is, each program says for its own
// dialogue (SetConsoleCutLine).

enum ConsoleRead {
    CONSOLE_READ_OK = 0,
    CONSOLE_READ_FAILED = -1,  // the conversion stored nothing
    CONSOLE_READ_ENDED = -2    // standard input has ended (or its line ran on with no end)
};

// A last line that the end of input cuts off before its line end:
enum ConsoleCutLine {
    // read as its bytes are, as vantrel-cal's conversions read it: a cut
    // "y" is the answer y, a cut "13" the number 13 (the default);
    CONSOLE_CUT_LINE_READ = 0,
    // no entry, the input has ended at its prompt: vantrel-device's rule,
    // where an answer counts only with its line end.
    CONSOLE_CUT_LINE_IS_END = 1
};

enum { CONSOLE_WORD_LIMIT = 15, CONSOLE_WORD_SIZE = CONSOLE_WORD_LIMIT + 1 };

// Far past any answer, and small enough to hold: 64 KiB.
enum { CONSOLE_LINE_LIMIT = 65536 };

// Returns the next byte (0 to 255) or -1 at the end of input.
typedef int (*ConsoleByteSource)(void *context);

// Replaces standard input as the source of bytes and forgets all pending
// input; a null source restores standard input.
void SetConsoleByteSource(ConsoleByteSource source, void *context);

// How a program that ends on an interrupt (vantrel-device) has standard
// input's reads give way to it: enter() runs before each read and waits
// until the input may be read (0) or the program is to stop (-1); leave()
// runs after it, told whether the read gave nothing, and says whether the
// program is to stop. Either way the input ends there for good, as at its
// end. Without it (null, vantrel-cal's case) the reader reads as ever.
struct ConsoleInterrupt {
    int (*enter)(void);
    bool (*leave)(bool gotNothing);
};
void SetConsoleInterrupt(const ConsoleInterrupt *interrupt);

// The rule for a cut last line, for every reader after this call; a change
// of byte source keeps it.
void SetConsoleCutLine(ConsoleCutLine rule);

// Drops what has been taken from the current line and not yet consumed.
void DiscardPendingInput(void);

// "%lf"'s numbers as the number scanner reads them: an optional sign, '+'
// or '-', decimal digits with an optional point and more digits, at least
// one digit in all, and an optional exponent; "1e" is the number 1, and a
// number too small for a double is zero.
extern const NumberGrammar CONSOLE_NUMBER_GRAMMAR;

// The four conversions: "%d", "%lf", "%15s" (into CONSOLE_WORD_SIZE
// characters) and "%c".
int ScanInt(int32_t *value);
int ScanDouble(double *value);
int ScanWord(char *text);
int ScanChar(char *c);

#endif
