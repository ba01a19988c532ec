// The session store against a real Secret Service (gnome-keyring on a private session bus) and
// against a session bus that has none; run through with_secret_service.sh.
#include <gtest/gtest.h>

#include "bridge_app.hpp"
#include "framework/services/store/libsecret_keyring.hpp"
#include "framework/services/store/store_service.hpp"
#include "support/log_capture.hpp"

using framework::Json;
using services_test::BridgeApp;
using services_test::owner_only;
using services_test::read_file;
using services_test::TempFolder;

namespace {

// The test looks for this text in the files' bytes; finding it means that the session was written
// unsealed.
constexpr const char* kToken = "tok-8d2e71-secret";

class SecretServiceStoreTest : public ::testing::Test {
protected:
    // A fresh application each time, as after a restart: the key comes from the keyring again.
    std::unique_ptr<BridgeApp> start() {
        // A new keyring object for each start, so no key can be carried over in memory from the
        // application before.
        auto sealing = framework::services::StoreSealing{
            framework::services::make_libsecret_keyring("com.example.services"), {"auth-store.json"}};
        return std::make_unique<BridgeApp>(data, std::make_unique<framework::services::StoreService>(sealing),
                                           services_test::bridge_config("store", {"load", "get", "set"}));
    }
    // The answer is a pair of the value and whether the key exists, so a stored session reads as
    // [session, true].
    Json session_in(BridgeApp& app) {
        Json rid = app.ok("plugin:store|load", {{"path", "auth-store.json"}});
        return app.ok("plugin:store|get", {{"rid", rid}, {"key", "auth-session"}});
    }
    void sign_in(BridgeApp& app) {
        Json rid = app.ok("plugin:store|load", {{"path", "auth-store.json"}});
        app.ok("plugin:store|set", {{"rid", rid}, {"key", "auth-session"}, {"value", session}});
    }
    // Walks the whole data folder and not just the session file, so a temporary or set-aside copy
    // that holds the token is found as well.
    std::vector<std::filesystem::path> files_holding_token() const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(data.path())) {
            if (entry.is_regular_file() && read_file(entry.path()).find(kToken) != std::string::npos) {
                found.push_back(entry.path());
            }
        }
        return found;
    }
    std::filesystem::path session_file() const { return data.path() / "com.example.services" / "auth-store.json"; }
    int store_warnings() const { return logs.count(framework::log::Level::Warn, "framework::store"); }

    TempFolder data;
    test_support::LogCapture logs;
    Json session = {{"user", {{"id", 3}, {"email", "a@b.c"}}}, {"token", kToken}};
};

}  // namespace

TEST_F(SecretServiceStoreTest, WithAKeyringNoFileHoldsTheTokenAndARestartReadsItBack) {
    // The application lives until the end of this statement, so it is gone before the files are
    // searched.
    sign_in(*start());
    // Without this check the search below would also succeed if nothing had been written at all.
    ASSERT_TRUE(std::filesystem::exists(session_file()));
    EXPECT_EQ(files_holding_token(), std::vector<std::filesystem::path>());
    // The second application has to fetch the key from the keyring again to open the file.
    EXPECT_EQ(session_in(*start()), Json::array({session, true}));
    EXPECT_EQ(store_warnings(), 0);
}

TEST_F(SecretServiceStoreTest, WithoutAKeyringTheFileIsPlainOwnerOnlyWithOneWarning) {
    auto app = start();
    sign_in(*app);
    // Signing in twice shows that the warning is not repeated with each load or write.
    sign_in(*app);
    // Exactly one path is expected: the token is readable in the session file and nowhere else.
    EXPECT_EQ(files_holding_token(), std::vector<std::filesystem::path>{session_file()});
    EXPECT_TRUE(owner_only(session_file()));
    // Counted before the restart below, whose new service could log a warning of its own.
    EXPECT_EQ(store_warnings(), 1);
    EXPECT_EQ(session_in(*start()), Json::array({session, true}));
}
