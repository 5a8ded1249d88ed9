// The PostgreSQL backend, through libpq: a laboratory's benches file into
// one database at once. A filing holds a transaction-scoped advisory lock,
// so that filings follow one another as on SQLite: two benches filing the
// same record never both find it absent.
#include <libpq-fe.h>
#include <stdio.h>
#include <string.h>

#include "vantrel-device/store/store_backend.h"
#include "vantrel-device/store/store_backends.h"

namespace {

enum { VALUE_LIMIT = 64 };

// The types of the columns the store's statements select (pg_type's oids).
const Oid INT2_TYPE = 21, INT4_TYPE = 23, INT8_TYPE = 20, BYTEA_TYPE = 17;

// A binary integer of 2, 4 or 8 bytes, most significant first, signed.
int64_t BigEndian(const char *bytes, size_t length) {
    uint64_t n = (unsigned char)bytes[0] & 0x80 ? ~(uint64_t)0 : 0;
    for (size_t i = 0; i < length && i < 8; i++)
        n = (n << 8) | (unsigned char)bytes[i];
    return (int64_t)n;
}

// The lock every filing takes ("VNTR" as a number), at its start.
const char *const LOCK = "BEGIN ISOLATION LEVEL READ COMMITTED; SELECT pg_advisory_xact_lock(1448498258)";

PGconn *Conn(StoreConnection *c) { return (PGconn *)c; }

// libpq's message, on one line: it ends its own with a line end.
int Fail(PGconn *conn, const char *what, char problem[PROBLEM_TEXT_SIZE]) {
    char message[512];
    snprintf(message, sizeof message, "%s", conn != nullptr ? PQerrorMessage(conn) : "out of memory");
    for (char *c = message; *c != '\0'; c++) {
        if (*c == '\n' || *c == '\r' || *c == '\t')
            *c = ' ';
    }
    size_t n = strlen(message);
    while (n > 0 && message[n - 1] == ' ')
        message[--n] = '\0';
    return Refuse(problem, "PostgreSQL: %s: %s", what, message);
}

// Notices ("relation already exists, skipping") are not the user's.
void Quiet(void *, const char *) {}

int Exec(PGconn *conn, const char *sql, char problem[PROBLEM_TEXT_SIZE]) {
    PGresult *result = PQexec(conn, sql);
    ExecStatusType status = PQresultStatus(result);
    PQclear(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        return Fail(conn, sql, problem);
    return 0;
}

// The database must exist: create is an SQLite file's.
int OpenPostgres(const char *address, bool, StoreConnection **out, char problem[PROBLEM_TEXT_SIZE]) {
    PGconn *conn = PQconnectdb(address);
    if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) {
        Fail(conn, "cannot connect", problem);
        PQfinish(conn);
        return -1;
    }
    PQsetNoticeProcessor(conn, Quiet, nullptr);
    if (Exec(conn, "SET client_min_messages = warning", problem) != 0) {
        PQfinish(conn);
        return -1;
    }
    *out = (StoreConnection *)conn;
    return 0;
}

void ClosePostgres(StoreConnection *c) {
    if (c != nullptr)
        PQfinish(Conn(c));  // the server rolls back an open transaction
}

void RollbackPostgres(StoreConnection *c) {
    if (PQtransactionStatus(Conn(c)) != PQTRANS_IDLE)
        PQclear(PQexec(Conn(c), "ROLLBACK"));
}

// The transaction and its lock in one round trip.
int BeginWritePostgres(StoreConnection *c, char problem[PROBLEM_TEXT_SIZE]) {
    if (Exec(Conn(c), LOCK, problem) != 0) {
        RollbackPostgres(c);
        return -1;
    }
    return 0;
}

int BeginReadPostgres(StoreConnection *c, char problem[PROBLEM_TEXT_SIZE]) {
    return Exec(Conn(c), "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", problem);
}

int CommitPostgres(StoreConnection *c, char problem[PROBLEM_TEXT_SIZE]) {
    // A COMMIT of a transaction that failed is answered as a ROLLBACK.
    PGresult *result = PQexec(Conn(c), "COMMIT");
    bool done = PQresultStatus(result) == PGRES_COMMAND_OK && strcmp(PQcmdStatus(result), "COMMIT") == 0;
    PQclear(result);
    if (!done)
        return Fail(Conn(c), "the transaction was not committed", problem);
    return 0;
}

int RunPostgres(StoreConnection *c, const char *sql, const StoreValue *values, int32_t valueCount,
                StoreRowFunction row, void *context, char problem[PROBLEM_TEXT_SIZE]) {
    const char *texts[VALUE_LIMIT];
    int lengths[VALUE_LIMIT];
    int formats[VALUE_LIMIT];
    char integers[VALUE_LIMIT][24];
    if (valueCount > VALUE_LIMIT)
        return Refuse(problem, "%s", "PostgreSQL: too many values for one statement");
    for (int32_t i = 0; i < valueCount; i++) {
        const StoreValue *v = &values[i];
        texts[i] = nullptr;
        lengths[i] = 0;
        formats[i] = 0;
        if (v->kind == STORE_INTEGER) {
            snprintf(integers[i], sizeof integers[i], "%lld", (long long)v->integer);
            texts[i] = integers[i];
        } else if (v->kind == STORE_TEXT || v->kind == STORE_BLOB) {
            // An empty text is a value, not null.
            texts[i] = v->bytes != nullptr ? v->bytes : "";
            lengths[i] = (int)v->length;
            formats[i] = v->kind == STORE_BLOB ? 1 : 0;
        }
    }
    // Results in binary: a record's bytes come back as they went in, with
    // no hex form to decode; each column's type says how to read it.
    PGresult *result = PQexecParams(Conn(c), sql, valueCount, nullptr, texts, lengths, formats, 1);
    ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        PQclear(result);
        return Fail(Conn(c), "a statement failed", problem);
    }
    int rows = PQntuples(result);
    int32_t count = PQnfields(result);
    if (count > VALUE_LIMIT)
        count = VALUE_LIMIT;
    StoreValue columns[VALUE_LIMIT];
    for (int r = 0; r < rows; r++) {
        for (int32_t i = 0; i < count; i++) {
            StoreValue *v = &columns[i];
            *v = StoreValue{STORE_NULL, 0, nullptr, 0};
            if (PQgetisnull(result, r, i))
                continue;
            // libpq follows every value with a zero byte: a text is a C string.
            const char *value = PQgetvalue(result, r, i);
            size_t length = (size_t)PQgetlength(result, r, i);
            Oid type = PQftype(result, i);
            if (type == INT8_TYPE || type == INT4_TYPE || type == INT2_TYPE) {
                v->kind = STORE_INTEGER;
                v->integer = BigEndian(value, length);
            } else {
                v->kind = type == BYTEA_TYPE ? STORE_BLOB : STORE_TEXT;
                v->bytes = value;
                v->length = length;
            }
        }
        if (row != nullptr && row(context, columns, count, problem) != 0) {
            PQclear(result);
            return -1;
        }
    }
    PQclear(result);
    return 0;
}

}  // namespace

const StoreBackend POSTGRES_BACKEND = {
    "PostgreSQL",     DIALECT_POSTGRES, OpenPostgres, ClosePostgres, nullptr, BeginWritePostgres, BeginReadPostgres,
    CommitPostgres,   RollbackPostgres, RunPostgres,
    "SELECT table_name::text FROM information_schema.tables WHERE table_schema = current_schema()",
};
