// The store's tables, their version and the migrations between versions.
// Version 1: the records (their bytes, checksum and the fields they are
// found by) and each quantity's verdict. Version 2: each asset's next due
// date, worked out at filing by history's rule (derived, recomputable from
// the records, never a record itself).
#ifndef VANTREL_DEVICE_STORE_STORE_SCHEMA_H
#define VANTREL_DEVICE_STORE_STORE_SCHEMA_H

#include <stdint.h>

#include "vantrel-device/store/store.h"

enum { STORE_SCHEMA_VERSION = 2 };

// Inside a write transaction: the schema's version (0: an empty database),
// or -1 with problem saying why the database is not a store of ours.
int ReadSchemaVersion(Store *store, int32_t *version, char problem[PROBLEM_TEXT_SIZE]);

// Inside a write transaction: from version from up to version to, each
// step in turn. -1 with problem.
int MigrateSchema(Store *store, int32_t from, int32_t to, char problem[PROBLEM_TEXT_SIZE]);

#endif
