#include "vantrel-device/store/store.h"

#include <string.h>

#include "vantrel-device/store/store_due.h"
#include "vantrel-device/store/store_schema.h"

namespace {

int32_t g_callsSinceInjection = 0;
int32_t g_failAt = 0;

// True when this call is the one InjectStoreFault named.
bool Injected(char problem[PROBLEM_TEXT_SIZE]) {
    g_callsSinceInjection++;
    if (g_failAt > 0 && g_callsSinceInjection == g_failAt) {
        Refuse(problem, "%s", "the store went away (a fault injected by a test)");
        return true;
    }
    return false;
}

// The schema made, checked or migrated, and the due dates brought to this
// tool's rule, in one write transaction: two filers opening a new store
// at once make its tables once.
int PrepareStore(Store *store, StoreUse use, char problem[PROBLEM_TEXT_SIZE]) {
    if (StoreBeginWrite(store, problem) != 0)
        return -1;
    int32_t version = 0;
    bool stale = false;
    if (ReadSchemaVersion(store, &version, problem) != 0 ||
        (version == 0 && use == STORE_TO_READ &&
         Refuse(problem, "%s", "the database holds no store yet: file records with store import or verify "
                               "--store first") != 0) ||
        MigrateSchema(store, version, STORE_SCHEMA_VERSION, problem) != 0 ||
        DueRuleIsStale(store, &stale, problem) != 0 || (stale && RecomputeAllDue(store, problem) != 0) ||
        StoreCommit(store, problem) != 0) {
        StoreRollback(store);
        ForgetLoadedRecords();
        return -1;
    }
    return 0;
}

}  // namespace

int32_t InjectStoreFault(int32_t call) {
    int32_t calls = g_callsSinceInjection;
    g_callsSinceInjection = 0;
    g_failAt = call;
    return calls;
}

int OpenStore(const StoreAddress *address, Store *store, char problem[PROBLEM_TEXT_SIZE], StoreUse use) {
    memset(store, 0, sizeof *store);
    store->address = *address;
    char detail[PROBLEM_TEXT_SIZE];
    char shown[PROBLEM_PATH_LIMIT + 1];
    ShowStoreAddress(address, shown);
    store->backend = StoreBackendFor(address->kind, detail);
    if (store->backend == nullptr)
        return Refuse(problem, "%.200s: %s", shown, detail);
    if (Injected(detail) || store->backend->open(address->text, use == STORE_TO_FILE, &store->connection, detail) != 0) {
        store->connection = nullptr;
        return Refuse(problem, "the store %.200s cannot be reached: %.3800s", shown, detail);
    }
    if (PrepareStore(store, use, detail) != 0 ||
        (store->backend->settle != nullptr && (Injected(detail) || store->backend->settle(store->connection, detail) != 0))) {
        CloseStore(store);
        return Refuse(problem, "the store %.200s: %.3800s", shown, detail);
    }
    return 0;
}

int OpenNamedStore(const char *option, Store *store, StoreUse use) {
    char problem[PROBLEM_TEXT_SIZE];
    StoreAddress address;
    if (ParseStoreAddress(StoreAddressText(option), &address, problem) != 0 ||
        OpenStore(&address, store, problem, use) != 0)
        return SayProblem("%s", problem);
    return 0;
}

void CloseStore(Store *store) {
    if (store->backend != nullptr && store->connection != nullptr)
        store->backend->close(store->connection);
    store->connection = nullptr;
}

int StoreBeginWrite(Store *store, char problem[PROBLEM_TEXT_SIZE]) {
    return Injected(problem) ? -1 : store->backend->beginWrite(store->connection, problem);
}

int StoreBeginRead(Store *store, char problem[PROBLEM_TEXT_SIZE]) {
    return Injected(problem) ? -1 : store->backend->beginRead(store->connection, problem);
}

int StoreCommit(Store *store, char problem[PROBLEM_TEXT_SIZE]) {
    return Injected(problem) ? -1 : store->backend->commit(store->connection, problem);
}

// Never failed by a test: a rollback that cannot reach the database is
// done by the database when the connection closes.
void StoreRollback(Store *store) {
    if (store->connection != nullptr)
        store->backend->rollback(store->connection);
}

int StoreRun(Store *store, const char *sql, const StoreValue *values, int32_t count, StoreRowFunction row,
             void *context, char problem[PROBLEM_TEXT_SIZE]) {
    if (Injected(problem))
        return -1;
    return store->backend->run(store->connection, sql, values, count, row, context, problem);
}

StoreValue StoreText(const char *text) { return StoreValue{STORE_TEXT, 0, text, strlen(text)}; }
StoreValue StoreBytes(const char *bytes, size_t length) { return StoreValue{STORE_BLOB, 0, bytes, length}; }
StoreValue StoreInteger(int64_t value) { return StoreValue{STORE_INTEGER, value, nullptr, 0}; }
StoreValue StoreTextOrNull(bool present, const char *text) {
    return present ? StoreText(text) : StoreValue{STORE_NULL, 0, nullptr, 0};
}
