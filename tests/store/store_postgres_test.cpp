// The store on a PostgreSQL server that tests/store/postgres_gtest.py
// starts, named by VANTREL_TEST_POSTGRES: its schema, a database not ours,
// and every call of a filing and of an opening failed in turn. Not
// discovered by CTest on its own: without the server it cannot run.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "tests/store/store_cases.h"
#include "vantrel-device/store/store_filing.h"

namespace {

StoreAddress Address() {
    const char *text = getenv("VANTREL_TEST_POSTGRES");
    return StoreAddress{STORE_POSTGRES, text != nullptr ? text : ""};
}

void Sql(const char *statement) {
    StoreAddress address = Address();
    Store store = {};
    char problem[PROBLEM_TEXT_SIZE];
    store.backend = StoreBackendFor(STORE_POSTGRES, problem);
    ASSERT_EQ(store.backend->open(address.text, true, &store.connection, problem), 0) << problem;
    ASSERT_EQ(StoreRun(&store, statement, nullptr, 0, nullptr, nullptr, problem), 0) << problem;
    CloseStore(&store);
}

TEST(PostgresStore, ANewStoreIsMadeAndAVersionOneMigrated) {
    StoreAddress address = Address();
    ResetStore(&address);
    Store store;
    char problem[PROBLEM_TEXT_SIZE];
    ASSERT_EQ(OpenStore(&address, &store, problem), 0) << problem;
    for (const char *name : {"left-2025-01-10.json", "found-2025-07-10.json", "left-2025-07-10.json"}) {
        std::string text = RecordText(name);
        Filing filing;
        ASSERT_EQ(FileRecordText(&store, text.data(), text.size(), &filing, problem), 0) << problem;
    }
    // Its bytes come back as they went in.
    std::string text = RecordText("left-2025-01-10.json");
    Filing again;
    ASSERT_EQ(FileRecordText(&store, text.data(), text.size(), &again, problem), 0) << problem;
    EXPECT_EQ(again.outcome, FILING_ALREADY);
    CloseStore(&store);
    Sql("DROP TABLE vantrel_due");
    Sql("DELETE FROM vantrel_store WHERE key = 'due_rule'");
    Sql("UPDATE vantrel_store SET value = '1' WHERE key = 'schema_version'");
    ASSERT_EQ(OpenStore(&address, &store, problem), 0) << problem;
    StoreCounts c = CountStore(&store);
    EXPECT_EQ(c.version, "2");
    EXPECT_EQ(c.records, 3);
    EXPECT_EQ(c.dueRecords, "3");
    CloseStore(&store);
    Sql("UPDATE vantrel_store SET value = '7' WHERE key = 'schema_version'");
    EXPECT_NE(OpenStore(&address, &store, problem), 0);
    EXPECT_NE(std::string(problem).find("version 7, newer"), std::string::npos) << problem;
}

TEST(PostgresStore, ADatabaseOfOtherTablesIsRefused) {
    StoreAddress address = Address();
    ResetStore(&address);
    Sql("DROP TABLE IF EXISTS patients");
    Sql("CREATE TABLE patients (name TEXT)");
    Store store;
    char problem[PROBLEM_TEXT_SIZE];
    EXPECT_NE(OpenStore(&address, &store, problem), 0);
    EXPECT_NE(std::string(problem).find("'patients' among them"), std::string::npos) << problem;
    Sql("DROP TABLE patients");
}

TEST(PostgresStore, EveryCallOfAFilingFailedInTurnLeavesTheStoreAsItWas) {
    StoreAddress address = Address();
    SweepFilingFaults(&address);
}

TEST(PostgresStore, EveryCallOfOpeningANewStoreFailedInTurnLeavesNoHalfSchema) {
    StoreAddress address = Address();
    SweepOpeningFaults(&address);
}

}  // namespace
