#include "tests/store/store_cases.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "vantrel-device/store/store_filing.h"
#include "vantrel-device/store/store_schema.h"

namespace {

int TakeInteger(void *context, const StoreValue *c, int32_t count, char *) {
    if (count >= 1 && c[0].kind == STORE_INTEGER)
        *(int64_t *)context = c[0].integer;
    return 0;
}

int TakeText(void *context, const StoreValue *c, int32_t count, char *) {
    if (count >= 1 && c[0].kind != STORE_NULL)
        *(std::string *)context = c[0].kind == STORE_INTEGER ? std::to_string(c[0].integer)
                                                            : std::string(c[0].bytes, c[0].length);
    return 0;
}

int CountRows(void *context, const StoreValue *, int32_t, char *) {
    (*(int64_t *)context)++;
    return 0;
}

void Open(const StoreAddress *address, Store *store) {
    char problem[PROBLEM_TEXT_SIZE];
    ASSERT_EQ(OpenStore(address, store, problem), 0) << problem;
}

void File(Store *store, const std::string &text, FilingOutcome wanted) {
    Filing filing;
    char problem[PROBLEM_TEXT_SIZE] = "";
    ASSERT_EQ(FileRecordText(store, text.data(), text.size(), &filing, problem), 0) << problem;
    ASSERT_EQ(filing.outcome, wanted);
}

}  // namespace

std::string RecordText(const char *name) {
    std::ifstream in(std::filesystem::path(STORE_TEST_RECORDS) / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

StoreCounts CountStore(Store *store) {
    StoreCounts c = {};
    char problem[PROBLEM_TEXT_SIZE];
    EXPECT_EQ(StoreRun(store, store->backend->tableNames, nullptr, 0, CountRows, &c.tables, problem), 0) << problem;
    if (c.tables == 0)
        return c;
    EXPECT_EQ(StoreRun(store, "SELECT count(*) FROM vantrel_records", nullptr, 0, TakeInteger, &c.records, problem), 0)
        << problem;
    EXPECT_EQ(StoreRun(store, "SELECT count(*) FROM vantrel_verdicts", nullptr, 0, TakeInteger, &c.verdicts, problem),
              0)
        << problem;
    EXPECT_EQ(StoreRun(store, "SELECT count(*) FROM vantrel_due", nullptr, 0, TakeInteger, &c.dueRows, problem), 0)
        << problem;
    EXPECT_EQ(StoreRun(store, "SELECT value FROM vantrel_store WHERE key = 'schema_version'", nullptr, 0, TakeText,
                       &c.version, problem),
              0)
        << problem;
    EXPECT_EQ(StoreRun(store, "SELECT records FROM vantrel_due WHERE asset = 'BENCH-7'", nullptr, 0, TakeText,
                       &c.dueRecords, problem),
              0)
        << problem;
    return c;
}

void ResetStore(const StoreAddress *address) {
    if (address->kind == STORE_SQLITE) {
        for (const char *end : {"", "-wal", "-shm", "-journal"}) {
            std::error_code ignored;
            std::filesystem::remove(std::string(address->text) + end, ignored);
        }
        return;
    }
    Store store = {};
    char problem[PROBLEM_TEXT_SIZE];
    store.backend = StoreBackendFor(address->kind, problem);
    ASSERT_NE(store.backend, nullptr) << problem;
    ASSERT_EQ(store.backend->open(address->text, true, &store.connection, problem), 0) << problem;
    ASSERT_EQ(StoreRun(&store, "DROP TABLE IF EXISTS vantrel_due, vantrel_verdicts, vantrel_records, vantrel_store",
                       nullptr, 0, nullptr, nullptr, problem),
              0)
        << problem;
    CloseStore(&store);
}

// Each quantity of a record is one verdict row: the Vantrel's records
// here hold 8 quantities (options 1, 3, 5 to 10).
const int64_t QUANTITIES = 8;

void SweepFilingFaults(const StoreAddress *address) {
    std::string first = RecordText("left-2025-01-10.json");
    std::string second = RecordText("found-2025-07-10.json");
    int32_t failures = 0;
    bool whole = false;
    for (int32_t call = 1; call < 200 && !whole; call++) {
        ResetStore(address);
        Store store;
        Open(address, &store);
        File(&store, first, FILING_FILED);
        InjectStoreFault(call);
        Filing filing;
        char problem[PROBLEM_TEXT_SIZE] = "";
        int filed = FileRecordText(&store, second.data(), second.size(), &filing, problem);
        int32_t calls = InjectStoreFault(0);
        StoreCounts c = CountStore(&store);
        if (calls < call) {
            // No call left to fail: the filing went through whole.
            ASSERT_EQ(filed, 0) << problem;
            EXPECT_EQ(c.records, 2);
            EXPECT_EQ(c.verdicts, 2 * QUANTITIES);
            EXPECT_EQ(c.dueRecords, "2");
            whole = true;
        } else {
            failures++;
            EXPECT_NE(filed, 0) << "call " << call;
            EXPECT_EQ(filing.outcome, FILING_FAILED) << "call " << call;
            EXPECT_NE(strstr(problem, "not filed"), nullptr) << problem;
            // As before the filing: the first record alone, its due row as it was.
            EXPECT_EQ(c.records, 1) << "call " << call;
            EXPECT_EQ(c.verdicts, QUANTITIES) << "call " << call;
            EXPECT_EQ(c.dueRows, 1) << "call " << call;
            EXPECT_EQ(c.dueRecords, "1") << "call " << call;
            // And the same store files it after the fault.
            File(&store, second, FILING_FILED);
            EXPECT_EQ(CountStore(&store).records, 2);
        }
        CloseStore(&store);
    }
    EXPECT_TRUE(whole);
    // At least: begin, the search for the same bytes, the insert, the
    // verdicts, the due row's removal, the asset's records, the new due
    // row, commit.
    EXPECT_GE(failures, 8);
}

void SweepOpeningFaults(const StoreAddress *address) {
    bool whole = false;
    int32_t failures = 0;
    for (int32_t call = 1; call < 200 && !whole; call++) {
        ResetStore(address);
        Store store;
        char problem[PROBLEM_TEXT_SIZE] = "";
        InjectStoreFault(call);
        int opened = OpenStore(address, &store, problem);
        int32_t calls = InjectStoreFault(0);
        if (opened == 0) {
            ASSERT_LT(calls, call);
            whole = true;
            CloseStore(&store);
            continue;
        }
        failures++;
        // Nothing of the schema is left half made: the next open makes it whole.
        Open(address, &store);
        StoreCounts c = CountStore(&store);
        EXPECT_EQ(c.version, std::to_string(STORE_SCHEMA_VERSION)) << "call " << call;
        EXPECT_EQ(c.tables, 4) << "call " << call;
        EXPECT_EQ(c.records, 0);
        CloseStore(&store);
    }
    EXPECT_TRUE(whole);
    // The open itself, the table list, the version 1 and 2 statements, commit.
    EXPECT_GE(failures, 15);
}
