// One table of operations per database, as the instrument layer has one
// per transport: the store's code above it speaks only through these.
// Statements are written with $1, $2, ... for their values in both
// dialects; each backend binds them.
#ifndef VANTREL_DEVICE_STORE_STORE_BACKEND_H
#define VANTREL_DEVICE_STORE_STORE_BACKEND_H

#include <stddef.h>
#include <stdint.h>

#include "vantrel-device/basics/problem.h"
#include "vantrel-device/store/store_address.h"

struct StoreConnection;  // each backend's own

enum StoreValueKind { STORE_NULL, STORE_INTEGER, STORE_TEXT, STORE_BLOB };

// A statement's value, or a column of a row: text and blob bytes are the
// caller's (a value) or the backend's until the row function returns (a
// column); a column's text is '\0'-ended too.
struct StoreValue {
    StoreValueKind kind;
    int64_t integer;
    const char *bytes;
    size_t length;
};

// Called for each row of a statement's result; -1 stops the statement,
// which then fails with problem as the row function wrote it.
typedef int (*StoreRowFunction)(void *context, const StoreValue *columns, int32_t count,
                                char problem[PROBLEM_TEXT_SIZE]);

enum StoreDialect { DIALECT_SQLITE, DIALECT_POSTGRES, DIALECT_COUNT };

struct StoreBackend {
    const char *name;  // "SQLite", "PostgreSQL"
    StoreDialect dialect;
    // Opens the database at address, with create an SQLite file that is
    // not there too; -1 with problem saying why not.
    int (*open)(const char *address, bool create, StoreConnection **connection, char problem[PROBLEM_TEXT_SIZE]);
    void (*close)(StoreConnection *connection);
    // Once the database is known to be a store of ours (or a new one):
    // what the backend sets in it for the store's use, outside any
    // transaction; null for nothing. Before that, nothing is written to a
    // database that may be another's.
    int (*settle)(StoreConnection *connection, char problem[PROBLEM_TEXT_SIZE]);
    // A transaction that no other writer shares until it ends: filings
    // follow one another, each whole or absent.
    int (*beginWrite)(StoreConnection *connection, char problem[PROBLEM_TEXT_SIZE]);
    // A transaction that sees one state of the store throughout.
    int (*beginRead)(StoreConnection *connection, char problem[PROBLEM_TEXT_SIZE]);
    int (*commit)(StoreConnection *connection, char problem[PROBLEM_TEXT_SIZE]);
    // Ends a transaction, undoing all of it; a connection that cannot is
    // left for close, which undoes it as well.
    void (*rollback)(StoreConnection *connection);
    int (*run)(StoreConnection *connection, const char *sql, const StoreValue *values, int32_t valueCount,
               StoreRowFunction row, void *context, char problem[PROBLEM_TEXT_SIZE]);
    // A statement whose rows are the names of the database's tables (those
    // of the connection's schema, for PostgreSQL).
    const char *tableNames;
};

// The backend of an address's kind, or null when this build has none (the
// Windows builds), with problem saying so.
const StoreBackend *StoreBackendFor(StoreKind kind, char problem[PROBLEM_TEXT_SIZE]);

#endif
