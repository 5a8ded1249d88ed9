/*
 * Builds the one-line message for a failed step by escaping and bounding each piece of text, then
 * joining them with the phrase for the fault's code.
 */
#include "instruments/instrument.h"

#include <stdio.h>
#include <string.h>

#include "instruments/instrument_fault.h"

namespace {

// With a detail of at most 255, the pieces take up to 32 + 96 + 128 + 255 = 511 characters, which
// leaves 256 of the line's 768 bytes for the fixed words and the fault's phrase, besides the '\0'.
enum { SHOWN_NAME = 32, SHOWN_ADDRESS = 96, SHOWN_STEP = 128 };

}  // namespace

void FormatInstrumentFailure(const char *instrument, const InstrumentAddress *address, const char *step,
                             const InstrumentFault *fault, char line[INSTRUMENT_LINE_SIZE]) {
    char name[SHOWN_NAME + 1];
    ShowInstrumentText(instrument, strlen(instrument), SHOWN_NAME, name);
    // This text stands when the caller has no address to give.
    char where[SHOWN_ADDRESS + 1] = "an address not given";
    if (address != nullptr)
        ShowInstrumentText(address->text, strnlen(address->text, sizeof address->text), SHOWN_ADDRESS, where);
    char doing[SHOWN_STEP + 1];
    ShowInstrumentText(step, strlen(step), SHOWN_STEP, doing);
    // The detail comes shown already; shown again it stays as it is and
    // keeps to one line even if a caller filled it.
    char detail[INSTRUMENT_DETAIL_SIZE];
    ShowInstrumentText(fault->detail, strnlen(fault->detail, sizeof fault->detail), sizeof detail - 1, detail);
    if (detail[0] != '\0')
        snprintf(line, INSTRUMENT_LINE_SIZE, "the %s at %s failed while %s: %s (%s)", name, where, doing,
                 InstrumentErrorText(fault->code), detail);
    else
        snprintf(line, INSTRUMENT_LINE_SIZE, "the %s at %s failed while %s: %s", name, where, doing,
                 InstrumentErrorText(fault->code));
}
