/*
 * Exercises the store service through the app bridge: key-value stores, each kept as one JSON
 * object in a file below the data folder. Load answers a resource id that the other calls pass
 * back, except get_store, which finds an open store by its path. Unless autoSave is turned off, a
 * change is written to disk before its answer arrives, so the tests read the file straight after a
 * call. The remaining tests cover damaged files, refused paths, failed writes and bad arguments.
 */
#include <gtest/gtest.h>

#include "bridge_app.hpp"
#include "framework/services/store/store_service.hpp"
#include "support/log_capture.hpp"

using framework::Json;
using framework::services::StoreService;
using services_test::BridgeApp;
using services_test::read_file;
using services_test::TempFolder;
using services_test::write_file;

namespace {

class StoreTest : public ::testing::Test {
protected:
    // A separate call instead of SetUp, so that a test can put files in place first, or start a
    // second app over the same folder to imitate a restart.
    std::unique_ptr<BridgeApp> start() {
        return std::make_unique<BridgeApp>(
            data, std::make_unique<StoreService>(),
            services_test::bridge_config("store", {"load", "get_store", "get", "set", "delete", "has", "keys", "values",
                                                   "entries", "length", "clear", "reset", "save", "reload"}));
    }
    std::filesystem::path folder() const { return data.path() / "com.example.services"; }
    Json on_disk(const std::string& name) const { return Json::parse(read_file(folder() / name)); }

    TempFolder data;
    test_support::LogCapture logs;
};

}  // namespace

TEST_F(StoreTest, ValuesAreKeptInTheFileAndSurviveARestart) {
    Json session = {{"user", {{"id", 7}, {"email", "a@b.c"}}}, {"token", {{"type", "bearer"}, {"value", "t"}}}};
    {
        // This app is destroyed at the end of the block, so the second one can know the session
        // only from the file.
        auto app = start();
        Json rid = app->ok("plugin:store|load", {{"path", "auth-store.json"}});
        ASSERT_TRUE(rid.is_number_unsigned());
        // Get answers a pair, the value and whether the key exists, which tells a missing key from
        // one that holds null.
        EXPECT_EQ(app->ok("plugin:store|get", {{"rid", rid}, {"key", "auth-session"}}),
                  Json::array({nullptr, false}));
        app->ok("plugin:store|set", {{"rid", rid}, {"key", "auth-session"}, {"value", session}});
        // No save was requested: the set alone has to have written the file.
        EXPECT_EQ(on_disk("auth-store.json"), (Json{{"auth-session", session}}));
    }
    auto app = start();
    Json rid = app->ok("plugin:store|load", {{"path", "auth-store.json"}});
    EXPECT_EQ(app->ok("plugin:store|get", {{"rid", rid}, {"key", "auth-session"}}),
              Json::array({session, true}));
    EXPECT_EQ(app->ok("plugin:store|has", {{"rid", rid}, {"key", "auth-session"}}), true);
    EXPECT_EQ(app->ok("plugin:store|delete", {{"rid", rid}, {"key", "auth-session"}}), true);
    // Delete reports whether the key was there, so a second delete is false and not an error.
    EXPECT_EQ(app->ok("plugin:store|delete", {{"rid", rid}, {"key", "auth-session"}}), false);
    // Removing the last key leaves a file with an empty object; the file itself stays.
    EXPECT_EQ(on_disk("auth-store.json"), Json::object());
}

TEST_F(StoreTest, ListsKeysValuesAndEntries) {
    auto app = start();
    Json rid = app->ok("plugin:store|load", {{"path", "s.json"}});
    app->ok("plugin:store|set", {{"rid", rid}, {"key", "b"}, {"value", 2}});
    app->ok("plugin:store|set", {{"rid", rid}, {"key", "a"}, {"value", nullptr}});
    // In the order the keys were added.
    EXPECT_EQ(app->ok("plugin:store|keys", {{"rid", rid}}), (Json{"b", "a"}));
    EXPECT_EQ(app->ok("plugin:store|values", {{"rid", rid}}), (Json{2, nullptr}));
    EXPECT_EQ(app->ok("plugin:store|entries", {{"rid", rid}}), Json::array({Json::array({"b", 2}), Json::array({"a", nullptr})}));
    EXPECT_EQ(app->ok("plugin:store|length", {{"rid", rid}}), 2);
    // A key holding null still exists.
    EXPECT_EQ(app->ok("plugin:store|get", {{"rid", rid}, {"key", "a"}}), Json::array({nullptr, true}));
}

