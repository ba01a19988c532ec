// A history database that SQLite cannot read is kept beside the new one it is replaced by, so
// later entries are stored again; one that is only locked by another connection stays as it is.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "bridge_app.hpp"
#include "framework/services/sql/sql_service.hpp"
#include "support/log_capture.hpp"

using framework::Json;
using framework::log::Level;
using services_test::BridgeApp;
using services_test::TempFolder;

namespace {

const std::string kDb = "sqlite:zarn-history.db";
// IF NOT EXISTS lets the same statement run against a history that already has the table and
// against a new, empty one.
const char* kCreateHistory =
    "CREATE TABLE IF NOT EXISTS transcription_history (id TEXT PRIMARY KEY NOT NULL, text TEXT NOT NULL, "
    "created_at TEXT NOT NULL, feedback TEXT, feedback_updated_at TEXT)";

// Gives an empty string when the file cannot be opened, so a missing file shows up as a mismatch
// with the bytes expected.
std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the caller goes on. Earlier content is replaced.
    std::ofstream(file, std::ios::binary) << bytes;
}

// A history of `rows` entries written by SQLite itself, as an earlier run leaves it.
void write_history(const std::filesystem::path& file, int rows) {
    std::filesystem::create_directories(file.parent_path());
    sqlite3* db = nullptr;
    // An ASSERT here returns from this helper only; the calling test records the failure but keeps
    // running.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // One transaction around all the inserts saves a separate commit for each row.
    ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, kCreateHistory, nullptr, nullptr, nullptr), SQLITE_OK);
    for (int row = 0; row < rows; ++row) {
        // Each row carries 200 characters of text, so 300 rows take over 60,000 bytes, far more
        // than the truncated case leaves.
        const std::string insert = "INSERT INTO transcription_history (id, text, created_at) VALUES ('id-" +
                                   std::to_string(row) + "', '" + std::string(200, 'w') + "', '2025-03-07')";
        ASSERT_EQ(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Each test first puts a database file on disk, then calls start(), then loads it over the bridge.
// There is no SetUp, so app is null until start() has run.
class SqlDamagedDatabaseTest : public ::testing::Test {
protected:
    void start() {
        app = std::make_unique<BridgeApp>(data, std::make_unique<framework::services::SqlService>(),
                                          services_test::bridge_config("sql", {"load", "execute", "select"}));
    }
    std::filesystem::path folder() const { return data.path() / "com.example.services"; }
    // Has to be the name that kDb gives after "sqlite:", or the tests would prepare one file and
    // load another.
    std::filesystem::path file() const { return folder() / "zarn-history.db"; }
    // The files kept aside, by name.
    std::vector<std::string> kept() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder())) {
            const std::string name = entry.path().filename().string();
            if (name.find(".damaged-") != std::string::npos) names.push_back(name);
        }
        // A directory iterator promises no order.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Loads the history as the page does and stores one entry.
    Json load_and_add_entry() {
        app->ok("plugin:sql|load", {{"db", kDb}});
        app->ok("plugin:sql|execute", {{"db", kDb}, {"query", kCreateHistory}});
        app->ok("plugin:sql|execute",
                {{"db", kDb},
                 {"query", "INSERT INTO transcription_history (id, text, created_at, feedback, feedback_updated_at) "
                           "VALUES (?, ?, ?, NULL, NULL)"},
                 {"values", {"new-entry", "Dictated after the start", "2025-03-08T10:00:00.000Z"}}});
        // Sorted by id, so the expected JSON does not depend on the order of storage: "id-0",
        // "id-1", "new-entry".
        return app->ok("plugin:sql|select", {{"db", kDb}, {"query", "SELECT id FROM transcription_history ORDER BY id"}});
    }

    // Members are destroyed in reverse order, so app goes first, while the folder and the log
    // capture still exist.
    test_support::LogCapture log;
    TempFolder data;
    std::unique_ptr<BridgeApp> app;
};

}  // namespace

TEST_F(SqlDamagedDatabaseTest, AnUnreadableDatabaseIsKeptAsideAndANewOneKeepsLaterEntries) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> damage;
    };
    const Case cases[] = {
        {"garbage", [](const auto& file) { write_file(file, std::string(5000, 'x')); }},
        {"truncated", [](const auto& file) {
             write_history(file, 300);
             // Cuts the file to 12,288 bytes: the header survives, but most of the rows it should
             // lead to are gone.
             std::filesystem::resize_file(file, 4096 * 3);
         }},
        {"a header without the rest", [](const auto& file) {
             write_history(file, 1);
             // An SQLite header is 100 bytes long, so only its first half is left.
             std::filesystem::resize_file(file, 50);
         }},
    };
    // Each damaged file kept so far, by its new name: a later one (in the same second, too)
    // never takes the name of an earlier one.
    std::map<std::string, std::string> damaged_files;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the new database of the previous round, so its entry cannot mix with this
        // round's content. Copies kept aside stay in the folder. In the first round there is
        // nothing to remove, which is not an error.
        std::filesystem::remove(file());
        c.damage(file());
        // Read before the app starts, so these are the bytes the kept copy must still have.
        const std::string damaged = read_file(file());
        start();

        EXPECT_EQ(load_and_add_entry(), Json::parse(R"([{"id":"new-entry"}])"));
        std::vector<std::string> added;
        for (const auto& name : kept()) {
            if (!damaged_files.contains(name)) added.push_back(name);
        }
        // Fatal, because added[0] is read next.
        ASSERT_EQ(added.size(), 1u);
        EXPECT_TRUE(added[0].starts_with("zarn-history.db.damaged-")) << added[0];
        damaged_files[added[0]] = damaged;
        for (const auto& [name, bytes] : damaged_files) EXPECT_EQ(read_file(folder() / name), bytes) << name;
        // The log is not reset between rounds, so the count grows with the map: one warning after
        // the first round, three after the last.
        EXPECT_EQ(log.count(Level::Warn, "framework::sql"), static_cast<int>(damaged_files.size()));
        // The app goes away before the next round removes and rewrites the file.
        app.reset();
    }
}

TEST_F(SqlDamagedDatabaseTest, ASoundDatabaseStaysWhereItIs) {
    write_history(file(), 2);
    start();
    // The old rows beside the new one show that the existing file was opened, not replaced.
    EXPECT_EQ(load_and_add_entry(), Json::parse(R"([{"id":"id-0"},{"id":"id-1"},{"id":"new-entry"}])"));
    EXPECT_TRUE(kept().empty());
    EXPECT_EQ(log.count(Level::Warn, "framework::sql"), 0);
}

TEST_F(SqlDamagedDatabaseTest, ADatabaseLockedByAnotherConnectionIsNotMoved) {
    write_history(file(), 2);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file().c_str(), &other), SQLITE_OK);
    // EXCLUSIVE takes the lock at once, without waiting for a write, and in the default journal
    // mode it keeps other connections from reading too.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    start();
    // The check waits its while for the lock, then gives up without calling the file damaged.
    app->ok("plugin:sql|load", {{"db", kDb}});
    // The lock has to be released before the select below, which needs to read the file.
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_TRUE(kept().empty());
    // A replacement database would have no such table, so the count of 2 can only come from the
    // original file.
    EXPECT_EQ(app->ok("plugin:sql|select", {{"db", kDb}, {"query", "SELECT count(*) AS n FROM transcription_history"}}),
              Json::parse(R"([{"n":2}])"));
}
