/*
 * Drives the process, app and notification services through their bridge commands, each in an
 * application of its own with only that service registered. The process tests look past the answer
 * to what the command did: the runner's wait gives the code the loop ended with, and the backend
 * tells whether an exit was requested or a restart made. The other tests compare answers and error
 * texts alone.
 */
#include <gtest/gtest.h>

#include <regex>

#include "bridge_app.hpp"
#include "framework/services/app/app_service.hpp"
#include "framework/services/notification/notification_service.hpp"
#include "framework/services/process/process_service.hpp"

using framework::Json;
using services_test::BridgeApp;
using services_test::TempFolder;

namespace {

// Returned by pointer so that a loop can build a fresh application for each case.
std::unique_ptr<BridgeApp> process_app(const TempFolder& data) {
    return std::make_unique<BridgeApp>(data, std::make_unique<framework::services::ProcessService>(),
                                       services_test::bridge_config("process", {"exit", "restart"}));
}

}  // namespace

TEST(ProcessService, ExitEndsTheApplicationWithTheCode) {
    struct Case {
        Json args;
        int code;
    };
    // A call without a code ends with 0. The code arrives as a full int, so -1 stays -1 and is not
    // cut to the 255 a shell would show.
    const Case cases[] = {{Json{{"code", 7}}, 7}, {Json::object(), 0}, {Json{{"code", -1}}, -1}};
    for (const Case& c : cases) {
        // An exit ends the loop for good, so no case can reuse the application of the one before.
        // The folder is declared first and so outlives the application that keeps its data there.
        TempFolder data;
        auto app = process_app(data);
        EXPECT_TRUE(app->ok("plugin:process|exit", c.args).is_null());
        auto ended = app->runner().wait();
        ASSERT_TRUE(ended.ok());
        EXPECT_EQ(*ended, c.code) << c.args.dump();
    }
}

TEST(ProcessService, ABadExitCodeIsRefusedAndTheApplicationRuns) {
    TempFolder data;
    auto app = process_app(data);
    // One value for each way to fail: a string even though it reads as a number, a fraction, and a
    // whole number too large for 32 bits (1 << 40 is 1099511627776).
    for (const Json& code : {Json("1"), Json(1.5), Json(int64_t{1} << 40)}) {
        EXPECT_EQ(app->error("plugin:process|exit", {{"code", code}}),
                  "invalid args `code` for command `exit`: expected a 32-bit integer");
    }
    // The error text alone would not show that the refused calls left the loop running.
    EXPECT_FALSE(app->backend().exit_requested().has_value());
}

TEST(ProcessService, RestartStartsANewCopy) {
    TempFolder data;
    auto app = process_app(data);
    EXPECT_TRUE(app->ok("plugin:process|restart").is_null());
    // The answer goes out first; the restart then ends this copy's loop.
    auto ended = app->runner().wait();
    ASSERT_TRUE(ended.ok());
    EXPECT_EQ(app->backend().restarts(), 1);
}

TEST(AppService, AnswersTheConfiguredIdentity) {
    TempFolder data;
    BridgeApp app(data, std::make_unique<framework::services::AppService>(),
                  services_test::bridge_config("app", {"version", "name", "identifier", "bundle_type", "framework_version"}));
    EXPECT_EQ(app.ok("plugin:app|version"), "1.3.3");
    EXPECT_EQ(app.ok("plugin:app|name"), "Services Test");
    EXPECT_EQ(app.ok("plugin:app|identifier"), "com.example.services");
    // A service built without a bundle type answers null, not an empty string.
    EXPECT_EQ(app.ok("plugin:app|bundle_type"), nullptr);
    Json framework_version = app.ok("plugin:app|framework_version");
    ASSERT_TRUE(framework_version.is_string());
    // Only the shape is checked, so a new framework version does not break the test; the whole
    // text must match, so "1.2" or "1.2.3-rc" fails.
    EXPECT_TRUE(std::regex_match(framework_version.get<std::string>(), std::regex(R"(\d+\.\d+\.\d+)")));
}

TEST(AppService, AnswersTheBundleTypeItWasGiven) {
    TempFolder data;
    BridgeApp app(data, std::make_unique<framework::services::AppService>("deb"),
                  services_test::bridge_config("app", {"bundle_type"}));
    EXPECT_EQ(app.ok("plugin:app|bundle_type"), "deb");
}

TEST(NotificationService, OffersNoCommands) {
    TempFolder data;
    // Both commands are granted here, so "not found" cannot come from a missing permission.
    BridgeApp app(data, std::make_unique<framework::services::NotificationService>(),
                  services_test::bridge_config("notification", {"notify", "is_permission_granted"}));
    EXPECT_EQ(app.error("plugin:notification|notify", {{"title", "x"}}), "Command plugin:notification|notify not found");
    EXPECT_EQ(app.error("plugin:notification|is_permission_granted"),
              "Command plugin:notification|is_permission_granted not found");
}
