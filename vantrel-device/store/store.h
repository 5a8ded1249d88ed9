// A store opened: its backend and connection, the schema checked as ours
// and brought to this tool's version. Every call to the database goes
// through the routines here, so that a test can fail any one of them
// (InjectStoreFault), as SQLite's own tests fail its calls one by one.
#ifndef VANTREL_DEVICE_STORE_STORE_H
#define VANTREL_DEVICE_STORE_STORE_H

#include <stdint.h>

#include "vantrel-device/basics/problem.h"
#include "vantrel-device/store/store_address.h"
#include "vantrel-device/store/store_backend.h"

struct Store {
    const StoreBackend *backend;
    StoreConnection *connection;
    StoreAddress address;
};

// To file records in, or only to read: a reading verb makes no store (a
// mistyped path would otherwise list a new, empty one).
enum StoreUse { STORE_TO_FILE, STORE_TO_READ };

// Opens the store at address: a new one gets its tables (to file only);
// an older schema is migrated, in one transaction; a database holding
// tables that are not a store's, or a store of a newer schema, is refused
// untouched. Returns 0, or -1 with problem saying why (the address named).
int OpenStore(const StoreAddress *address, Store *store, char problem[PROBLEM_TEXT_SIZE],
              StoreUse use = STORE_TO_FILE);

// Opens the store that option (--store), else VANTREL_STORE, names; -1
// after one line on standard error.
int OpenNamedStore(const char *option, Store *store, StoreUse use);

void CloseStore(Store *store);

// The backend's operations, counted for InjectStoreFault.
int StoreBeginWrite(Store *store, char problem[PROBLEM_TEXT_SIZE]);
int StoreBeginRead(Store *store, char problem[PROBLEM_TEXT_SIZE]);
int StoreCommit(Store *store, char problem[PROBLEM_TEXT_SIZE]);
void StoreRollback(Store *store);
int StoreRun(Store *store, const char *sql, const StoreValue *values, int32_t count, StoreRowFunction row,
             void *context, char problem[PROBLEM_TEXT_SIZE]);

// For tests: the call-th counted call from now (1: the next) fails as a
// store that went away would, before it reaches the database; 0: none.
// Returns the number of counted calls since the last injection.
int32_t InjectStoreFault(int32_t call);

// Values for StoreRun.
StoreValue StoreText(const char *text);
StoreValue StoreBytes(const char *bytes, size_t length);
StoreValue StoreInteger(int64_t value);
StoreValue StoreTextOrNull(bool present, const char *text);

#endif
