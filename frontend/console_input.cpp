#include "frontend/console_input.h"

#include <errno.h>
#include <stdint.h>

#include "numbers/number_scan.h"

#if defined(_WIN32)
#include <io.h>
#include <stdlib.h>
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

namespace {

const int END_OF_INPUT = -1;

const ConsoleInterrupt *interruption = nullptr;

// Whoever started the program may have left standard input non-blocking:
// "no data yet" is then no end of input, so wait for the data and read again.
#if defined(_WIN32)
bool NoDataYet() { return errno == EAGAIN || _doserrno == ERROR_NO_DATA; }

void WaitForInput() { Sleep(10); }
#else
bool NoDataYet() { return errno == EAGAIN || errno == EWOULDBLOCK; }

void WaitForInput() {
    if (interruption != nullptr)
        return;  // its enter() waits, for an interrupt too
    struct pollfd input = {0, POLLIN, 0};
    // Readable, hung up or failed: the next read tells which.
    while (poll(&input, 1, -1) < 0 && errno == EINTR) {
    }
}
#endif

int ReadStandardInputByte(void *) {
    unsigned char byte = 0;
    for (;;) {
        if (interruption != nullptr && interruption->enter() != 0)
            return END_OF_INPUT;
#if defined(_WIN32)
        // A failure that is not the system's leaves this alone: clear it.
        _doserrno = 0;
        int got = _read(0, &byte, 1);
#else
        ssize_t got = read(0, &byte, 1);
#endif
        if (interruption != nullptr) {
            int error = errno;
            if (interruption->leave(got != 1))
                return END_OF_INPUT;
            errno = error;
        }
        if (got == 1)
            return byte;
        if (got == 0)
            return END_OF_INPUT;
        if (errno == EINTR)
            continue;
        if (NoDataYet()) {
            WaitForInput();
            continue;
        }
        return END_OF_INPUT;
    }
}

// The reader holds one whole line, its line end included, before it hands
// out any byte of it: a line longer than any answer (CONSOLE_LINE_LIMIT
// bytes with no line end, such as endless zeros) is taken as the end of
// input, and a line cut off by the end of input is handed out or not as
// the cut-line rule says. Either way the input has ended for good, so that
// no read after them waits or loops.
struct ConsoleReader {
    ConsoleByteSource source;
    void *context;
    ConsoleCutLine cutLine;
    unsigned char line[CONSOLE_LINE_LIMIT];
    int32_t length;  // bytes of the current line held
    int32_t next;    // the next of them to hand out
    bool ended;
};

ConsoleReader reader = {ReadStandardInputByte, nullptr, CONSOLE_CUT_LINE_READ, {}, 0, 0, false};

// Takes the next line whole, or the cut last line where the rule reads
// it; false once the input has ended.
bool TakeLine() {
    reader.length = 0;
    reader.next = 0;
    bool cut = false;
    while (!reader.ended) {
        int byte = reader.source(reader.context);
        if (byte == END_OF_INPUT) {
            cut = reader.length > 0;
            break;
        }
        reader.line[reader.length++] = (unsigned char)byte;
        if (byte == '\n')
            return true;
        if (reader.length == CONSOLE_LINE_LIMIT)
            break;
    }
    reader.ended = true;
    if (cut && reader.cutLine == CONSOLE_CUT_LINE_READ)
        return true;
    reader.length = 0;
    return false;
}

int TakeByte() {
    if (reader.next == reader.length && !TakeLine())
        return END_OF_INPUT;
    return reader.line[reader.next++];
}

// Hands back the byte just taken.
void PutBack(int byte) {
    if (byte != END_OF_INPUT)
        reader.next--;
}

bool IsWhiteSpace(int byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' || byte == '\r';
}

bool IsDigit(int byte) { return byte >= '0' && byte <= '9'; }

// Returns the first byte that is not white space, or the end of input.
int SkipWhiteSpace() {
    int byte = TakeByte();
    while (IsWhiteSpace(byte))
        byte = TakeByte();
    return byte;
}

// Takes an optional sign; returns the byte after it and sets *negative.
int TakeSign(int byte, bool *negative) {
    *negative = byte == '-';
    if (byte == '+' || byte == '-')
        return TakeByte();
    return byte;
}

// A conversion that took a byte of its item (a sign, a point) but could
// not finish it fails, as the C library's does, even when the end of input
// cut it off: only the end of input before any byte of the item is the end.
int Unfinished(int byte) {
    PutBack(byte);
    return CONSOLE_READ_FAILED;
}

}  // namespace

