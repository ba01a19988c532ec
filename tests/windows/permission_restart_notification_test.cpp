/*
 * Checks the permission restart notification through the operations, events and scripts that a
 * fake window backend records. A show places the window in logical coordinates, tells the page
 * which permission is meant, sets the native style, makes the window accept the mouse and shows it
 * last. A hide resets the page and then hides the window unless it is known to be hidden already.
 * The fixture creates the window first and clears the records; one test leaves the window out.
 */
#include "permission_restart_notification.hpp"
#include "small_windows.hpp"
#include "windows_fixture.hpp"

using namespace app_lib::permission_restart_notification;
using framework::Json;

namespace {

const char* kLabel = "permission-restart-notification";
// These reads are filtered out of the compared lists, which leaves the steps that change the
// window or its page.
const std::vector<std::string> kQueries = {"native_handle", "is_visible"};

class PermissionRestartNotification : public windows_test::WindowsFixture {
protected:
    void SetUp() override {
        WindowsFixture::SetUp();
        start();
        backend->set_monitors({framework::Monitor{"primary", {0, 0}, {1920, 1080}, 1.25}}, 0);
        backend->set_cursor({10, 10});
        ASSERT_TRUE(app_lib::small_windows::ensure_permission_restart_notification_window(app()).ok());
        // Without this the creation's own operations would appear in front of those of the show or
        // hide under test.
        forget();
    }
};

TEST_F(PermissionRestartNotification, ShowPlacesTellsThePageMakesClickableThenShows) {
    ASSERT_TRUE(show_permission_restart_notification(app(), "accessibility").ok());
    // The window has to accept the mouse before it appears, so set_ignore_cursor_events comes
    // ahead of show and a failure there keeps the window hidden.
    EXPECT_EQ(ops(kLabel, kQueries),
              (std::vector<std::string>{"set_position", "eval", "native_set_topmost", "native_set_tool_window_style",
                                        "native_set_topmost", "set_ignore_cursor_events", "show"}));
    // The monitor measures 1536 by 864 in logical pixels at 1.25. For a window of 360 by 132 with
    // a gap of 28, x is (1536 - 360) / 2 = 588 and y is 864 - 132 - 28 = 704.
    EXPECT_EQ(ops_named(kLabel, "set_position")[0].detail, (Json{{"logical", {588.0, 704.0}}}));
    auto events = backend->emitted();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "permission-restart-notification-show");
    EXPECT_EQ(events[0].payload.dump(), R"({"permission":"accessibility"})");
    // The script sets the global before it dispatches the event, so a listener that reads the
    // global finds the new permission.
    EXPECT_EQ(ops_named(kLabel, "eval")[0].detail,
              "window.__ZARN_PERMISSION_RESTART_PERMISSION = \"accessibility\";window.dispatchEvent(new CustomEvent("
              "'zarn-permission-restart-notification-show', { detail: { permission: \"accessibility\" } }));");
    auto window = backend->window(kLabel);
    EXPECT_TRUE(window->visible);
    EXPECT_FALSE(window->focused);
    EXPECT_FALSE(window->ignore_cursor_events);
}

TEST_F(PermissionRestartNotification, ASecondShowMovesAgainAndReplacesTheKind) {
    ASSERT_TRUE(show_permission_restart_notification(app(), "microphone").ok());
    // The monitor changes while the window is visible, and the second show must work the place out
    // again: 1280 by 720 logical pixels give (1280 - 360) / 2 = 460 and 720 - 132 - 28 = 560.
    backend->set_monitors({framework::Monitor{"big", {0, 0}, {2560, 1440}, 2.0}}, 0);
    ASSERT_TRUE(show_permission_restart_notification(app(), "accessibility").ok());
    auto positions = ops_named(kLabel, "set_position");
    // The records are not cleared between the two shows, so index 1 is the second one.
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_EQ(positions[1].detail, (Json{{"logical", {460.0, 560.0}}}));
    EXPECT_EQ(ops_named(kLabel, "eval")[1].detail, show_script("accessibility"));
}

TEST_F(PermissionRestartNotification, ShowFailures) {
    for (const char* operation : {"cursor_position", "set_position", "set_ignore_cursor_events", "show"}) {
        SCOPED_TRACE(operation);
        // Strikes once, so each pass fails at its own operation and not at that of the pass
        // before. As none of them completes a show, the window stays hidden throughout.
        backend->fail(operation, std::string(operation) + " failed");
        auto answer = show_permission_restart_notification(app(), "microphone");
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error_text(), std::string(operation) + " failed");
        EXPECT_FALSE(backend->window(kLabel)->visible);
    }
    // Drops what the failed passes recorded, so that the check for no events concerns only the
    // show without a monitor.
    forget();
    backend->set_monitors({}, std::nullopt);
    auto answer = show_permission_restart_notification(app(), "microphone");
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error_text(), "No monitor available for the permission restart notification");
    EXPECT_TRUE(backend->emitted().empty());
}

TEST_F(PermissionRestartNotification, HideResetsThePageAndHidesOnlyAVisibleWindow) {
    ASSERT_TRUE(hide_permission_restart_notification(app()).ok());
    // A hidden window still gets the reset script, but no hide operation.
    EXPECT_EQ(ops(kLabel, kQueries), std::vector<std::string>{"eval"});
    EXPECT_EQ(ops_named(kLabel, "eval")[0].detail, hide_script());
    ASSERT_EQ(backend->emitted().size(), 1u);
    EXPECT_EQ(backend->emitted()[0].event, "permission-restart-notification-hide");
    EXPECT_TRUE(backend->emitted()[0].payload.is_null());

    ASSERT_TRUE(show_permission_restart_notification(app(), "microphone").ok());
    forget();
    // The window really is visible here, so the hide below is needed and not merely harmless.
    backend->fail("is_visible", "query failed");  // hides anyway
    ASSERT_TRUE(hide_permission_restart_notification(app()).ok());
    EXPECT_EQ(ops(kLabel, kQueries), (std::vector<std::string>{"eval", "hide"}));
    EXPECT_FALSE(backend->window(kLabel)->visible);
}

using PermissionRestartWithoutWindow = windows_test::WindowsFixture;

TEST_F(PermissionRestartWithoutWindow, HideWithoutTheWindowSendsNothing) {
    start();
    // A missing window is not an error for a hide, and the hide does not create one either.
    ASSERT_TRUE(hide_permission_restart_notification(app()).ok());
    EXPECT_FALSE(backend->window(kLabel));
    EXPECT_TRUE(backend->emitted().empty());
}

}  // namespace
