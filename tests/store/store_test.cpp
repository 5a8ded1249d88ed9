// The store on SQLite: addresses, the schema and its migration, a database
// that is not ours, filing once, and every call of a filing and of an
// opening failed in turn.
#include <gtest/gtest.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/store/store_cases.h"
#include "tests/support/test_support.h"
#include "vantrel-device/store/store_filing.h"
#include "vantrel-device/store/store_schema.h"

namespace {

struct AddressCase {
    const char *text;
    int result;
    StoreKind kind;
    const char *problemHolds;
};

TEST(StoreAddress, PathsAreSqliteConnectionStringsPostgresAndOtherSchemesRefused) {
    const AddressCase cases[] = {
        {"lab.db", 0, STORE_SQLITE, nullptr},
        {"/var/lib/vantrel/records.sqlite", 0, STORE_SQLITE, nullptr},
        {"./odd:name", 0, STORE_SQLITE, nullptr},
        {"C:\\records\\lab.db", 0, STORE_SQLITE, nullptr},
        {"postgresql://lab@db.example/records", 0, STORE_POSTGRES, nullptr},
        {"postgres:///records?host=/run/pg", 0, STORE_POSTGRES, nullptr},
        {"", -1, STORE_SQLITE, "empty"},
        {"mysql://lab@db/records", -1, STORE_SQLITE, "no store's address"},
        {"sqlite://lab.db", -1, STORE_SQLITE, "no store's address"},
        {"http://example/records", -1, STORE_SQLITE, "no store's address"},
        {"lab\n.db", -1, STORE_SQLITE, "control character"},
    };
    for (const AddressCase &c : cases) {
        StoreAddress address = {};
        char problem[PROBLEM_TEXT_SIZE] = "";
        EXPECT_EQ(ParseStoreAddress(c.text, &address, problem), c.result) << c.text;
        if (c.result == 0)
            EXPECT_EQ(address.kind, c.kind) << c.text;
        else
            EXPECT_NE(strstr(problem, c.problemHolds), nullptr) << c.text << ": " << problem;
    }
}

TEST(StoreAddress, APasswordIsNeverShown) {
    StoreAddress address = {STORE_POSTGRES, "postgresql://lab:s3cret@db.example:5432/records"};
    char shown[PROBLEM_PATH_LIMIT + 1];
    ShowStoreAddress(&address, shown);
    EXPECT_STREQ(shown, "postgresql://lab:***@db.example:5432/records");
    address.text = "postgresql://lab@db.example/records";
    ShowStoreAddress(&address, shown);
    EXPECT_STREQ(shown, address.text);
}

class SqliteStore : public ::testing::Test {
protected:
    void SetUp() override {
        path = (folder.path() / "lab.db").string();
        address = StoreAddress{STORE_SQLITE, path.c_str()};
    }
    void Open(Store *store) {
        char problem[PROBLEM_TEXT_SIZE];
        ASSERT_EQ(OpenStore(&address, store, problem), 0) << problem;
    }
    // The refusal of opening, and the file's bytes the same after it.
    std::string Refused() {
        std::string before = ReadFile(path);
        Store store;
        char problem[PROBLEM_TEXT_SIZE] = "";
        EXPECT_NE(OpenStore(&address, &store, problem), 0);
        EXPECT_EQ(ReadFile(path), before);
        return problem;
    }
    void Sql(const char *statement) {
        Store store = {};
        char problem[PROBLEM_TEXT_SIZE];
        store.backend = StoreBackendFor(STORE_SQLITE, problem);
        ASSERT_EQ(store.backend->open(path.c_str(), true, &store.connection, problem), 0) << problem;
        ASSERT_EQ(StoreRun(&store, statement, nullptr, 0, nullptr, nullptr, problem), 0) << problem;
        CloseStore(&store);
    }
    static std::string ReadFile(const std::string &p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    testsupport::TempFolder folder;
    std::string path;
    StoreAddress address;
};

TEST_F(SqliteStore, ANewStoreHasItsTablesAndVersion) {
    Store store;
    Open(&store);
    StoreCounts c = CountStore(&store);
    EXPECT_EQ(c.tables, 4);
    EXPECT_EQ(c.version, "2");
    CloseStore(&store);
    // Opened again, it is taken as it is.
    Open(&store);
    EXPECT_EQ(CountStore(&store).tables, 4);
    CloseStore(&store);
}

TEST_F(SqliteStore, AReadingVerbMakesNoStore) {
    Store store;
    char problem[PROBLEM_TEXT_SIZE] = "";
    EXPECT_NE(OpenStore(&address, &store, problem, STORE_TO_READ), 0);
    EXPECT_NE(strstr(problem, "makes no store"), nullptr) << problem;
    EXPECT_FALSE(std::filesystem::exists(path));
    // Nor tables in an empty database: it stays empty.
    Sql("PRAGMA user_version = 0");
    EXPECT_NE(OpenStore(&address, &store, problem, STORE_TO_READ), 0);
    EXPECT_NE(strstr(problem, "holds no store yet"), nullptr) << problem;
    Open(&store);
    EXPECT_EQ(CountStore(&store).tables, 4);
    CloseStore(&store);
}

TEST_F(SqliteStore, TheSameRecordIsFiledOnceAndARefusedOneNotAtAll) {
    Store store;
    Open(&store);
    std::string text = RecordText("left-2025-01-10.json");
    Filing first, again;
    char problem[PROBLEM_TEXT_SIZE];
    ASSERT_EQ(FileRecordText(&store, text.data(), text.size(), &first, problem), 0) << problem;
    ASSERT_EQ(FileRecordText(&store, text.data(), text.size(), &again, problem), 0) << problem;
    EXPECT_EQ(first.outcome, FILING_FILED);
    EXPECT_EQ(again.outcome, FILING_ALREADY);
    EXPECT_EQ(again.id, first.id);
    // One byte more is another record, whatever its checksum says.
    std::string other = text + " ";
    Filing third;
    ASSERT_EQ(FileRecordText(&store, other.data(), other.size(), &third, problem), 0) << problem;
    EXPECT_EQ(third.outcome, FILING_FILED);
    EXPECT_NE(third.id, first.id);
    std::string cut = text.substr(0, text.size() / 2);
    Filing refused;
    EXPECT_NE(FileRecordText(&store, cut.data(), cut.size(), &refused, problem), 0);
    EXPECT_EQ(refused.outcome, FILING_REFUSED);
    EXPECT_EQ(CountStore(&store).records, 2);
    CloseStore(&store);
}

TEST_F(SqliteStore, TheChecksumIsTheCrc32OfTheBytes) {
    // CRC-32 of "123456789" is cbf43926, the check value of the algorithm.
    char checksum[9];
    RecordChecksum("123456789", 9, checksum);
    EXPECT_STREQ(checksum, "cbf43926");
}

TEST_F(SqliteStore, AVersionOneStoreIsMigratedAndItsDueDatesWorkedOut) {
    Store store;
    Open(&store);
    for (const char *name : {"left-2025-01-10.json", "found-2025-07-10.json", "left-2025-07-10.json",
                             "left-2025-03-01-other.json"}) {
        Filing filing;
        char problem[PROBLEM_TEXT_SIZE];
        std::string text = RecordText(name);
        ASSERT_EQ(FileRecordText(&store, text.data(), text.size(), &filing, problem), 0) << problem;
    }
    CloseStore(&store);
    // Version 1 is version 2 without the due dates.
    Sql("DROP TABLE vantrel_due");
    Sql("DELETE FROM vantrel_store WHERE key = 'due_rule'");
    Sql("UPDATE vantrel_store SET value = '1' WHERE key = 'schema_version'");
    Open(&store);
    StoreCounts c = CountStore(&store);
    EXPECT_EQ(c.version, "2");
    EXPECT_EQ(c.records, 4);
    EXPECT_EQ(c.dueRows, 2);
    EXPECT_EQ(c.dueRecords, "3");
    CloseStore(&store);
}

TEST_F(SqliteStore, ANewerSchemaIsRefusedUntouched) {
    Store store;
    Open(&store);
    CloseStore(&store);
    Sql("UPDATE vantrel_store SET value = '3' WHERE key = 'schema_version'");
    Sql("PRAGMA wal_checkpoint(TRUNCATE)");
    std::string problem = Refused();
    EXPECT_NE(problem.find("version 3, newer than this tool's 2"), std::string::npos) << problem;
}

TEST_F(SqliteStore, ADatabaseOfOtherTablesIsRefusedUntouched) {
    Sql("CREATE TABLE patients (name TEXT)");
    Sql("PRAGMA wal_checkpoint(TRUNCATE)");
    std::string problem = Refused();
    EXPECT_NE(problem.find("not a Vantrel store's ('patients' among them)"), std::string::npos) << problem;
    // And a table of another's added to a store of ours.
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-wal");
    std::filesystem::remove(path + "-shm");
    Store store;
    Open(&store);
    CloseStore(&store);
    Sql("CREATE TABLE notes (text TEXT)");
    Sql("PRAGMA wal_checkpoint(TRUNCATE)");
    problem = Refused();
    EXPECT_NE(problem.find("not its own, 'notes'"), std::string::npos) << problem;
}

TEST_F(SqliteStore, AFileThatIsNoDatabaseIsRefusedUntouched) {
    {
        std::ofstream out(path, std::ios::binary);
        out << "{\"format\": \"vantrel-device record\"}\n";
    }
    std::string problem = Refused();
    EXPECT_NE(problem.find("file is not a database"), std::string::npos) << problem;
    EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
}

TEST_F(SqliteStore, EveryCallOfAFilingFailedInTurnLeavesTheStoreAsItWas) { SweepFilingFaults(&address); }

TEST_F(SqliteStore, EveryCallOfOpeningANewStoreFailedInTurnLeavesNoHalfSchema) { SweepOpeningFaults(&address); }

}  // namespace