TEST_F(StoreTest, OneFileHasOneResourceIdWhileOpen) {
    auto app = start();
    // Only looks among the open stores and answers null; it does not open the file.
    EXPECT_EQ(app->ok("plugin:store|get_store", {{"path", "x.json"}}), nullptr);
    Json rid = app->ok("plugin:store|load", {{"path", "x.json"}});
    // The path is normalised before the lookup, so another spelling of the same file gives the
    // same id. Two ids for one file could overwrite each other's changes.
    EXPECT_EQ(app->ok("plugin:store|load", {{"path", "./x.json"}}), rid);
    EXPECT_EQ(app->ok("plugin:store|get_store", {{"path", "x.json"}}), rid);
    EXPECT_NE(app->ok("plugin:store|load", {{"path", "y.json"}}), rid);
}

TEST_F(StoreTest, ADamagedFileIsKeptAsideLoggedAndTheStoreStartsFresh) {
    // Truncated, cut before its first byte, garbage, and JSON that is not an object.
    const std::string damaged[] = {"{\"auth-session\": {\"user\"", "", "\x8a\x01garbage", "[1, 2]"};
    for (const std::string& text : damaged) {
        SCOPED_TRACE(text);
        // Clears the copies kept aside in the previous round; a leftover "damaged-2" would take
        // the name expected below.
        std::filesystem::remove_all(folder());
        write_file(folder() / "auth-store.json", text);
        // An earlier copy kept aside is never replaced.
        write_file(folder() / "auth-store.json.damaged", "older");
        // The capture runs across all rounds, so each round compares against the count taken just
        // before its own start.
        int warnings = logs.count(framework::log::Level::Warn, "framework::store");

        auto app = start();
        // The defaults are the only content left once the damaged text is set aside, which makes
        // the fresh start visible as the single entry d = 1.
        Json rid = app->ok("plugin:store|load", {{"path", "auth-store.json"}, {"options", {{"defaults", {{"d", 1}}}}}});
        EXPECT_EQ(app->ok("plugin:store|entries", {{"rid", rid}}), Json::array({Json::array({"d", 1})}));
        // The plain ".damaged" name is taken, so the copy gets the next one, with its bytes
        // unchanged.
        EXPECT_EQ(read_file(folder() / "auth-store.json.damaged-2"), text);
        EXPECT_EQ(read_file(folder() / "auth-store.json.damaged"), "older");
        EXPECT_EQ(logs.count(framework::log::Level::Warn, "framework::store"), warnings + 1);

        app->ok("plugin:store|set", {{"rid", rid}, {"key", "auth-session"}, {"value", "fresh"}});
        EXPECT_EQ(on_disk("auth-store.json"), (Json{{"d", 1}, {"auth-session", "fresh"}}));
    }
}

