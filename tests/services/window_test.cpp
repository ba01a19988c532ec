/*
 * Checks the window service's commands against the headless backend, which records the operations
 * it receives and lets a test set monitors and the cursor or force a failure. A call acts on the
 * window it comes from, and a label argument may only repeat that window's own name. Before a
 * command reaches a window it has to be granted to the caller, the window has to exist and the
 * arguments have to be valid; the tests cover a refusal at each of these points.
 */
#include <gtest/gtest.h>

#include "bridge_app.hpp"
#include "framework/services/window/window_service.hpp"

using framework::Json;
using framework::Monitor;
using framework::services::WindowService;
using services_test::BridgeApp;
using services_test::TempFolder;

namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto config = services_test::bridge_config(
            "window", {"set_size", "start_dragging", "is_visible", "inner_size", "outer_size", "outer_position",
                       "scale_factor", "title", "is_decorated", "is_resizable", "is_maximizable", "is_minimizable",
                       "is_closable", "current_monitor", "primary_monitor", "available_monitors",
                       "monitor_from_point", "cursor_position", "get_all_windows"});
        // These grants add to those of "main", which still uses the same commands below. "ghost"
        // is granted although no such window is created, so that its call gets past the permission
        // check and fails on the missing window instead.
        for (const std::string command : {"set_size", "start_dragging", "title", "is_decorated"}) {
            config.permissions.grant("plugin:window|" + command, {"overlay", "ghost"});
        }
        app = std::make_unique<BridgeApp>(data, std::make_unique<WindowService>(), std::move(config));
    }
    // Returns the whole answer instead of expecting success, because some callers need to inspect
    // a refusal.
    framework::Answer call_from(const std::string& window, const std::string& command, Json args = Json::object()) {
        return app->call("plugin:window|" + command, std::move(args), window);
    }

    TempFolder data;
    std::unique_ptr<BridgeApp> app;
};

}  // namespace

TEST_F(WindowTest, SetSizeAndDraggingActOnTheCallingWindow) {
    ASSERT_TRUE(app->runner().handle().create_window({.label = "overlay", .title = "Overlay", .decorations = false}).ok());
    // Forgets what was recorded so far, so that the list below holds only the two calls under
    // test.
    app->backend().clear_records();
    EXPECT_TRUE(call_from("overlay", "set_size", {{"label", "overlay"}, {"value", {{"Logical", {{"width", 420}, {"height", 300.5}}}}}}).ok);
    // Sent without a label: the calling window is the target.
    EXPECT_TRUE(call_from("overlay", "start_dragging").ok);
    auto overlay = app->backend().operations_of("overlay");
    ASSERT_EQ(overlay.size(), 2u);
    EXPECT_EQ(overlay[0].name, "set_size");
    EXPECT_EQ(overlay[0].detail, Json::array({420.0, 300.5}));
    EXPECT_EQ(overlay[1].name, "start_dragging");
    // Nothing may reach the main window when the overlay is the caller.
    EXPECT_TRUE(app->backend().operations_of("main").empty());

    EXPECT_EQ(call_from("overlay", "title").value, "Overlay");
    EXPECT_EQ(call_from("overlay", "is_decorated").value, false);
    EXPECT_EQ(app->ok("plugin:window|title"), "Main Title");
    EXPECT_EQ(app->ok("plugin:window|is_decorated"), true);
}

TEST_F(WindowTest, SetSizeRefusesSizesThatAreNotPositive) {
    app->backend().clear_records();
    // A zero width, a negative height, a number given as text and a missing height.
    const Json refused[] = {{{"width", 0}, {"height", 10}}, {{"width", 10}, {"height", -1}}, {{"width", "10"}, {"height", 10}},
                            {{"height", 10}}};
    for (const Json& size : refused) {
        EXPECT_EQ(app->error("plugin:window|set_size", {{"value", {{"Logical", size}}}}),
                  "invalid args `value` for command `set_size`: expected {Logical: {width, height}} with both above 0")
            << size.dump();
    }
    EXPECT_NE(app->error("plugin:window|set_size", {{"value", {{"Physical", {{"width", 1}, {"height", 1}}}}}}), "");
    EXPECT_NE(app->error("plugin:window|set_size", {{"width", 10}, {"height", 10}}), "");
    // Refused sizes are stopped in the service; none was passed on to the window.
    EXPECT_TRUE(app->backend().operations_of("main").empty());
}

