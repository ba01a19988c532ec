/*
 * Drives the SQL service through the app bridge against real SQLite files in a temporary folder,
 * and compares the JSON answers and error texts with exact expectations. A database is loaded by
 * its "sqlite:" name, and the same name then selects the connection for execute, select and close;
 * a name that is not loaded is refused. Execute answers a pair, the rows changed and the last
 * insert id, while select answers an array of row objects keyed by column name. Values travel
 * separately from the query text and are bound to its placeholders.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "bridge_app.hpp"
#include "framework/services/sql/sql_service.hpp"

using framework::Json;
using framework::services::SqlService;
using services_test::BridgeApp;
using services_test::TempFolder;

namespace {

// The key is TEXT, so SQLite still gives each row a hidden integer rowid. That rowid, not the id
// column, is the second number in the answers to the inserts.
const char* kCreateHistory =
    "CREATE TABLE IF NOT EXISTS transcription_history (id TEXT PRIMARY KEY NOT NULL, text TEXT NOT NULL, "
    "created_at TEXT NOT NULL, feedback TEXT, feedback_updated_at TEXT)";

class SqlTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<BridgeApp>(data, std::make_unique<SqlService>(),
                                          services_test::bridge_config("sql", {"load", "execute", "select", "close"}));
    }
    // Values default to an empty array, so the argument is sent even for a query without
    // placeholders.
    Json execute(const std::string& db, const std::string& query, Json values = Json::array()) {
        return app->ok("plugin:sql|execute", {{"db", db}, {"query", query}, {"values", values}});
    }
    Json select(const std::string& db, const std::string& query, Json values = Json::array()) {
        return app->ok("plugin:sql|select", {{"db", db}, {"query", query}, {"values", values}});
    }
    // Takes the bare command name and returns the error text, so one helper covers both execute
    // and select failures.
    std::string failure(const std::string& command, const std::string& db, const std::string& query,
                        Json values = Json::array()) {
        return app->error("plugin:sql|" + command, {{"db", db}, {"query", query}, {"values", values}});
    }
    // Database names are resolved against this folder, one level below the temporary one. A "../"
    // name would therefore land in data.path(), still within reach of a check.
    std::filesystem::path folder() const { return data.path() / "com.example.services"; }

    // Declared before the app, so it is destroyed after it: the databases are closed before their
    // folder is removed.
    TempFolder data;
    std::unique_ptr<BridgeApp> app;
};

}  // namespace

TEST_F(SqlTest, TheHistoryTableRoundTrips) {
    const std::string db = "sqlite:zarn-history.db";
    EXPECT_EQ(app->ok("plugin:sql|load", {{"db", db}}), db);
    // The file has to exist after load alone, before any statement has run.
    EXPECT_TRUE(std::filesystem::exists(folder() / "zarn-history.db"));
    // Creating a table changes no rows and inserts nothing, so both numbers are 0.
    EXPECT_EQ(execute(db, kCreateHistory), Json::array({0, 0}));
    const char* insert =
        "INSERT INTO transcription_history (id, text, created_at, feedback, feedback_updated_at) VALUES (?, ?, ?, "
        "NULL, NULL)";
    EXPECT_EQ(execute(db, insert, {"id-1", "first", "2025-03-07T14:05:09.000Z"}), Json::array({1, 1}));
    EXPECT_EQ(execute(db, insert, {"id-2", "second", "2025-03-08T09:00:00.000Z"}), Json::array({1, 2}));
    // Only the row count is compared, because an UPDATE inserts no row for the second number to
    // describe.
    EXPECT_EQ(execute(db, "UPDATE transcription_history SET feedback = ?, feedback_updated_at = ? WHERE id = ?",
                      {"good", "2025-03-09T00:00:00.000Z", "id-1"})[0],
              1);

    Json rows = select(db,
                       "SELECT id, text, created_at, feedback, feedback_updated_at FROM transcription_history ORDER "
                       "BY created_at DESC");
    // The timestamps share one fixed format, so sorting them as text sorts them by time and the
    // second row comes first. Columns holding NULL appear as JSON null instead of being left out
    // of the row.
    EXPECT_EQ(rows, Json::array({
                        {{"id", "id-2"}, {"text", "second"}, {"created_at", "2025-03-08T09:00:00.000Z"},
                         {"feedback", nullptr}, {"feedback_updated_at", nullptr}},
                        {{"id", "id-1"}, {"text", "first"}, {"created_at", "2025-03-07T14:05:09.000Z"},
                         {"feedback", "good"}, {"feedback_updated_at", "2025-03-09T00:00:00.000Z"}},
                    }));
    // Only the first row is older than the cutoff; the second is from nine hours after it. The
    // DELETE without a condition then finds exactly one row left.
    EXPECT_EQ(execute(db, "DELETE FROM transcription_history WHERE created_at < ?", {"2025-03-08T00:00:00.000Z"})[0], 1);
    EXPECT_EQ(execute(db, "DELETE FROM transcription_history")[0], 1);
}

TEST_F(SqlTest, ColumnAndValueKindsKeepTheirJsonTypes) {
    const std::string db = "sqlite:kinds.db";
    app->ok("plugin:sql|load", {{"db", db}});
    // The big number is 2^53 + 1, the first whole number a double cannot hold: passing through one
    // would turn it into 9007199254740992. The last column is text that starts with the byte ff,
    // which is never valid in UTF-8.
    Json row = select(db,
                      "SELECT 9007199254740993 AS big, 1.5 AS real, NULL AS empty, x'00ff10' AS blob, "
                      "'zh \u4e2d' AS text, CAST(x'ff41' AS TEXT) AS broken")[0];
    EXPECT_EQ(row["big"], Json(int64_t{9007199254740993}));
    EXPECT_TRUE(row["big"].is_number_integer());
    EXPECT_EQ(row["real"], 1.5);
    EXPECT_TRUE(row["empty"].is_null());
    // A blob becomes an array of byte values: 00, ff, 10 in hex give 0, 255, 16.
    EXPECT_EQ(row["blob"], Json::array({0, 255, 16}));
    EXPECT_EQ(row["text"], "zh \u4e2d");
    // The invalid byte becomes U+FFFD (EF BF BD) and the 41 after it survives as "A". The literal
    // is split because "A" is also a hex digit and would be read as part of the last escape.
    EXPECT_EQ(row["broken"], "\xEF\xBF\xBD" "A");

    Json bound = select(db, "SELECT ? AS t, ? AS i, ? AS f, ? AS n, ? AS s, ? AS j, typeof(?) AS kind",
                        {true, -42, 0.25, nullptr, "text", Json{{"a", 1}}, 3})[0];
    // SQLite has no boolean type, so true returns as 1, and an object is bound as its compact JSON
    // text. The typeof column shows that 3 was bound as an integer and not as a real.
    EXPECT_EQ(bound, (Json{{"t", 1}, {"i", -42}, {"f", 0.25}, {"n", nullptr}, {"s", "text"}, {"j", "{\"a\":1}"},
                           {"kind", "integer"}}));
}

TEST_F(SqlTest, ParametersAreBoundNeverSpliced) {
    const std::string db = "sqlite:p.db";
    app->ok("plugin:sql|load", {{"db", db}});
    execute(db, "CREATE TABLE t (v TEXT)");
    // Pasted between quotes, this text would end the string and run the DROP. Bound as a value it
    // has to come back unchanged, from a table that still exists.
    const std::string hostile = "x'); DROP TABLE t; --";
    execute(db, "INSERT INTO t (v) VALUES ($1)", {hostile});
    EXPECT_EQ(select(db, "SELECT v FROM t"), Json::array({{{"v", hostile}}}));

    // SQLite treats $2 as a name and numbers such names by first appearance, which would give it
    // index 1 here. The expected "b" requires the digits in the name to pick the value, and a
    // repeated $2 to reuse it.
    EXPECT_EQ(select(db, "SELECT $2 AS second, $1 AS first, $2 AS again", {"a", "b"}),
              Json::array({{{"second", "b"}, {"first", "a"}, {"again", "b"}}}));
    EXPECT_EQ(select(db, "SELECT ?2 AS second, ?1 AS first", {"a", "b"}),
              Json::array({{{"second", "b"}, {"first", "a"}}}));

    struct Case {
        std::string query;
        Json values;
        std::string error;
    };
    // Too few values, too many, a parameter with a real name, and the largest unsigned 64-bit
    // number, which lies above the signed limit of 9223372036854775807.
    const Case cases[] = {
        {"SELECT ?, ?", {1}, "no value for parameter 2: 1 given"},
        {"SELECT ?", {1, 2}, "the query takes 1 values, 2 given"},
        {"SELECT :name", {1}, "named parameter :name is not supported: use ? or $1, $2, ..."},
        {"SELECT ?", {uint64_t{18446744073709551615u}}, "value 18446744073709551615 does not fit a 64-bit integer"},
    };
    for (const Case& c : cases) EXPECT_EQ(failure("select", db, c.query, c.values), c.error) << c.query;
    EXPECT_EQ(failure("execute", db, "INSERT INTO t (v) VALUES (?)"), "no value for parameter 1: 0 given");
}

TEST_F(SqlTest, ExecuteRunsEveryStatementAndSelectOnlyOne) {
    const std::string db = "sqlite:m.db";
    app->ok("plugin:sql|load", {{"db", db}});
    // The answer covers the whole batch: the two inserts add up to 2 rows, and the last one got
    // rowid 2.
    EXPECT_EQ(execute(db, "CREATE TABLE a (x); INSERT INTO a VALUES (1); INSERT INTO a VALUES (2);"),
              Json::array({2, 2}));
    // The whole query is refused, so a caller does not get the first result with the second
    // silently dropped.
    EXPECT_EQ(failure("select", db, "SELECT 1; SELECT 2"), "select runs one statement; the query holds more");
    std::string syntax = failure("execute", db, "INSERT INTO nowhere VALUES (1)");
    EXPECT_EQ(syntax, "error returned from database: no such table: nowhere");
}

TEST_F(SqlTest, DatabasesStayInsideTheDataFolder) {
    // In turn: a path that climbs out of the folder, an absolute path, an empty file name, a
    // missing scheme and a scheme other than sqlite.
    const char* refused[] = {"sqlite:../outside.db", "sqlite:/tmp/abs.db", "sqlite:", "outside.db", "postgres://x"};
    for (const char* db : refused) {
        auto answer = app->call("plugin:sql|load", {{"db", db}});
        EXPECT_FALSE(answer.ok) << db;
    }
    EXPECT_FALSE(std::filesystem::exists(data.path() / "outside.db"));
    // Execute does not open a database on demand; it has to be loaded first.
    EXPECT_EQ(failure("execute", "sqlite:never.db", "SELECT 1"), "database sqlite:never.db is not loaded");
}

TEST_F(SqlTest, ADatabaseThatCannotOpenCanBeLoadedAgainLater) {
    // A folder with the database's name makes the open fail.
    std::filesystem::create_directories(folder() / "blocked.db");
    std::string error = app->error("plugin:sql|load", {{"db", "sqlite:blocked.db"}});
    EXPECT_NE(error.find("failed to open database"), std::string::npos) << error;
    // The failed load must not leave a usable entry behind under this name.
    EXPECT_NE(failure("select", "sqlite:blocked.db", "SELECT 1"), "");
    // With the obstacle gone the same name loads in the same app, so the earlier failure must not
    // be remembered.
    std::filesystem::remove(folder() / "blocked.db");
    EXPECT_EQ(app->ok("plugin:sql|load", {{"db", "sqlite:blocked.db"}}), "sqlite:blocked.db");
    EXPECT_EQ(select("sqlite:blocked.db", "SELECT 1 AS one"), Json::array({{{"one", 1}}}));
}

TEST_F(SqlTest, CloseEndsOneOrEveryConnection) {
    app->ok("plugin:sql|load", {{"db", "sqlite:a.db"}});
    app->ok("plugin:sql|load", {{"db", "sqlite:b.db"}});
    app->ok("plugin:sql|load", {{"db", "sqlite:c.db"}});
    EXPECT_EQ(app->ok("plugin:sql|close", {{"db", "sqlite:a.db"}}), true);
    // The answer tells whether something was closed, so closing the same database twice is no
    // error but gives false.
    EXPECT_EQ(app->ok("plugin:sql|close", {{"db", "sqlite:a.db"}}), false);
    EXPECT_EQ(failure("select", "sqlite:a.db", "SELECT 1"), "database sqlite:a.db is not loaded");
    // Without a db argument close ends every connection still open, here b and c. The later false
    // shows that none remained.
    EXPECT_EQ(app->ok("plugin:sql|close"), true);
    EXPECT_EQ(failure("select", "sqlite:b.db", "SELECT 1"), "database sqlite:b.db is not loaded");
    EXPECT_EQ(app->ok("plugin:sql|close"), false);
}

TEST_F(SqlTest, AWaitingQueryHoldsUpNeitherTheLoopNorOtherDatabases) {
    const std::string db = "sqlite:busy.db";
    app->ok("plugin:sql|load", {{"db", db}});
    execute(db, "CREATE TABLE t (x)");
    // Another program holds the write lock: the service's insert waits for it on its worker.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((folder() / "busy.db").c_str(), &other), SQLITE_OK);
    // Taken before the insert is sent, so that the insert is sure to meet the lock.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Invoked directly to get a future: the test has to go on making calls while this one is
    // unanswered.
    auto waiting = app->runner().invoke(
        "main", "plugin:sql|execute", Json{{"db", db}, {"query", "INSERT INTO t VALUES (1)"}, {"values", Json::array()}});

    app->ok("plugin:sql|load", {{"db", "sqlite:free.db"}});
    EXPECT_EQ(select("sqlite:free.db", "SELECT 2 AS two"), Json::array({{{"two", 2}}}));
    // A zero wait only polls. Still pending here means that the answers from the other database
    // did not have to wait for the insert to finish.
    EXPECT_EQ(waiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    // The lock has to be released before get(), which blocks until the insert has its answer.
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    auto answer = waiting.get();
    EXPECT_TRUE(answer.ok) << answer.value.dump();
    EXPECT_EQ(answer.value, Json::array({1, 1}));
}
