/*
 * Decides whether a database is a store, and creates or upgrades its tables. ReadSchemaVersion
 * lists the table names through the backend and then parses the version kept in vantrel_store;
 * that number is also the index of the first migration MigrateSchema has to run. Each migration
 * sends its statements in order through StoreRun and stops at the first failure. Nothing here
 * begins, commits or rolls back, so only the caller's write transaction can undo a migration that
 * stops halfway.
 */
#include "vantrel-device/store/store_schema.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "vantrel-device/store/store_due.h"

namespace {

// The table that makes a database ours, and holds its version.
const char *const META_TABLE = "vantrel_store";

// Version 1, in each dialect: the records. A record's checksum is the
// CRC-32 of its bytes (the records' own routine), the index it is found
// by; the bytes themselves tell two records apart.
const char *const VERSION_1[DIALECT_COUNT][12] = {
    {
        "CREATE TABLE vantrel_store (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
        "CREATE TABLE vantrel_records (id INTEGER PRIMARY KEY, checksum TEXT NOT NULL, size INTEGER NOT NULL, "
        "bytes BLOB NOT NULL, format INTEGER NOT NULL, asset TEXT NOT NULL, serial TEXT, model TEXT NOT NULL, "
        "kind TEXT NOT NULL, started TEXT NOT NULL, finished TEXT NOT NULL, verdict TEXT NOT NULL, "
        "filed TEXT NOT NULL)",
        "CREATE TABLE vantrel_verdicts (record INTEGER NOT NULL REFERENCES vantrel_records (id), "
        "option INTEGER NOT NULL, verdict TEXT NOT NULL, PRIMARY KEY (record, option))",
        nullptr,
    },
    {
        "CREATE TABLE vantrel_store (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
        "CREATE TABLE vantrel_records (id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY, checksum TEXT NOT NULL, "
        "size BIGINT NOT NULL, bytes BYTEA NOT NULL, format INTEGER NOT NULL, asset TEXT NOT NULL, serial TEXT, "
        "model TEXT NOT NULL, kind TEXT NOT NULL, started TEXT NOT NULL, finished TEXT NOT NULL, "
        "verdict TEXT NOT NULL, filed TEXT NOT NULL)",
        "CREATE TABLE vantrel_verdicts (record BIGINT NOT NULL REFERENCES vantrel_records (id), "
        "option INTEGER NOT NULL, verdict TEXT NOT NULL, PRIMARY KEY (record, option))",
        nullptr,
    },
};

// Indexes both dialects write alike.
const char *const VERSION_1_INDEXES[] = {
    "CREATE INDEX vantrel_records_checksum ON vantrel_records (checksum)",
    "CREATE INDEX vantrel_records_asset ON vantrel_records (asset, started)",
    "CREATE INDEX vantrel_records_serial ON vantrel_records (serial)",
    "CREATE INDEX vantrel_records_model ON vantrel_records (model)",
    "CREATE INDEX vantrel_records_kind ON vantrel_records (kind)",
    "CREATE INDEX vantrel_records_started ON vantrel_records (started)",
    "CREATE INDEX vantrel_records_verdict ON vantrel_records (verdict)",
    "CREATE INDEX vantrel_verdicts_verdict ON vantrel_verdicts (option, verdict)",
    "INSERT INTO vantrel_store (key, value) VALUES ('schema_version', '1')",
    nullptr,
};

// One list serves both dialects. asset is the key, so an asset has one row; due may be null, but
// how must always be given.
const char *const VERSION_2[] = {
    "CREATE TABLE vantrel_due (asset TEXT PRIMARY KEY, model TEXT NOT NULL, serial TEXT, records INTEGER NOT NULL, "
    "last_date TEXT NOT NULL, last_kind TEXT NOT NULL, last_verdict TEXT NOT NULL, found_verdict TEXT, "
    "left_verdict TEXT, due TEXT, how TEXT NOT NULL)",
    "CREATE INDEX vantrel_due_due ON vantrel_due (due)",
    nullptr,
};

// The list must end in nullptr, the only thing that stops the loop. After a failure the earlier
// statements stay in effect until the caller rolls back.
int RunAll(Store *store, const char *const *statements, char problem[PROBLEM_TEXT_SIZE]) {
    for (int32_t i = 0; statements[i] != nullptr; i++) {
        if (StoreRun(store, statements[i], nullptr, 0, nullptr, nullptr, problem) != 0)
            return -1;
    }
    return 0;
}

// An UPDATE without a matching row changes nothing and still succeeds, so this relies on the
// schema_version row that VERSION_1_INDEXES inserts.
int SetVersion(Store *store, int32_t version, char problem[PROBLEM_TEXT_SIZE]) {
    char text[16];
    snprintf(text, sizeof text, "%d", (int)version);
    StoreValue value = StoreText(text);
    return StoreRun(store, "UPDATE vantrel_store SET value = $1 WHERE key = 'schema_version'", &value, 1, nullptr,
                    nullptr, problem);
}

// Needs no SetVersion: the last statement of VERSION_1_INDEXES records version 1. The tables must
// come first, since the indexes and that insert name them.
int ToVersion1(Store *store, char problem[PROBLEM_TEXT_SIZE]) {
    if (RunAll(store, VERSION_1[store->backend->dialect], problem) != 0)
        return -1;
    return RunAll(store, VERSION_1_INDEXES, problem);
}

// The due dates of every asset already filed are worked out at once.
int ToVersion2(Store *store, char problem[PROBLEM_TEXT_SIZE]) {
    // The || keeps the order: the recomputation starts only once vantrel_due exists.
    if (RunAll(store, VERSION_2, problem) != 0 || RecomputeAllDue(store, problem) != 0)
        return -1;
    return SetVersion(store, 2, problem);
}

// One step, returning 0 when done. MIGRATIONS takes its size from STORE_SCHEMA_VERSION, so raising
// the version without adding a function leaves a null entry for MigrateSchema to call.
typedef int (*Migration)(Store *store, char problem[PROBLEM_TEXT_SIZE]);

// MIGRATIONS[v] takes a store of version v to v + 1.
const Migration MIGRATIONS[STORE_SCHEMA_VERSION] = {ToVersion1, ToVersion2};

// What TakeTable gathers over all rows; it must start zeroed, as an empty foreign means that no
// other table has been seen.
struct Tables {
    int32_t count;
    bool ours;
    char foreign[128];
};

int TakeTable(void *context, const StoreValue *columns, int32_t count, char *) {
    Tables *t = (Tables *)context;
    if (count < 1 || columns[0].kind != STORE_TEXT)
        return 0;
    t->count++;
    const char *name = columns[0].bytes;
    // The prefix is 8 characters long. vantrel_records is only counted, while a table named parts
    // is kept in foreign, and later strangers do not replace it.
    if (strcmp(name, META_TABLE) == 0)
        t->ours = true;
    else if (strncmp(name, "vantrel_", 8) != 0 && t->foreign[0] == '\0')
        snprintf(t->foreign, sizeof t->foreign, "%.100s", name);
    return 0;
}

// found tells a missing row from one whose text is empty.
struct VersionText {
    bool found;
    char text[32];
};

int TakeVersion(void *context, const StoreValue *columns, int32_t count, char *) {
    VersionText *v = (VersionText *)context;
    if (count >= 1 && columns[0].kind == STORE_TEXT) {
        v->found = true;
        snprintf(v->text, sizeof v->text, "%.20s", columns[0].bytes);
    }
    return 0;
}

}  // namespace