TEST_F(WindowTest, QueriesAnswerTheWindowsState) {
    EXPECT_TRUE(app->ok("plugin:window|set_size", {{"value", {{"Logical", {{"width", 950}, {"height", 700}}}}}}).is_null());
    // At a scale factor of 1.0 the logical size that was set and the size answered are the same
    // numbers.
    EXPECT_EQ(app->ok("plugin:window|inner_size"), (Json{{"width", 950}, {"height", 700}}));
    EXPECT_EQ(app->ok("plugin:window|outer_size"), (Json{{"width", 950}, {"height", 700}}));
    EXPECT_EQ(app->ok("plugin:window|is_visible"), true);
    EXPECT_EQ(app->ok("plugin:window|scale_factor"), 1.0);
    EXPECT_EQ(app->ok("plugin:window|is_resizable"), true);
    EXPECT_EQ(app->ok("plugin:window|is_maximizable"), true);
    EXPECT_EQ(app->ok("plugin:window|is_minimizable"), true);
    EXPECT_EQ(app->ok("plugin:window|is_closable"), true);
    // Hidden through the app handle and not through the bridge, so the query has to read the
    // window's current state.
    ASSERT_TRUE(app->runner().handle().get_window("main")->hide().ok());
    EXPECT_EQ(app->ok("plugin:window|is_visible"), false);
    ASSERT_TRUE(app->runner().handle().create_window({.label = "overlay"}).ok());
    EXPECT_EQ(app->ok("plugin:window|get_all_windows"), (Json{"main", "overlay"}));
}

TEST_F(WindowTest, MonitorsAndTheCursor) {
    // The last argument is the zero-based index of the primary monitor, here "right".
    app->backend().set_monitors({Monitor{"left", {0, 0}, {1920, 1080}, 1.0}, Monitor{"right", {1920, 0}, {2560, 1440}, 1.5}}, 1);
    app->backend().set_cursor({2000.5, 10});
    Json right = {{"name", "right"}, {"position", {{"x", 1920}, {"y", 0}}}, {"size", {{"width", 2560}, {"height", 1440}}},
                  {"scaleFactor", 1.5}};
    EXPECT_EQ(app->ok("plugin:window|primary_monitor"), right);
    EXPECT_EQ(app->ok("plugin:window|available_monitors").size(), 2u);
    // The left monitor covers x from 0 to 1919, so this is its last column; 1920 already belongs
    // to "right".
    EXPECT_EQ(app->ok("plugin:window|monitor_from_point", {{"x", 1919}, {"y", 5}})["name"], "left");
    // The right monitor ends at 1920 + 2560 = 4480, so no monitor holds this point and the answer
    // is null.
    EXPECT_EQ(app->ok("plugin:window|monitor_from_point", {{"x", 9000}, {"y", 5}}), nullptr);
    EXPECT_EQ(app->ok("plugin:window|cursor_position"), (Json{{"x", 2000.5}, {"y", 10.0}}));

    // The window's centre (800 x 600 from x 1600) decides, not its corner (on "left").
    ASSERT_TRUE(app->runner().handle().get_window("main")->set_position(framework::PhysicalPosition{1600, 100}).ok());
    EXPECT_EQ(app->ok("plugin:window|outer_position"), (Json{{"x", 1600}, {"y", 100}}));
    // The centre is at x = 1600 + 800 / 2 = 2000, beyond the border at 1920.
    EXPECT_EQ(app->ok("plugin:window|current_monitor")["name"], "right");
}

TEST_F(WindowTest, APageActsOnlyOnItsOwnWindow) {
    ASSERT_TRUE(app->runner().handle().create_window({.label = "overlay"}).ok());
    app->backend().clear_records();
    // The overlay does hold the grant for this command, so it is the foreign label that causes the
    // refusal.
    auto refused = call_from("overlay", "start_dragging", {{"label", "main"}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value, "window `overlay` may not act on window `main`");
    EXPECT_TRUE(app->backend().operations().empty());
    // Naming its own window is allowed and has the same effect as leaving the label out.
    EXPECT_TRUE(app->ok("plugin:window|start_dragging", {{"label", "main"}}).is_null());
}

TEST_F(WindowTest, FailuresOfTheWindowAndAMissingWindowAreErrors) {
    // The backend's message has to reach the page unchanged.
    app->backend().fail("set_size", "the window system refused");
    EXPECT_EQ(app->error("plugin:window|set_size", {{"value", {{"Logical", {{"width", 10}, {"height", 10}}}}}}),
              "the window system refused");
    auto ghost = call_from("ghost", "title");
    EXPECT_FALSE(ghost.ok);
    EXPECT_EQ(ghost.value, "window `ghost` not found");
    // This command is not in the granted list, so the permission check answers before the service
    // is asked.
    EXPECT_EQ(app->error("plugin:window|minimize"), "Command plugin:window|minimize not allowed by ACL");
}
