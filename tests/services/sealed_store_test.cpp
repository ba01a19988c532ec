// The store files that hold the session, sealed under a key kept in a (simulated) keyring.
#include <gtest/gtest.h>

#include "bridge_app.hpp"
#include "framework/services/store/seal_key.hpp"
#include "framework/services/store/sim_secret_keyring.hpp"
#include "framework/services/store/store_service.hpp"
#include "support/log_capture.hpp"

using framework::Json;
using framework::services::SealKey;
using framework::services::SimSecretKeyring;
using framework::services::StoreSealing;
using framework::services::StoreService;
using services_test::BridgeApp;
using services_test::owner_only;
using services_test::read_file;
using services_test::TempFolder;
using services_test::write_file;

namespace {

// Searched for in the raw bytes of the files, so it has to be a text that would not turn up there
// by chance.
constexpr const char* kToken = "tok-5f1c9e-secret";
// The name under which the service keeps its key in the keyring; the tests use it to look at that
// key or to replace it.
constexpr const char* kKeyName = "store-seal-key";

const Json kSession = {{"user", {{"id", 7}}}, {"token", kToken}};

// The folder and the keyring belong to the fixture and outlive each application, so calling
// start() again acts as a restart on the same data.
class SealedStoreTest : public ::testing::Test {
protected:
    // The service gets the keyring the member points to at this moment. Assigning another one
    // later affects the next start, not an application that is already running. Of the stores used
    // here, just auth-store.json is listed for sealing.
    std::unique_ptr<BridgeApp> start() {
        return std::make_unique<BridgeApp>(
            data, std::make_unique<StoreService>(StoreSealing{keyring, {"auth-store.json"}}),
            services_test::bridge_config("store", {"load", "get", "set"}));
    }
    Json load(BridgeApp& app, const std::string& path) { return app.ok("plugin:store|load", {{"path", path}}); }
    // get answers with a pair, the value and whether the key exists: a stored session gives
    // [session, true] and a missing one [null, false].
    Json session_in(BridgeApp& app) {
        return app.ok("plugin:store|get", {{"rid", load(app, "auth-store.json")}, {"key", "auth-session"}});
    }
    // No save command is called or even allowed by the configuration; tests read the file right
    // after this while the application still runs, so set itself has to write it.
    void sign_in(BridgeApp& app) {
        app.ok("plugin:store|set", {{"rid", load(app, "auth-store.json")}, {"key", "auth-session"}, {"value", kSession}});
    }
    std::filesystem::path file(const std::string& name) const { return data.path() / "com.example.services" / name; }
    static bool holds_token(const std::string& content) { return content.find(kToken) != std::string::npos; }
    int store_warnings() const { return logs.count(framework::log::Level::Warn, "framework::store"); }

    TempFolder data;
    test_support::LogCapture logs;
    std::shared_ptr<SimSecretKeyring> keyring = std::make_shared<SimSecretKeyring>();
};

}  // namespace

TEST_F(SealedStoreTest, TheSessionIsSealedOnDiskAndReadBackAfterARestart) {
    {
        // The block ends the first application before the files are examined and a second one is
        // started.
        auto app = start();
        sign_in(*app);
        app->ok("plugin:store|set", {{"rid", load(*app, "onboarding-store.json")}, {"key", "done"}, {"value", true}});
    }
    std::string sealed = read_file(file("auth-store.json"));
    EXPECT_FALSE(holds_token(sealed));
    EXPECT_TRUE(framework::services::is_sealed(sealed));
    EXPECT_TRUE(owner_only(file("auth-store.json")));
    EXPECT_TRUE(keyring->secret(kKeyName).has_value());
    // Files that hold no secret stay plain.
    EXPECT_EQ(Json::parse(read_file(file("onboarding-store.json"))), (Json{{"done", true}}));

    auto app = start();
    EXPECT_EQ(session_in(*app), Json::array({kSession, true}));
    EXPECT_EQ(store_warnings(), 0);
}

TEST_F(SealedStoreTest, APlainSessionFileIsSealedWhenLoaded) {
    write_file(file("auth-store.json"), Json{{"auth-session", kSession}}.dump());
    auto app = start();
    EXPECT_EQ(session_in(*app), Json::array({kSession, true}));
    // Nothing was set in this test, so loading alone must have rewritten the file in sealed form.
    EXPECT_FALSE(holds_token(read_file(file("auth-store.json"))));
}