TEST_F(StoreTest, PathsStayInsideTheDataFolder) {
    auto app = start();
    // Paths that climb out directly or by way of a subfolder, an absolute path, an empty one, and
    // two that name a folder instead of a file. "sub/../../outside.json" comes down to
    // "../outside.json".
    const char* refused[] = {"../outside.json", "/tmp/abs.json", "sub/../../outside.json", "", ".", "sub/"};
    for (const char* path : refused) {
        std::string error = app->error("plugin:store|load", {{"path", path}});
        EXPECT_NE(error.find("is not allowed"), std::string::npos) << path << ": " << error;
    }
    // The explicit length of 8 keeps the NUL in the string; without it the text would end after
    // "a".
    std::string with_nul("a\0b.json", 8);
    EXPECT_NE(app->error("plugin:store|load", {{"path", with_nul}}).find("NUL"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(data.path() / "outside.json"));

    // Subfolders are allowed and need not exist beforehand.
    Json rid = app->ok("plugin:store|load", {{"path", "nested/deeper/s.json"}});
    app->ok("plugin:store|set", {{"rid", rid}, {"key", "k"}, {"value", true}});
    EXPECT_EQ(on_disk("nested/deeper/s.json"), (Json{{"k", true}}));
}

TEST_F(StoreTest, DefaultsResetClearAndReload) {
    write_file(folder() / "s.json", R"({"b": 2, "a": 9})");
    auto app = start();
    Json rid = app->ok("plugin:store|load", {{"path", "s.json"}, {"options", {{"defaults", {{"a", 1}, {"c", 3}}}}}});
    // The file's a = 9 wins over the default 1. Only c, which the file lacks, is added, after the
    // file's own keys.
    EXPECT_EQ(app->ok("plugin:store|entries", {{"rid", rid}}),
              Json::array({Json::array({"b", 2}), Json::array({"a", 9}), Json::array({"c", 3})}));
    // Reset leaves exactly the defaults: b disappears and a returns to 1. Clear, below, removes
    // the defaults as well.
    app->ok("plugin:store|reset", {{"rid", rid}});
    EXPECT_EQ(on_disk("s.json"), (Json{{"a", 1}, {"c", 3}}));
    app->ok("plugin:store|clear", {{"rid", rid}});
    EXPECT_EQ(on_disk("s.json"), Json::object());

    write_file(folder() / "s.json", R"({"z": 26})");
    app->ok("plugin:store|reload", {{"rid", rid}});
    // Reload drops what was in memory, takes z from the file and then fills in the defaults a and
    // c again.
    EXPECT_EQ(app->ok("plugin:store|keys", {{"rid", rid}}), (Json{"z", "a", "c"}));
    write_file(folder() / "s.json", "not json");
    EXPECT_NE(app->error("plugin:store|reload", {{"rid", rid}}).find("failed to parse"), std::string::npos);
    // A reload that fails to parse leaves the values in memory as they were.
    EXPECT_EQ(app->ok("plugin:store|keys", {{"rid", rid}}), (Json{"z", "a", "c"}));
}

TEST_F(StoreTest, WithoutAutoSaveOnlySaveWrites) {
    auto app = start();
    Json rid = app->ok("plugin:store|load", {{"path", "manual.json"}, {"options", {{"autoSave", false}}}});
    app->ok("plugin:store|set", {{"rid", rid}, {"key", "k"}, {"value", "v"}});
    // The new value exists only in memory until save is called.
    EXPECT_FALSE(std::filesystem::exists(folder() / "manual.json"));
    app->ok("plugin:store|save", {{"rid", rid}});
    EXPECT_EQ(on_disk("manual.json"), (Json{{"k", "v"}}));
}

TEST_F(StoreTest, AChangeWhoseWriteFailsIsUndoneAndReported) {
    auto app = start();
    Json rid = app->ok("plugin:store|load", {{"path", "s.json"}});
    app->ok("plugin:store|set", {{"rid", rid}, {"key", "kept"}, {"value", 1}});
    // A folder where the file should be: the rename of the written copy cannot replace it.
    std::filesystem::remove(folder() / "s.json");
    std::filesystem::create_directories(folder() / "s.json");
    std::string error = app->error("plugin:store|set", {{"rid", rid}, {"key", "lost"}, {"value", 2}});
    EXPECT_NE(error.find("failed to write store file"), std::string::npos) << error;
    // The key was added in memory before the write failed and has to be taken out again, so that
    // memory does not claim more than was saved.
    EXPECT_EQ(app->ok("plugin:store|keys", {{"rid", rid}}), (Json{"kept"}));
    // The only entry left may be the folder named s.json created above; the copy written for the
    // rename has to be gone.
    for (const auto& entry : std::filesystem::directory_iterator(folder())) {
        EXPECT_EQ(entry.path().filename(), "s.json") << "a temporary file was left behind";
    }
}

TEST_F(StoreTest, BadArgumentsAndUnknownStoresAreErrors) {
    auto app = start();
    EXPECT_EQ(app->error("plugin:store|get", {{"key", "k"}}),
              "invalid args `rid` for command `get`: expected an unsigned integer");
    // No store is open, yet the error is about `key`: arguments are checked before the resource id
    // is looked up.
    EXPECT_EQ(app->error("plugin:store|set", {{"rid", 1}}), "invalid args `key` for command `set`: expected a string");
    EXPECT_EQ(app->error("plugin:store|load", {{"path", "s.json"}, {"options", {{"defaults", 5}}}}),
              "invalid args `options` for command `load`: expected `defaults` to be an object");
    // A well-formed id that is not open gets a different error from -1, which is refused as an
    // argument.
    EXPECT_EQ(app->error("plugin:store|length", {{"rid", 99}}), "no store is open with resource id 99");
    EXPECT_EQ(app->error("plugin:store|length", {{"rid", -1}}),
              "invalid args `rid` for command `length`: expected an unsigned integer");
}
