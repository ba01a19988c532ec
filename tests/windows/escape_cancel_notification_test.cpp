/*
 * Shows and hides the Escape cancel notification on a fake window backend and compares the
 * recorded window operations, emitted events and page scripts. A show picks a monitor, places the
 * window, gives the page its token, sets the native style and only then makes the window visible,
 * so a failure on the way leaves it hidden. A hide sends the page a reset first and then hides a
 * visible window. The fixture creates the window beforehand and clears the records, while the last
 * test starts without a window.
 */
#include <limits>
#include <thread>

#include "escape_cancel_notification.hpp"
#include "small_windows.hpp"
#include "windows_fixture.hpp"

using namespace app_lib::escape_cancel_notification;
using framework::Json;

namespace {

const char* kLabel = "escape-cancel-notification";
// Left out of the compared operation lists, so that the tests fix the order of changes to the
// window and not how often its state is read.
const std::vector<std::string> kQueries = {"native_handle", "is_visible"};

class EscapeCancelNotification : public windows_test::WindowsFixture {
protected:
    void SetUp() override {
        WindowsFixture::SetUp();
        start();
        backend->set_monitors({framework::Monitor{"primary", {0, 0}, {1920, 1080}, 1.0}}, 0);
        backend->set_cursor({10, 10});
        ASSERT_TRUE(app_lib::small_windows::ensure_escape_cancel_notification_window(app()).ok());
        // Clears the operations, events and log messages recorded so far but keeps the window and
        // its state, so a test sees only what it caused itself.
        forget();
    }

    // Takes the latest move, so a loop need not clear the records between cases. It needs at least
    // one recorded move, since back() on an empty list is undefined.
    Json position() const { return ops_named(kLabel, "set_position").back().detail; }
};

TEST_F(EscapeCancelNotification, ShowPlacesHandsTheTokenOverStylesAndShows) {
    ASSERT_TRUE(show_escape_cancel_notification(app(), 7).ok());
    // The token reaches the page and the style is set while the window is still hidden. Topmost is
    // set again after the tool window style.
    EXPECT_EQ(ops(kLabel, kQueries), (std::vector<std::string>{"set_position", "eval", "native_set_topmost",
                                                               "native_set_tool_window_style", "native_set_topmost",
                                                               "show"}));
    // For a window of 320 by 56, x is (1920 - 320) / 2 = 800, and y is 1080 - 56 less the gaps 6,
    // 40 and 28, which makes 950.
    EXPECT_EQ(position(), (Json{{"physical", {800, 950}}}));
    auto events = backend->emitted();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "escape-cancel-notification-show");
    EXPECT_EQ(events[0].payload.dump(), R"({"token":7})");
    EXPECT_EQ(ops_named(kLabel, "eval")[0].detail, show_script(7));
    auto window = backend->window(kLabel);
    EXPECT_TRUE(window->visible);
    // The notification must appear without taking the keyboard focus from the window the user is
    // working in.
    EXPECT_FALSE(window->focused);
    EXPECT_EQ(sink->messages(), std::vector<std::string>{
                                    "Escape cancel notification target monitor (windows/physical): physical=(0, 0, "
                                    "1920x1080), scale_factor=1, physical_position=(800, 950)"});
}

TEST_F(EscapeCancelNotification, PlacementFollowsTheMonitorUnderTheCursor) {
    struct Case {
        framework::Monitor monitor;
        int32_t x, y;
    };
    // At 1.25 the window is 400 by 70 and the gaps are 8, 50 and 35, so y is 1080 - 70 - 93 = 917.
    // On the short monitor 120 - 56 - 74 gives -10, which is raised to 0.
    const Case cases[] = {
        {{"scaled", {0, 0}, {1920, 1080}, 1.25}, 760, 917},
        {{"short", {0, 0}, {1920, 120}, 1.0}, 800, 0},  // held at the top edge
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.monitor.name);
        backend->set_monitors({c.monitor}, 0);
        ASSERT_TRUE(show_escape_cancel_notification(app(), 1).ok());
        EXPECT_EQ(position(), (Json{{"physical", {c.x, c.y}}}));
    }
}

TEST_F(EscapeCancelNotification, TokensAreWrittenInPlainDecimal) {
    // The largest value, 18446744073709551615, would lose digits if it passed through a double on
    // its way into the text, and 0 must not be taken for a missing token.
    for (uint64_t token : {uint64_t{0}, std::numeric_limits<uint64_t>::max()}) {
        forget();
        ASSERT_TRUE(show_escape_cancel_notification(app(), token).ok());
        const std::string decimal = std::to_string(token);
        EXPECT_EQ(backend->emitted()[0].payload.dump(), "{\"token\":" + decimal + "}");
        EXPECT_EQ(show_script(token), "window.__ZARN_ESCAPE_CANCEL_NOTIFICATION_TOKEN = " + decimal +
                                          ";window.dispatchEvent(new CustomEvent('zarn-escape-cancel-notification-show', "
                                          "{ detail: { token: " + decimal + " } }));");
    }
}

