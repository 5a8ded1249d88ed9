/*
 * Puts fault codes, details and times into words for messages. SetInstrumentFault writes the code
 * and detail together, and RefuseDevice goes through it once the path has been escaped. No state
 * is kept here: formatted text lands in the caller's buffers, while InstrumentErrorText returns
 * constant strings.
 */
#include "instruments/instrument.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "files/shown_text.h"
#include "instruments/instrument_fault.h"
#include "instruments/instrument_interface.h"

namespace {

// What each code says in a failure's line, before its detail.
const char *const ERROR_TEXTS[INSTRUMENT_ERROR_COUNT] = {
    "no error",                                  // INSTRUMENT_OK
    "not an instrument address",                 // INSTRUMENT_ERR_ADDRESS
    "not available on this system",              // INSTRUMENT_ERR_UNSUPPORTED
    "could not connect",                         // INSTRUMENT_ERR_CONNECT
    "no whole reply in time",                    // INSTRUMENT_ERR_TIMEOUT
    "the connection dropped",                    // INSTRUMENT_ERR_CLOSED
    "a command could not be sent",               // INSTRUMENT_ERR_SEND
    "a reply longer than any sane one",          // INSTRUMENT_ERR_TOO_LONG
    "a reply that is not what was asked",        // INSTRUMENT_ERR_GARBLED
    "an overload, a reading beyond the range",   // INSTRUMENT_ERR_OVERLOAD
    "the instrument reported an error",          // INSTRUMENT_ERR_QUEUE
    "a resolution coarser than the bench needs", // INSTRUMENT_ERR_TOO_COARSE
    "a reading no bench gives",                  // INSTRUMENT_ERR_IMPLAUSIBLE
};

}  // namespace

const char *InstrumentErrorText(int32_t code) {
    // The code is the index into ERROR_TEXTS, so the table must stay in the order of the codes.
    if (code < 0 || code >= INSTRUMENT_ERROR_COUNT)
        return "an unknown fault";
    return ERROR_TEXTS[code];
}

void SetInstrumentFault(InstrumentFault *fault, int32_t code, const char *format, ...) {
    fault->code = code;
    va_list arguments;
    va_start(arguments, format);
    // A detail longer than its array is cut, and still ends in '\0'.
    vsnprintf(fault->detail, sizeof fault->detail, format, arguments);
    va_end(arguments);
}

void ShowInstrumentText(const char *text, size_t length, size_t room, char *shown) {
    ShowText(text, length, room, shown);
}

void FormatSeconds(int32_t milliseconds, char text[16]) {
    if (milliseconds < 0)
        milliseconds = 0;
    int32_t whole = milliseconds / 1000;
    int32_t part = milliseconds % 1000;
    if (part == 0) {
        snprintf(text, 16, "%d", (int)whole);
        return;
    }
    // Integers only: no locale's decimal point.
    char decimals[4];
    // The leading zeros matter: 50 ms gives "050", trimmed to "05", so the text is "0.05" and not
    // "0.5".
    snprintf(decimals, sizeof decimals, "%03d", (int)part);
    int32_t kept = 3;
    // part is not 0 here, so a non-zero digit stops the loop before the first one is passed. For
    // 10500 ms, "500" becomes "5" and the text "10.5".
    while (decimals[kept - 1] == '0')
        kept--;
    decimals[kept] = '\0';
    snprintf(text, 16, "%d.%s", (int)whole, decimals);
}

int RefuseDevice(InstrumentFault *fault, const char *path, const char *reason) {
    char shown[INSTRUMENT_SHOWN_REPLY + 1];
    ShowInstrumentText(path, strlen(path), INSTRUMENT_SHOWN_REPLY, shown);
    SetInstrumentFault(fault, INSTRUMENT_ERR_CONNECT, "%s: %s", shown, reason);
    return -1;
}
