// Fuzzes the console reader and its four conversions the way every prompt
// uses them: drop the pending input, read one item, again until the input
// ends. Each item is checked against the C library's reading of the same
// bytes, and each discard against the line end where it must stop, so a
// wrong value, a byte read twice or a byte read too far fails as surely as
// a crash. The reader takes whole lines: one of CONSOLE_LINE_LIMIT bytes
// with no line end is the end of input, a last line with no line end is
// read as its bytes are or is the end of input as the cut-line rule says
// (each input is read under both), and it never takes a byte past the line
// end of the last byte it looked at.
//
// Input: byte 0 picks the conversions (two bits each, used in turn), the
// rest is what was typed.
#include <errno.h>
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "frontend/console_input.h"
#include "tests/support/test_support.h"

namespace {

enum Conversion { INT, DOUBLE, WORD, CHAR };

testsupport::TypedBytes typed;
ConsoleCutLine rule = CONSOLE_CUT_LINE_READ;
// The bytes the conversions may see: the whole lines from the start of the
// current item, and a cut last line where the rule reads it; ending is how
// many bytes the reader takes finding that the line after them is none it
// hands out (too long, or cut off under the other rule).
size_t usable = 0;
size_t ending = 0;

// A reader's view of the input from start, a line start.
void SeeLinesFrom(size_t start) {
    size_t line = start;
    for (;;) {
        size_t left = typed.size - line;
        size_t limit = left < (size_t)CONSOLE_LINE_LIMIT ? left : (size_t)CONSOLE_LINE_LIMIT;
        const void *end = memchr(typed.bytes + line, '\n', limit);
        if (end == nullptr) {
            bool cutAndRead = left < (size_t)CONSOLE_LINE_LIMIT && rule == CONSOLE_CUT_LINE_READ;
            usable = cutAndRead ? typed.size : line;
            ending = line + limit;
            return;
        }
        line = (size_t)((const uint8_t *)end - typed.bytes) + 1;
    }
}

// Just past the line end of the line that holds byte i (i < usable), or
// the end of a cut last line.
size_t PastLineEnd(size_t i) {
    const void *end = memchr(typed.bytes + i, '\n', usable - i);
    return end == nullptr ? usable : (size_t)((const uint8_t *)end - typed.bytes) + 1;
}

// A reader that starts at byte at with nothing pending, as after a discard.
void StartAt(size_t at) {
    typed.next = at;
    SetConsoleByteSource(testsupport::ReadTypedByte, &typed);
}

[[noreturn]] void Fault(const char *what, size_t at) {
    fprintf(stderr, "console reader fault: %s (item at byte %zu)\n", what, at);
    abort();
}

#define EXPECT(condition, at)               \
    do {                                    \
        if (!(condition))                   \
            Fault(#condition, (at));        \
    } while (0)

bool Blank(size_t i) { return typed.bytes[i] != 0 && strchr(" \t\n\v\f\r", typed.bytes[i]) != nullptr; }
bool Digit(size_t i) { return i < usable && typed.bytes[i] >= '0' && typed.bytes[i] <= '9'; }
bool Is(size_t i, const char *set) { return i < usable && typed.bytes[i] != 0 && strchr(set, typed.bytes[i]); }

size_t SkipDigits(size_t i) {
    while (Digit(i))
        i++;
    return i;
}

std::string Text(size_t from, size_t to) { return std::string((const char *)typed.bytes + from, to - from); }

// What one conversion must do with the bytes from start on.
struct Expected {
    int result;
    int32_t integer;
    double real;
    std::string word;
    char character;
    size_t rest;         // the first byte the item leaves for later
    bool restTaken;      // that byte was taken from the input and handed back
    bool itemIsLineEnd;  // %c took the line end itself
};

Expected Ended() {
    Expected e{};
    e.result = CONSOLE_READ_ENDED;
    e.rest = usable;
    return e;
}

// Not a number, though a byte of it was taken: the byte at rest goes back
// for the discard. A sign or point that the end of input cuts off fails
// the same way, as the C library's conversion does, with nothing to hand
// back.
Expected Refused(size_t rest) {
    Expected e{};
    e.result = CONSOLE_READ_FAILED;
    e.rest = rest;
    e.restTaken = rest < usable;
    return e;
}

// An item that stops before byte rest; the reader took that byte to see
// the item end and handed it back (at the end of input there is none).
Expected Item(size_t rest) {
    Expected e{};
    e.result = CONSOLE_READ_OK;
    e.rest = rest;
    e.restTaken = rest < usable;
    return e;
}

size_t SkipBlanks(size_t i) {
    while (i < usable && Blank(i))
        i++;
    return i;
}

Expected ExpectInt(size_t start) {
    size_t first = SkipBlanks(start);
    if (first == usable)
        return Ended();
    size_t digits = Is(first, "+-") ? first + 1 : first;
    size_t end = SkipDigits(digits);
    if (end == digits)
        return Refused(end);
    Expected e = Item(end);
    errno = 0;
    long long value = strtoll(Text(first, end).c_str(), nullptr, 10);
    bool fits = errno == 0 && value >= INT32_MIN && value <= INT32_MAX;
    e.result = fits ? CONSOLE_READ_OK : CONSOLE_READ_FAILED;
    e.integer = fits ? (int32_t)value : 0;
    return e;
}

Expected ExpectDouble(size_t start) {
    size_t first = SkipBlanks(start);
    if (first == usable)
        return Ended();
    size_t mantissa = Is(first, "+-") ? first + 1 : first;
    size_t end = SkipDigits(mantissa);
    bool anyDigit = end > mantissa;
    if (Is(end, ".")) {
        size_t fraction = end + 1;
        end = SkipDigits(fraction);
        anyDigit = anyDigit || end > fraction;
    }
    if (!anyDigit)
        return Refused(end);
    // "e" and its sign are taken even when no digit follows; then they are no exponent.
    size_t numberEnd = end;
    if (Is(end, "eE")) {
        end++;
        if (Is(end, "+-"))
            end++;
        size_t exponentEnd = SkipDigits(end);
        if (exponentEnd > end)
            numberEnd = exponentEnd;
        end = exponentEnd;
    }
    Expected e = Item(end);
    double value = strtod(Text(first, numberEnd).c_str(), nullptr);
    bool fits = value < HUGE_VAL && value > -HUGE_VAL;
    e.result = fits ? CONSOLE_READ_OK : CONSOLE_READ_FAILED;
    e.real = fits ? value : 0.0;
    return e;
}

Expected ExpectWord(size_t start) {
    size_t first = SkipBlanks(start);
    if (first == usable)
        return Ended();
    size_t end = first;
    while (end < usable && !Blank(end) && end - first < CONSOLE_WORD_LIMIT)
        end++;
    Expected e = Item(end);
    e.word = Text(first, end);
    // A cut word leaves its 16th character untouched.
    e.restTaken = e.restTaken && end - first < CONSOLE_WORD_LIMIT;
    return e;
}

Expected ExpectChar(size_t start) {
    if (start == usable)
        return Ended();
    Expected e = Item(start + 1);
    e.restTaken = false;
    e.character = (char)typed.bytes[start];
    e.itemIsLineEnd = typed.bytes[start] == '\n';
    return e;
}

Expected ExpectFor(Conversion conversion, size_t start) {
    switch (conversion) {
    case INT:
        return ExpectInt(start);
    case DOUBLE:
        return ExpectDouble(start);
    case WORD:
        return ExpectWord(start);
    case CHAR:
        break;
    }
    return ExpectChar(start);
}

// Runs one conversion and compares it with what it must do.
void CheckConversion(Conversion conversion, size_t start, const Expected &e) {
    int32_t integer = 0;
    double real = 0.0;
    char word[CONSOLE_WORD_SIZE];
    memset(word, 'X', sizeof word);
    char character = 0;
    int result = CONSOLE_READ_FAILED;
    switch (conversion) {
    case INT:
        result = ScanInt(&integer);
        break;
    case DOUBLE:
        result = ScanDouble(&real);
        break;
    case WORD:
        result = ScanWord(word);
        break;
    case CHAR:
        result = ScanChar(&character);
        break;
    }
    EXPECT(result == e.result, start);
    // Nothing read past the line end of the last byte it needed.
    if (e.result == CONSOLE_READ_ENDED)
        EXPECT(typed.next == ending, start);
    else
        EXPECT(typed.next == PastLineEnd(e.restTaken ? e.rest : e.rest - 1), start);
    if (result != CONSOLE_READ_OK)
        return;
    switch (conversion) {
    case INT:
        EXPECT(integer == e.integer, start);
        break;
    case DOUBLE:
        EXPECT(memcmp(&real, &e.real, sizeof real) == 0, start);  // bit for bit, the sign of zero too
        break;
    case WORD:
        EXPECT(word[e.word.size()] == '\0' && memcmp(word, e.word.data(), e.word.size()) == 0, start);
        break;
    case CHAR:
        EXPECT(character == e.character, start);
        break;
    }
}

// Where the next entry starts once the rest of the current line is dropped.
size_t AfterDiscard(const Expected &e) {
    if (e.result == CONSOLE_READ_ENDED || e.itemIsLineEnd)
        return e.rest;
    const void *lineEnd = memchr(typed.bytes + e.rest, '\n', usable - e.rest);
    return lineEnd == nullptr ? usable : (size_t)((const uint8_t *)lineEnd - typed.bytes) + 1;
}

// Every item of the input in turn, as the prompts take them, under one rule.
void ReadItems(uint8_t plan, ConsoleCutLine itemsRule) {
    rule = itemsRule;
    SetConsoleCutLine(rule);
    size_t start = 0;
    for (int item = 0;; item++) {
        Conversion conversion = (Conversion)((plan >> (2 * (item % 4))) & 3);
        SeeLinesFrom(start);
        Expected e = ExpectFor(conversion, start);

        // The byte handed back is the first one the next read sees.
        StartAt(start);
        CheckConversion(conversion, start, e);
        char next = 0;
        int nextResult = ScanChar(&next);
        EXPECT(nextResult == (e.rest < usable ? CONSOLE_READ_OK : CONSOLE_READ_ENDED), start);
        EXPECT(nextResult != CONSOLE_READ_OK || next == (char)typed.bytes[e.rest], start);

        // As a prompt does it: the item, then the discard before the next one.
        StartAt(start);
        CheckConversion(conversion, start, e);
        size_t taken = typed.next;
        DiscardPendingInput();
        EXPECT(typed.next == taken, start);  // a discard drops what is held, and reads nothing
        if (e.result == CONSOLE_READ_ENDED)
            break;
        size_t following = AfterDiscard(e);
        EXPECT(typed.next == following, start);
        if (following == usable)
            break;
        start = following;
    }
    SetConsoleByteSource(nullptr, nullptr);
    SetConsoleCutLine(CONSOLE_CUT_LINE_READ);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    typed = testsupport::TypedBytes{data + 1, size - 1, 0};
    ReadItems(data[0], CONSOLE_CUT_LINE_READ);
    ReadItems(data[0], CONSOLE_CUT_LINE_IS_END);
    return 0;
}
