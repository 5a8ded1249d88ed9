// Where the laboratory's records are kept: --store ADDRESS, else
// VANTREL_STORE. A path is an SQLite database file (one bench); a text
// that starts postgresql:// or postgres:// is a libpq connection string
// (a PostgreSQL database that a laboratory's benches share). Anything else
// with a scheme ("mysql://...") is refused, so that a mistyped address
// never becomes an SQLite file of that odd name.
#ifndef VANTREL_DEVICE_STORE_STORE_ADDRESS_H
#define VANTREL_DEVICE_STORE_STORE_ADDRESS_H

#include "vantrel-device/basics/problem.h"

enum StoreKind { STORE_SQLITE, STORE_POSTGRES, STORE_KIND_COUNT };

struct StoreAddress {
    StoreKind kind;
    const char *text;  // as given: the path, or the whole connection string
};

// The text --store gave, else VANTREL_STORE's (null or empty: none).
const char *StoreAddressText(const char *option);

// Returns 0 with *address filled, or -1 with problem saying why text is no
// store's address.
int ParseStoreAddress(const char *text, StoreAddress *address, char problem[PROBLEM_TEXT_SIZE]);

// The address as a message shows it: a path escaped; a connection
// string without its password.
void ShowStoreAddress(const StoreAddress *address, char shown[PROBLEM_PATH_LIMIT + 1]);

#endif