TEST_F(EscapeCancelNotification, ShowFailures) {
    struct Case {
        const char* operation;
        std::string expected;
        // Tells whether the show got past the placement, read from whether the page script was
        // run.
        bool moved;
    };
    const Case cases[] = {
        {"cursor_position", "cursor_position failed", false},
        {"set_position", "set_position failed", false},
        {"show", "show failed", true},
        {"native_handle", "native_handle failed", true},  // the style cannot find the window's id
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        forget();
        // A failure set here strikes once, so the next case meets a working backend apart from its
        // own failing operation.
        backend->fail(c.operation, std::string(c.operation) + " failed");
        auto answer = show_escape_cancel_notification(app(), 3);
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error_text(), c.expected);
        EXPECT_EQ(!ops_named(kLabel, "eval").empty(), c.moved);
        EXPECT_FALSE(backend->window(kLabel)->visible);
    }
    forget();
    // With no monitors and no primary there is nowhere to place the window, and the show must end
    // before it moves anything or tells the page.
    backend->set_monitors({}, std::nullopt);
    auto answer = show_escape_cancel_notification(app(), 3);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error_text(), "No monitor available for the escape cancel notification");
    EXPECT_TRUE(ops_named(kLabel, "set_position").empty());
    EXPECT_TRUE(backend->emitted().empty());
}

TEST_F(EscapeCancelNotification, HideSendsTheResetEveryTimeButHidesOnlyAVisibleWindow) {
    ASSERT_TRUE(hide_escape_cancel_notification(app()).ok());
    // The window is still hidden, so only the page script is recorded and no hide follows.
    EXPECT_EQ(ops(kLabel, kQueries), std::vector<std::string>{"eval"});
    EXPECT_EQ(ops_named(kLabel, "eval")[0].detail, hide_script());
    ASSERT_EQ(backend->emitted().size(), 1u);
    EXPECT_EQ(backend->emitted()[0].event, "escape-cancel-notification-hide");
    EXPECT_TRUE(backend->emitted()[0].payload.is_null());

    ASSERT_TRUE(show_escape_cancel_notification(app(), 1).ok());
    forget();
    ASSERT_TRUE(hide_escape_cancel_notification(app()).ok());
    EXPECT_EQ(ops(kLabel, kQueries), (std::vector<std::string>{"eval", "hide"}));
    EXPECT_FALSE(backend->window(kLabel)->visible);
}

TEST_F(EscapeCancelNotification, HideWithUnreadableVisibilityStillHides) {
    ASSERT_TRUE(show_escape_cancel_notification(app(), 1).ok());
    // A visibility that cannot be read counts as visible: one hide too many does no harm, while a
    // skipped one would leave the notification on the screen.
    backend->fail("is_visible", "query failed");
    ASSERT_TRUE(hide_escape_cancel_notification(app()).ok());
    EXPECT_FALSE(backend->window(kLabel)->visible);

    ASSERT_TRUE(show_escape_cancel_notification(app(), 2).ok());
    backend->fail("hide", "hide refused");
    auto refused = hide_escape_cancel_notification(app());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error_text(), "hide refused");
}

TEST_F(EscapeCancelNotification, ShowAndHideFromAnotherThread) {
    // The Escape handling calls these on the keyboard-hook thread and waits for them.
    std::thread hook([&] {
        // A failing ASSERT leaves only this lambda, so the thread still ends and join() still
        // returns.
        ASSERT_TRUE(show_escape_cancel_notification(app(), 5).ok());
        EXPECT_TRUE(backend->window(kLabel)->visible);
        ASSERT_TRUE(hide_escape_cancel_notification(app()).ok());
    });
    hook.join();
    EXPECT_FALSE(backend->window(kLabel)->visible);
}

using EscapeCancelWithoutWindow = windows_test::WindowsFixture;

TEST_F(EscapeCancelWithoutWindow, HideBeforeCreationDoesNothingAndShowCreates) {
    start();
    // Without a window there is no page to reset, so the hide succeeds and sends nothing, unlike a
    // hide of an existing hidden window.
    ASSERT_TRUE(hide_escape_cancel_notification(app()).ok());
    EXPECT_FALSE(backend->window(kLabel));
    EXPECT_TRUE(backend->emitted().empty());

    ASSERT_TRUE(show_escape_cancel_notification(app(), 1).ok());
    auto window = backend->window(kLabel);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->visible);
    // The created window lets mouse clicks pass through to what lies below it.
    EXPECT_TRUE(window->ignore_cursor_events);
}

}  // namespace
