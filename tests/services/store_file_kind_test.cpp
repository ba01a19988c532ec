// A store name that names a folder or a FIFO in the data folder gets an error answer: the
// program neither ends nor waits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "bridge_app.hpp"
#include "framework/services/store/store_service.hpp"

using framework::Json;
using services_test::BridgeApp;
using services_test::TempFolder;

TEST(StoreFileKind, ANameThatIsNoRegularFileIsAnErrorAnswer) {
    TempFolder data;
    const std::filesystem::path folder = data.path() / "com.example.services";
    std::filesystem::create_directories(folder / "logs");
    ASSERT_EQ(mkfifo((folder / "pipe.json").c_str(), 0600), 0);
    BridgeApp app(data, std::make_unique<framework::services::StoreService>(),
                  services_test::bridge_config("store", {"load", "get"}));
    for (const char* name : {"logs", "pipe.json"}) {
        EXPECT_EQ(app.error("plugin:store|load", {{"path", name}}),
                  "failed to read store file " + (folder / name).string() + ": not a regular file");
    }
    // The service still serves ordinary stores.
    Json rid = app.ok("plugin:store|load", {{"path", "settings.json"}});
    EXPECT_EQ(app.ok("plugin:store|get", {{"rid", rid}, {"key", "k"}}), Json::array({nullptr, false}));
}