void SetConsoleByteSource(ConsoleByteSource source, void *context) {
    reader.source = source != nullptr ? source : ReadStandardInputByte;
    reader.context = source != nullptr ? context : nullptr;
    reader.length = 0;
    reader.next = 0;
    reader.ended = false;
}

void SetConsoleInterrupt(const ConsoleInterrupt *interrupt) { interruption = interrupt; }

void SetConsoleCutLine(ConsoleCutLine rule) { reader.cutLine = rule; }

void DiscardPendingInput(void) { reader.next = reader.length; }

int ScanInt(int32_t *value) {
    bool negative = false;
    int first = SkipWhiteSpace();
    if (first == END_OF_INPUT)
        return CONSOLE_READ_ENDED;
    int byte = TakeSign(first, &negative);
    if (!IsDigit(byte))
        return Unfinished(byte);
    // Magnitudes up to 2^31 fit both signs' limits; past that keep reading
    // the digits but remember that the number does not fit.
    const int64_t limit = (int64_t)INT32_MAX + 1;
    int64_t magnitude = 0;
    bool tooLarge = false;
    while (IsDigit(byte)) {
        if (!tooLarge) {
            magnitude = magnitude * 10 + (byte - '0');
            tooLarge = magnitude > limit;
        }
        byte = TakeByte();
    }
    PutBack(byte);
    if (tooLarge || (!negative && magnitude == limit))
        return CONSOLE_READ_FAILED;
    *value = (int32_t)(negative ? -magnitude : magnitude);
    return CONSOLE_READ_OK;
}

const NumberGrammar CONSOLE_NUMBER_GRAMMAR = {true, true, true, true};

int ScanDouble(double *value) {
    int byte = SkipWhiteSpace();
    if (byte == END_OF_INPUT)
        return CONSOLE_READ_ENDED;
    NumberScan scan;
    StartNumberScan(&scan, &CONSOLE_NUMBER_GRAMMAR);
    // Each byte that belongs to the number is taken; the first that does
    // not stays for the next read.
    while (byte != END_OF_INPUT && TakeNumberCharacter(&scan, (char)byte))
        byte = TakeByte();
    double read = 0.0;
    int result = EndNumberScan(&scan, &read);
    if (result == NUMBER_SCAN_MALFORMED)
        return Unfinished(byte);
    PutBack(byte);
    if (result != NUMBER_SCAN_OK)
        return CONSOLE_READ_FAILED;
    *value = read;
    return CONSOLE_READ_OK;
}

int ScanWord(char *text) {
    int byte = SkipWhiteSpace();
    if (byte == END_OF_INPUT)
        return CONSOLE_READ_ENDED;
    int length = 0;
    while (byte != END_OF_INPUT && !IsWhiteSpace(byte)) {
        text[length++] = (char)byte;
        if (length == CONSOLE_WORD_LIMIT)
            break;
        byte = TakeByte();
    }
    if (length < CONSOLE_WORD_LIMIT)
        PutBack(byte);
    text[length] = '\0';
    return CONSOLE_READ_OK;
}

int ScanChar(char *c) {
    int byte = TakeByte();
    if (byte == END_OF_INPUT)
        return CONSOLE_READ_ENDED;
    *c = (char)byte;
    return CONSOLE_READ_OK;
}
