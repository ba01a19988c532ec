// Pages name the files they open as stores or databases. Only a damaged file of the service's
// own kind is renamed aside for a fresh one: a database named as a store, a store named as a
// database, or any other file of the data folder stays as it is and the call is refused. A link
// in place of a database is renamed aside, never followed.
#include <gtest/gtest.h>

#include <algorithm>

#include "bridge_app.hpp"
#include "framework/services/sql/sql_service.hpp"
#include "framework/services/store/store_service.hpp"

using framework::Json;
using services_test::BridgeApp;
using services_test::read_file;
using services_test::TempFolder;
using services_test::write_file;

namespace {

class DataFileKindTest : public ::testing::Test {
protected:
    void SetUp() override {
        sql = std::make_unique<BridgeApp>(data, std::make_unique<framework::services::SqlService>(),
                                          services_test::bridge_config("sql", {"load", "execute", "select", "close"}));
        store = std::make_unique<BridgeApp>(data, std::make_unique<framework::services::StoreService>(),
                                            services_test::bridge_config("store", {"load", "get", "set"}));
    }
    std::filesystem::path folder() const { return data.path() / "com.example.services"; }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder())) found.push_back(entry.path().filename());
        std::sort(found.begin(), found.end());
        return found;
    }

    TempFolder data;
    std::unique_ptr<BridgeApp> sql;
    std::unique_ptr<BridgeApp> store;
};

}  // namespace

TEST_F(DataFileKindTest, AFileOfTheOtherKindOrOfNeitherIsRefusedAndStaysAsItIs) {
    sql->ok("plugin:sql|load", {{"db", "sqlite:zarn-history.db"}});
    sql->ok("plugin:sql|execute", {{"db", "sqlite:zarn-history.db"}, {"query", "CREATE TABLE t (a)"}});
    Json rid = store->ok("plugin:store|load", {{"path", "auth-store.json"}});
    store->ok("plugin:store|set", {{"rid", rid}, {"key", "auth-session"}, {"value", "the session"}});
    write_file(folder() / "logs" / "Services Test.log", "[2025-03-07][14:05:09][app_lib::hotkey][INFO] a line\n");
    write_file(folder() / "recordings" / "recording-1.wav", "RIFF");
    const std::string history = read_file(folder() / "zarn-history.db");
    const std::string session = read_file(folder() / "auth-store.json");
    const auto before = names();

    struct Case {
        BridgeApp* app;
        const char* command;
        Json args;
        std::string error;
    };
    const std::string at = folder().string() + "/";
    const Case cases[] = {
        {store.get(), "plugin:store|load", {{"path", "zarn-history.db"}},
         at + "zarn-history.db is a database, not a store's file, and stays as it is"},
        {store.get(), "plugin:store|load", {{"path", "logs/Services Test.log"}},
         at + "logs/Services Test.log is not a store's file (not valid JSON; a store's file is named <name>.json), and "
              "stays as it is"},
        {store.get(), "plugin:store|load", {{"path", "recordings/recording-1.wav"}},
         at + "recordings/recording-1.wav is not a store's file (not valid JSON; a store's file is named <name>.json), "
              "and stays as it is"},
        {sql.get(), "plugin:sql|load", {{"db", "sqlite:auth-store.json"}},
         at + "auth-store.json is a store's file, not a database, and stays as it is"},
        {sql.get(), "plugin:sql|load", {{"db", "sqlite:logs/Services Test.log"}},
         at + "logs/Services Test.log is not a database (file is not a database), and stays as it is"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.app->error(c.command, c.args), c.error) << c.args.dump();
    EXPECT_EQ(names(), before);
    EXPECT_EQ(read_file(folder() / "zarn-history.db"), history);
    EXPECT_EQ(read_file(folder() / "auth-store.json"), session);
    EXPECT_EQ(read_file(folder() / "logs" / "Services Test.log"), "[2025-03-07][14:05:09][app_lib::hotkey][INFO] a line\n");
    // Both still serve their own files.
    EXPECT_EQ(store->ok("plugin:store|get", {{"rid", rid}, {"key", "auth-session"}}), Json::array({"the session", true}));
    EXPECT_EQ(sql->ok("plugin:sql|select", {{"db", "sqlite:zarn-history.db"}, {"query", "SELECT count(*) AS n FROM t"}}),
              Json::parse(R"([{"n":0}])"));
}

// A damaged file of the service's own kind is still replaced, its content kept aside.
TEST_F(DataFileKindTest, ADamagedFileOfTheOwnKindIsStillKeptAside) {
    write_file(folder() / "settings.json", "{\"cut short");
    write_file(folder() / "other.sqlite", "garbage where a database was");
    store->ok("plugin:store|load", {{"path", "settings.json"}});
    sql->ok("plugin:sql|load", {{"db", "sqlite:other.sqlite"}});
    EXPECT_EQ(read_file(folder() / "settings.json.damaged"), "{\"cut short");
    const auto all = names();
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& name) { return name.starts_with("other.sqlite.damaged-"); }),
              1);
}