TEST_F(SealedStoreTest, AFileThatCannotBeOpenedLoadsEmptyAndIsSetAsideUnchangedByTheFirstWrite) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
    };
    // Each case breaks the opening of the file differently: a wrong key, altered content, or no
    // key at all. The last one swaps the fixture's keyring for an unavailable one, which the next
    // start() picks up.
    const Case cases[] = {
        {"the keyring holds another key",
         [this] { keyring->replace(kKeyName, SealKey::random().to_text()); }},
        {"a byte of the file changed",
         [this] {
             std::string content = read_file(file("auth-store.json"));
             // Flipping one bit of the last byte keeps the length and is enough to make the
             // content fail to open.
             content.back() ^= 0x01;
             write_file(file("auth-store.json"), content);
         }},
        {"the keyring is gone", [this] { keyring = std::make_shared<SimSecretKeyring>(false); }},
    };
    for (const Case& spoiled : cases) {
        SCOPED_TRACE(spoiled.name);
        // The cases share the fixture, so the folder and the keyring are made new to keep one
        // case's files and key out of the next.
        std::filesystem::remove_all(data.path());
        keyring = std::make_shared<SimSecretKeyring>();
        sign_in(*start());
        spoiled.spoil();
        // Read after the spoiling, because one case changes the file itself and this is the
        // content that must survive.
        std::string before = read_file(file("auth-store.json"));
        // An earlier aside copy is never replaced either.
        write_file(file("auth-store.json.unreadable"), "older");

        auto app = start();
        EXPECT_EQ(session_in(*app), Json::array({nullptr, false}));
        // Loading leaves the file in place; it is moved aside when the next sign-in needs its
        // name.
        EXPECT_EQ(read_file(file("auth-store.json")), before);

        sign_in(*app);
        // The plain aside name is already taken by "older", so the copy gets the suffix -2.
        EXPECT_EQ(read_file(file("auth-store.json.unreadable-2")), before);
        EXPECT_EQ(read_file(file("auth-store.json.unreadable")), "older");
        // A further restart shows that the newly written file can be read in each case, including
        // the one without a keyring.
        EXPECT_EQ(session_in(*start()), Json::array({kSession, true}));
    }
}

TEST_F(SealedStoreTest, ADamagedPlainSessionFileIsKeptAsideAndTheNextSignInIsSealed) {
    // Thirty characters end inside the object, with its braces still open, so the text is neither
    // valid JSON nor sealed.
    const std::string truncated = Json{{"auth-session", kSession}}.dump().substr(0, 30);
    write_file(file("auth-store.json"), truncated);
    auto app = start();
    EXPECT_EQ(session_in(*app), Json::array({nullptr, false}));
    // Here the copy is made during loading, before any write, and under another name than a sealed
    // file that does not open.
    EXPECT_EQ(read_file(file("auth-store.json.damaged")), truncated);
    EXPECT_FALSE(std::filesystem::exists(file("auth-store.json.unreadable")));

    sign_in(*app);
    EXPECT_TRUE(framework::services::is_sealed(read_file(file("auth-store.json"))));
    EXPECT_EQ(session_in(*start()), Json::array({kSession, true}));
}

TEST_F(SealedStoreTest, WithoutASecretServiceTheFileStaysPlainOwnerOnlyAndOneWarningIsLogged) {
    keyring = std::make_shared<SimSecretKeyring>(false);
    auto app = start();
    EXPECT_EQ(session_in(*app), Json::array({nullptr, false}));
    sign_in(*app);
    // The second sign-in loads and writes again, giving a repeated warning or a repeated question
    // to the keyring the chance to show.
    sign_in(*app);
    EXPECT_EQ(Json::parse(read_file(file("auth-store.json"))), (Json{{"auth-session", kSession}}));
    EXPECT_TRUE(owner_only(file("auth-store.json")));
    EXPECT_EQ(store_warnings(), 1);
    EXPECT_EQ(keyring->calls(), 1) << "the keyring is asked once per process";
}