// Sets *version only when it returns 0: to 0 for a database without tables, else to 1 up to
// STORE_SCHEMA_VERSION.
int ReadSchemaVersion(Store *store, int32_t *version, char problem[PROBLEM_TEXT_SIZE]) {
    Tables tables = {};
    if (StoreRun(store, store->backend->tableNames, nullptr, 0, TakeTable, &tables, problem) != 0)
        return -1;
    // Must precede the test of ours, which an empty database would fail.
    if (tables.count == 0) {
        *version = 0;
        return 0;
    }
    // foreign is empty here when every table has the vantrel_ prefix but vantrel_store itself is
    // absent; the message then shows '?'.
    if (!tables.ours)
        return Refuse(problem, "the database holds tables that are not a Vantrel store's ('%s' among them); "
                               "give a new file or an empty database",
                      tables.foreign[0] != '\0' ? tables.foreign : "?");
    if (tables.foreign[0] != '\0')
        return Refuse(problem, "the store also holds a table that is not its own, '%s'; nothing done", tables.foreign);
    VersionText text = {};
    if (StoreRun(store, "SELECT value FROM vantrel_store WHERE key = 'schema_version'", nullptr, 0, TakeVersion, &text,
                 problem) != 0)
        return -1;
    char *end = nullptr;
    long n = text.found ? strtol(text.text, &end, 10) : 0;
    // found is tested first because end is still null without a row. "2" passes with end at its
    // terminator, "2a" stops at the a, and "" leaves end at the start. The upper bound also makes
    // the cast to int32_t below lossless.
    if (!text.found || end == text.text || *end != '\0' || n < 1 || n > 1000000)
        return Refuse(problem, "%s", "the store's schema version is missing or unreadable");
    if (n > STORE_SCHEMA_VERSION)
        return Refuse(problem, "the store's schema is of version %ld, newer than this tool's %d: use a newer "
                               "vantrel-device; nothing done",
                      n, (int)STORE_SCHEMA_VERSION);
    *version = (int32_t)n;
    return 0;
}

// From 0 to 2 runs MIGRATIONS[0], then MIGRATIONS[1]; equal versions run nothing. The bounds are
// not checked here: from must be at least 0 and to at most STORE_SCHEMA_VERSION.
int MigrateSchema(Store *store, int32_t from, int32_t to, char problem[PROBLEM_TEXT_SIZE]) {
    for (int32_t v = from; v < to; v++) {
        if (MIGRATIONS[v](store, problem) != 0)
            return -1;
    }
    return 0;
}
