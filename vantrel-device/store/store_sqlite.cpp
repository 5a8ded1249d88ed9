// The SQLite backend: one file, written through a write-ahead log so that
// readers never wait for a filer, with a busy timeout so that filers on one
// bench wait for one another instead of failing, and every commit synced
// to the disk (synchronous FULL) so that a filed record survives a crash of
// the machine, not only of the process.
#include <sqlite3.h>
#include <stdio.h>
#include <string.h>

#include "vantrel-device/store/store_backend.h"
#include "vantrel-device/store/store_backends.h"

namespace {

enum { BUSY_TIMEOUT_MS = 30000, VALUE_LIMIT = 64 };

// The connection is the database handle itself.
sqlite3 *Db(StoreConnection *c) { return (sqlite3 *)c; }

int Fail(sqlite3 *db, const char *what, char problem[PROBLEM_TEXT_SIZE]) {
    return Refuse(problem, "SQLite: %s: %s", what, db != nullptr ? sqlite3_errmsg(db) : "out of memory");
}

int Exec(sqlite3 *db, const char *sql, char problem[PROBLEM_TEXT_SIZE]) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return Fail(db, sql, problem);
    return 0;
}

void CloseSqlite(StoreConnection *c) {
    if (c == nullptr)
        return;
    sqlite3_close_v2(Db(c));  // an open transaction is rolled back
}

int OpenSqlite(const char *address, bool create, StoreConnection **out, char problem[PROBLEM_TEXT_SIZE]) {
    sqlite3 *db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(address, &db, flags, nullptr) != SQLITE_OK) {
        if (!create && sqlite3_errcode(db) == SQLITE_CANTOPEN)
            Refuse(problem, "%s", "no such file, and a verb that only reads makes no store");
        else
            Fail(db, "cannot open the file", problem);
        sqlite3_close_v2(db);
        return -1;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS);
    if (Exec(db, "PRAGMA synchronous=FULL", problem) != 0 || Exec(db, "PRAGMA foreign_keys=ON", problem) != 0) {
        sqlite3_close_v2(db);
        return -1;
    }
    *out = (StoreConnection *)db;
    return 0;
}

// The write-ahead log is set in the file itself, so only once the file is
// known to be a store: another's database is left as it was.
int SettleSqlite(StoreConnection *c, char problem[PROBLEM_TEXT_SIZE]) {
    return Exec(Db(c), "PRAGMA journal_mode=WAL", problem);
}

// IMMEDIATE takes the write lock at once, waiting the busy timeout for it,
// so that two filers never both read before either writes.
int BeginWriteSqlite(StoreConnection *c, char problem[PROBLEM_TEXT_SIZE]) {
    return Exec(Db(c), "BEGIN IMMEDIATE", problem);
}

int BeginReadSqlite(StoreConnection *c, char problem[PROBLEM_TEXT_SIZE]) {
    return Exec(Db(c), "BEGIN DEFERRED", problem);
}

int CommitSqlite(StoreConnection *c, char problem[PROBLEM_TEXT_SIZE]) { return Exec(Db(c), "COMMIT", problem); }

void RollbackSqlite(StoreConnection *c) {
    if (!sqlite3_get_autocommit(Db(c)))
        sqlite3_exec(Db(c), "ROLLBACK", nullptr, nullptr, nullptr);
}

int Bind(sqlite3_stmt *statement, const StoreValue *values, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        char name[16];
        snprintf(name, sizeof name, "$%d", (int)(i + 1));
        int at = sqlite3_bind_parameter_index(statement, name);
        if (at == 0)
            continue;  // a value the statement does not use
        const StoreValue *v = &values[i];
        int rc = SQLITE_OK;
        if (v->kind == STORE_NULL)
            rc = sqlite3_bind_null(statement, at);
        else if (v->kind == STORE_INTEGER)
            rc = sqlite3_bind_int64(statement, at, v->integer);
        else if (v->kind == STORE_TEXT)
            rc = sqlite3_bind_text64(statement, at, v->bytes, v->length, SQLITE_STATIC, SQLITE_UTF8);
        else
            rc = sqlite3_bind_blob64(statement, at, v->bytes, v->length, SQLITE_STATIC);
        if (rc != SQLITE_OK)
            return -1;
    }
    return 0;
}

int RunSqlite(StoreConnection *c, const char *sql, const StoreValue *values, int32_t valueCount, StoreRowFunction row,
              void *context, char problem[PROBLEM_TEXT_SIZE]) {
    sqlite3 *db = Db(c);
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        return Fail(db, "a statement is refused", problem);
    if (Bind(statement, values, valueCount) != 0) {
        Fail(db, "a value is refused", problem);
        sqlite3_finalize(statement);
        return -1;
    }
    StoreValue columns[VALUE_LIMIT];
    for (;;) {
        int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            Fail(db, "a statement failed", problem);
            sqlite3_finalize(statement);
            return -1;
        }
        int32_t count = sqlite3_column_count(statement);
        if (count > VALUE_LIMIT)
            count = VALUE_LIMIT;
        for (int32_t i = 0; i < count; i++) {
            StoreValue *v = &columns[i];
            *v = StoreValue{STORE_NULL, 0, nullptr, 0};
            int type = sqlite3_column_type(statement, i);
            if (type == SQLITE_INTEGER) {
                v->kind = STORE_INTEGER;
                v->integer = sqlite3_column_int64(statement, i);
            } else if (type == SQLITE_BLOB) {
                v->kind = STORE_BLOB;
                v->bytes = (const char *)sqlite3_column_blob(statement, i);
                v->length = (size_t)sqlite3_column_bytes(statement, i);
            } else if (type != SQLITE_NULL) {
                v->kind = STORE_TEXT;
                v->bytes = (const char *)sqlite3_column_text(statement, i);
                v->length = (size_t)sqlite3_column_bytes(statement, i);
            }
        }
        if (row != nullptr && row(context, columns, count, problem) != 0) {
            sqlite3_finalize(statement);
            return -1;
        }
    }
    sqlite3_finalize(statement);
    return 0;
}

}  // namespace

const StoreBackend SQLITE_BACKEND = {
    "SQLite",        DIALECT_SQLITE, OpenSqlite, CloseSqlite, SettleSqlite, BeginWriteSqlite, BeginReadSqlite,
    CommitSqlite,    RollbackSqlite, RunSqlite,
    "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
};
