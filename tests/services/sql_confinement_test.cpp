// A page's SQL stays inside the database it loaded: no other file is attached, detached or
// written, no native address is read or called through, the raw schema stays out of reach,
// while the history's own statements keep working in a private file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "bridge_app.hpp"
#include "framework/services/sql/sql_service.hpp"

using framework::Json;
using services_test::BridgeApp;
using services_test::TempFolder;

namespace {

const std::string kDb = "sqlite:zarn-history.db";

class SqlConfinementTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = std::make_unique<BridgeApp>(data, std::make_unique<framework::services::SqlService>(),
                                          services_test::bridge_config("sql", {"load", "execute", "select"}));
        app->ok("plugin:sql|load", {{"db", kDb}});
    }
    framework::Answer execute(const std::string& query, Json values = Json::array()) {
        return app->call("plugin:sql|execute", {{"db", kDb}, {"query", query}, {"values", std::move(values)}});
    }
    framework::Answer select(const std::string& query, Json values = Json::array()) {
        return app->call("plugin:sql|select", {{"db", kDb}, {"query", query}, {"values", std::move(values)}});
    }

    TempFolder data;
    TempFolder elsewhere;
    std::unique_ptr<BridgeApp> app;
};

}  // namespace

TEST_F(SqlConfinementTest, StatementsThatReachOtherFilesAreRefused) {
    const std::string outside = (elsewhere.path() / "other.db").string();
    const std::string statements[] = {
        "ATTACH DATABASE '" + outside + "' AS other",
        "ATTACH DATABASE 'file:" + outside + "?mode=rwc' AS other",
        "ATTACH DATABASE ':memory:' AS scratch",
        "VACUUM INTO '" + outside + "'",
        "DETACH DATABASE main",
    };
    for (const std::string& statement : statements) {
        auto answer = execute(statement);
        EXPECT_FALSE(answer.ok) << statement;
        EXPECT_NE(answer.value.dump().find("authoriz"), std::string::npos) << statement << ": " << answer.value.dump();
    }
    EXPECT_FALSE(std::filesystem::exists(outside));
}

TEST_F(SqlConfinementTest, TheHistorysStatementsStillRun) {
    const char* statements[] = {
        "CREATE TABLE IF NOT EXISTS transcription_history (id TEXT PRIMARY KEY NOT NULL, text TEXT NOT NULL, "
        "created_at TEXT NOT NULL, feedback TEXT, feedback_updated_at TEXT)",
        "INSERT INTO transcription_history (id, text, created_at) VALUES ('id-1', 'first', '2025-03-07')",
        "UPDATE transcription_history SET feedback = 'good' WHERE id = 'id-1'",
        "DELETE FROM transcription_history WHERE created_at < '2025-01-01'",
        // Compacting in place makes a nameless temporary database of its own, which is allowed.
        "VACUUM",
    };
    for (const char* statement : statements) {
        auto answer = execute(statement);
        EXPECT_TRUE(answer.ok) << statement << ": " << answer.value.dump();
    }
    EXPECT_EQ(app->ok("plugin:sql|select", {{"db", kDb}, {"query", "SELECT text, feedback FROM transcription_history"}}),
              Json::parse(R"([{"text":"first","feedback":"good"}])"));
}

TEST_F(SqlConfinementTest, TheDatabaseFileIsTheUsersAlone) {
    // Loaded under the fixture's umask; a new database made under the usual one.
    const mode_t umask_before = umask(022);
    app->ok("plugin:sql|load", {{"db", "sqlite:fresh.db"}});
    umask(umask_before);
    ASSERT_TRUE(app->call("plugin:sql|execute", {{"db", "sqlite:fresh.db"}, {"query", "CREATE TABLE t (a)"}}).ok);
    struct stat info {};
    ASSERT_EQ(stat((data.path() / "com.example.services" / "fresh.db").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// The FTS3 tokenizer function answers the address of a tokenizer's native code and, given an
// address, registers it, so that the next FTS3 table calls through it. SQLite's own switch for
// the two-argument form lets a bound value through, and values are what pages bind.
TEST_F(SqlConfinementTest, StatementsThatReachNativeMemoryOrTheRawSchemaAreRefused) {
    struct Case {
        const char* query;
        Json values;
    };
    const Case cases[] = {
        {"SELECT hex(fts3_tokenizer('simple')) AS address", Json::array()},
        {"SELECT FTS3_Tokenizer('porter') AS address", Json::array()},
        {"SELECT fts3_tokenizer('planted', ?)", Json::array({"AAAAAAAA"})},
        {"SELECT fts3_tokenizer('planted', x'4141414141414141')", Json::array()},
        {"PRAGMA writable_schema = ON", Json::array()},
        {"PRAGMA WRITABLE_SCHEMA", Json::array()},
        {"PRAGMA main.writable_schema = 1", Json::array()},
        {"PRAGMA temp_store_directory = '/tmp'", Json::array()},
        {"PRAGMA temp_store_directory", Json::array()},
    };
    for (const Case& c : cases) {
        for (const auto& answer : {execute(c.query, c.values), select(c.query, c.values)}) {
            EXPECT_FALSE(answer.ok) << c.query;
            EXPECT_NE(answer.value.dump().find("not authorized"), std::string::npos) << c.query << ": " << answer.value.dump();
        }
    }
    // Nothing was registered under the planted name.
    auto table = execute("CREATE VIRTUAL TABLE jump USING fts3(x, tokenize=planted)");
    EXPECT_FALSE(table.ok);
    EXPECT_NE(table.value.dump().find("unknown tokenizer"), std::string::npos) << table.value.dump();
    // An FTS3 table with a built-in tokenizer still works.
    EXPECT_TRUE(execute("CREATE VIRTUAL TABLE words USING fts3(x)").ok);
    EXPECT_TRUE(execute("INSERT INTO words VALUES ('kept words')").ok);
    EXPECT_EQ(app->ok("plugin:sql|select", {{"db", kDb}, {"query", "SELECT x FROM words WHERE words MATCH 'kept'"}}),
              Json::parse(R"([{"x":"kept words"}])"));
}

// Defensive mode: statements that would corrupt the file on purpose do nothing.
TEST_F(SqlConfinementTest, TheSchemaVersionCannotBeSetByHand) {
    const Json before = app->ok("plugin:sql|select", {{"db", kDb}, {"query", "PRAGMA schema_version"}});
    EXPECT_TRUE(execute("PRAGMA schema_version = 4242").ok);
    EXPECT_EQ(app->ok("plugin:sql|select", {{"db", kDb}, {"query", "PRAGMA schema_version"}}), before);
}

