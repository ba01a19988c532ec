// A page's SQL stays inside the database it loaded: no other file is attached, detached or
// written, while the history's own statements keep working in a private file.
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
    framework::Answer execute(const std::string& query) {
        return app->call("plugin:sql|execute", {{"db", kDb}, {"query", query}, {"values", Json::array()}});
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
