#include <string.h>

#include "instruments/instrument_interface.h"

// The interfaces, keyed by the scheme an address starts with. A new one
// (VXI-11, HiSLIP) is its file and its row here; nothing else changes.

namespace {

const InstrumentInterface *const INTERFACES[] = {&TCP_INTERFACE, &USBTMC_INTERFACE, &SERIAL_INTERFACE};
const size_t INTERFACE_COUNT = sizeof INTERFACES / sizeof INTERFACES[0];

}  // namespace

const InstrumentInterface *FindInstrumentInterface(const char *scheme, size_t length) {
    for (const InstrumentInterface *interface : INTERFACES) {
        if (strlen(interface->scheme) == length && strncmp(interface->scheme, scheme, length) == 0)
            return interface;
    }
    return nullptr;
}

const char *InstrumentAddressForms(void) {
    // Made once, from the rows: "A, B or C".
    static char forms[INSTRUMENT_DETAIL_SIZE] = "";
    if (forms[0] == '\0') {
        for (size_t i = 0; i < INTERFACE_COUNT; i++) {
            const char *before = i == 0 ? "" : i + 1 == INTERFACE_COUNT ? " or " : ", ";
            strncat(forms, before, sizeof forms - strlen(forms) - 1);
            strncat(forms, INTERFACES[i]->form, sizeof forms - strlen(forms) - 1);
        }
    }
    return forms;
}
