// What the store's GoogleTest programs share: the test records (made at
// build time by tests/support/records.py), a fresh store at an address,
// and the fault sweeps, run on SQLite (store_tests) and on a PostgreSQL
// server the harness starts (store_postgres_tests).
#ifndef VANTREL_TESTS_STORE_STORE_CASES_H
#define VANTREL_TESTS_STORE_STORE_CASES_H

#include <stdint.h>

#include <string>

#include "vantrel-device/store/store.h"

// A record file of the fixtures' folder, whole.
std::string RecordText(const char *name);

// What the store holds, counted with its own statements.
struct StoreCounts {
    int64_t records;
    int64_t verdicts;
    int64_t dueRows;
    int64_t tables;
    std::string version;
    std::string dueRecords;  // vantrel_due.records of asset BENCH-7
};
StoreCounts CountStore(Store *store);

// Removes every table of ours at address (PostgreSQL), or the file and its
// log (SQLite), so that the next open makes a new store.
void ResetStore(const StoreAddress *address);

// The sweeps: every counted call failed in turn, each leaving the store as
// it was before, and the call after them whole.
void SweepFilingFaults(const StoreAddress *address);
void SweepOpeningFaults(const StoreAddress *address);

#endif
