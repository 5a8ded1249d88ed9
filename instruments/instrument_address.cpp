/*
 * Reads an address in two stages: the checks here cover its length, its characters and the scheme
 * before the first colon, then that scheme's row parses what follows the colon. A failure returns
 * -1 with the address zeroed, so its interface is null and OpenInstrumentWithin refuses it.
 */
#include "instruments/instrument.h"

#include <stdio.h>
#include <string.h>

#include "instruments/instrument_fault.h"
#include "instruments/instrument_interface.h"

// SCHEME:REST, read strictly: the scheme names a row of the interfaces'
// table, whose own reader takes the rest; whatever is not plainly one of
// them is refused with its reason, never guessed at.

int RefuseAddress(InstrumentFault *fault, const char *reason) {
    SetInstrumentFault(fault, INSTRUMENT_ERR_ADDRESS, "%s", reason);
    return -1;
}

int ParseInstrumentAddress(const char *text, InstrumentAddress *address, InstrumentFault *fault) {
    memset(address, 0, sizeof *address);
    char forms[INSTRUMENT_DETAIL_SIZE];
    if (text == nullptr || text[0] == '\0') {
        snprintf(forms, sizeof forms, "no address given: %s", InstrumentAddressForms());
        return RefuseAddress(fault, forms);
    }
    // strnlen stops at the size, so an overlong text is not walked to its end. A length equal to
    // the size is refused too, since the copy below needs a byte for the '\0'.
    size_t length = strnlen(text, INSTRUMENT_ADDRESS_SIZE);
    if (length >= INSTRUMENT_ADDRESS_SIZE)
        return RefuseAddress(fault, "an address is at most 255 characters");
    for (size_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)text[i];
        if (c <= ' ' || c >= 0x7F)
            return RefuseAddress(fault, "an address holds no spaces, control characters or non-ASCII characters");
    }
    const char *colon = strchr(text, ':');
    const InstrumentInterface *interface =
        colon != nullptr ? FindInstrumentInterface(text, (size_t)(colon - text)) : nullptr;
    if (interface == nullptr) {
        snprintf(forms, sizeof forms, "an address is %s", InstrumentAddressForms());
        return RefuseAddress(fault, forms);
    }
    memcpy(address->text, text, length + 1);
    address->interface = interface;
    // colon cannot be null here, because a row is only looked up once a colon was found.
    if (interface->parse(colon + 1, address, fault) != 0) {
        memset(address, 0, sizeof *address);  // nothing half-read is left to use
        return -1;
    }
    fault->code = INSTRUMENT_OK;
    fault->detail[0] = '\0';
    return 0;
}

bool SameInstrumentAddress(const InstrumentAddress *a, const InstrumentAddress *b) {
    // Two zeroed addresses are not the same. text is left out, so two spellings read into equal
    // parts match.
    return a->interface != nullptr && a->interface == b->interface && a->port == b->port &&
           strcmp(a->host, b->host) == 0 && strcmp(a->path, b->path) == 0;
}