// Through a link planted as the history, the database would be whatever file it points to,
// created readable by everyone when missing.
TEST_F(DataFileKindTest, ALinkInPlaceOfADatabaseIsKeptAsideNotFollowed) {
    TempFolder elsewhere;
    const std::filesystem::path existing = elsewhere.path() / "the-users-file.txt";
    write_file(existing, "the user's own words");
    const std::filesystem::path missing = elsewhere.path() / "made-by-the-program.db";
    for (const auto& target : {existing, missing}) {
        SCOPED_TRACE(target.string());
        std::filesystem::create_directories(folder());
        std::filesystem::remove(folder() / "zarn-history.db");
        std::filesystem::create_symlink(target, folder() / "zarn-history.db");
        sql->ok("plugin:sql|load", {{"db", "sqlite:zarn-history.db"}});
        sql->ok("plugin:sql|execute", {{"db", "sqlite:zarn-history.db"}, {"query", "CREATE TABLE t (a)"}});
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(folder() / "zarn-history.db")));
        EXPECT_TRUE(services_test::owner_only(folder() / "zarn-history.db"));
        sql->ok("plugin:sql|close", {{"db", "sqlite:zarn-history.db"}});
    }
    EXPECT_EQ(read_file(existing), "the user's own words");
    EXPECT_FALSE(std::filesystem::exists(missing));
    const auto all = names();
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& name) { return name.starts_with("zarn-history.db.damaged-"); }),
              2);
}

// The folders above the database may be links of the user's own (a data folder moved to
// another disk): the database opens through them as before, and nothing is kept aside.
TEST_F(DataFileKindTest, LinkedFoldersAboveTheDatabaseAreFollowed) {
    TempFolder moved;
    std::filesystem::remove_all(folder());
    std::filesystem::create_directory_symlink(moved.path(), folder());
    sql->ok("plugin:sql|load", {{"db", "sqlite:zarn-history.db"}});
    sql->ok("plugin:sql|execute", {{"db", "sqlite:zarn-history.db"}, {"query", "CREATE TABLE t (a)"}});
    EXPECT_EQ(names(), std::vector<std::string>{"zarn-history.db"});
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(moved.path() / "zarn-history.db")));
}

// A store opened while its name was free, and a database created under that name since: the
// store's next write is refused, and the database stays whole.
TEST_F(DataFileKindTest, AStoreOpenedWhileItsNameWasFreeNeverReplacesADatabaseMadeThere) {
    for (const char* name : {"shared.db", "shared.json"}) {
        SCOPED_TRACE(name);
        Json rid = store->ok("plugin:store|load", {{"path", name}});
        sql->ok("plugin:sql|load", {{"db", std::string("sqlite:") + name}});
        sql->ok("plugin:sql|execute", {{"db", std::string("sqlite:") + name}, {"query", "CREATE TABLE t (a)"}});
        const std::string database = read_file(folder() / name);
        EXPECT_EQ(store->error("plugin:store|set", {{"rid", rid}, {"key", "k"}, {"value", 1}}),
                  (folder() / name).string() + " is a database, not a store's file, and stays as it is");
        EXPECT_EQ(read_file(folder() / name), database);
        EXPECT_EQ(sql->ok("plugin:sql|select", {{"db", std::string("sqlite:") + name}, {"query", "SELECT count(*) AS n FROM t"}}),
                  Json::parse(R"([{"n":0}])"));
    }
}

// SQLite takes any empty file for an empty database: one that is not named as a database (a
// store's file emptied, the log just started afresh) is refused and stays empty; an empty file
// named as a database (one whose first table was never written) is still opened.
TEST_F(DataFileKindTest, AnEmptyFileIsADatabaseOnlyWhenNamedAsOne) {
    for (const char* name : {"auth-store.json", "notes.txt", "logs/Services Test.log"}) {
        write_file(folder() / name, "");
        EXPECT_EQ(sql->error("plugin:sql|load", {{"db", std::string("sqlite:") + name}}),
                  (folder() / name).string() + " is an empty file, not a database, and stays as it is")
            << name;
        EXPECT_EQ(read_file(folder() / name), "") << name;
    }
    write_file(folder() / "fresh.db", "");
    sql->ok("plugin:sql|load", {{"db", "sqlite:fresh.db"}});
    sql->ok("plugin:sql|execute", {{"db", "sqlite:fresh.db"}, {"query", "CREATE TABLE t (a)"}});
    EXPECT_TRUE(read_file(folder() / "fresh.db").starts_with(std::string("SQLite format 3\0", 16)));
}
