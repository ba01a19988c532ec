/*
 * Runs the creators of four small windows, and the native style, topmost and repaint helpers,
 * against a fake backend that records each operation. A test calls start(), clears the record with
 * forget(), makes one call, then compares the recorded operations, native calls and log messages
 * with an exact ordered list. Failures are armed by operation name before the call they should
 * hit, and unless a count is given they strike once, so a following call can succeed. A shared
 * table holds what differs between the creators, while tests for one window's own behaviour name
 * that window directly.
 */
#include <functional>

#include "recording_overlay/windows.hpp"
#include "small_windows.hpp"
#include "windows_fixture.hpp"

using namespace app_lib::small_windows;
using app_lib::recording_overlay::windows::apply_notification_window_style;
using app_lib::recording_overlay::windows::ensure_overlay_topmost;
using app_lib::recording_overlay::windows::nudge_overlay_repaint;
using framework::Json;

namespace {

using Creator = std::function<framework::Result<void>(const framework::ApplicationHandle&)>;

// One row of the creator table. The label is both the window's label and the fragment of its URL,
// as in index.html#recording-overlay. ignores_clicks is the state expected at the end, not whether
// the setter was called: a row can hold false and still list set_ignore_cursor_events among its
// steps.
struct CreatorCase {
    const char* label;
    Creator create;
    const char* title;
    double width, height;
    bool ignores_clicks;
    std::vector<std::string> steps;  // after create_window
};

// The native sequence shared by all four creators. The topmost call appears on both sides of the
// tool window change, and since the tests compare whole vectors, dropping or moving either one
// fails them.
const std::vector<std::string> kStyle = {"native_set_topmost", "native_set_tool_window_style", "native_set_topmost"};

// Takes the first list by value so that it can grow in place and be returned, while the caller's
// list, such as the shared kStyle, stays as it was.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The place of the click-through call differs by row. The overlay and the escape notice set it
// before the styling, the permission notice after it with the value false, and the transcription
// notice does not call it on creation at all.
std::vector<CreatorCase> creator_cases() {
    return {
        {"recording-overlay", ensure_recording_overlay_window, "Recording Overlay", 340, 110, true,
         concat({"set_ignore_cursor_events"}, kStyle)},
        {"escape-cancel-notification", ensure_escape_cancel_notification_window, "Escape Cancel Notification", 320, 56,
         true, concat({"set_ignore_cursor_events"}, kStyle)},
        {"transcription-notification", ensure_transcription_notification_window, "Transcription Notification", 450, 120,
         false, kStyle},
        {"permission-restart-notification", ensure_permission_restart_notification_window,
         "Permission Restart Notification", 360, 132, false, concat(kStyle, {"set_ignore_cursor_events"})},
    };
}

class SmallWindows : public windows_test::WindowsFixture {};

TEST_F(SmallWindows, EachCreatorBuildsAHiddenToolWindowThenStylesItInOrder) {
    start();
    for (const auto& c : creator_cases()) {
        SCOPED_TRACE(c.label);
        // Drops what the previous row recorded. Without this, the loop over native->calls() below
        // would meet the handles of earlier windows and fail.
        forget();
        ASSERT_TRUE(c.create(app()).ok());
        EXPECT_EQ(ops(c.label, {"native_handle"}), concat({"create_window"}, c.steps));

        auto window = backend->window(c.label);
        ASSERT_TRUE(window);
        const auto& config = window->config;
        EXPECT_EQ(config.url, std::string("index.html#") + c.label);
        EXPECT_EQ(config.title, c.title);
        EXPECT_EQ(config.width, c.width);
        EXPECT_EQ(config.height, c.height);
        EXPECT_FALSE(window->visible);
        EXPECT_EQ(window->ignore_cursor_events, c.ignores_clicks);
        // The flags are joined into one condition, so a failure says that some flag is wrong but
        // not which one. A new window option belongs in this group if it must be off, or in the
        // next if it must be on.
        EXPECT_FALSE(config.decorations || config.resizable || config.maximizable || config.minimizable ||
                     config.closable || config.focus || config.focusable || config.shadow || config.visible);
        EXPECT_TRUE(config.transparent && config.always_on_top && config.skip_taskbar &&
                    config.visible_on_all_workspaces);
        // The native calls went to this window's own id.
        for (const auto& call : native->calls()) EXPECT_EQ(call.window, windows_test::headless_handle(c.label));
        // Only the overlay's creator logs (checked in the next test).
        if (std::string(c.label) != "recording-overlay") {
            EXPECT_TRUE(sink->messages().empty());
        }
    }
}

// The overlay differs from the notification windows on a repeated call: it logs that the window
// exists and applies the native style again. Neither create_window nor set_ignore_cursor_events
// may appear the second time.
TEST_F(SmallWindows, OverlayCreationLogsAndASecondRunOnlyRestyles) {
    start();
    ASSERT_TRUE(ensure_recording_overlay_window(app()).ok());
    EXPECT_EQ(sink->messages(), std::vector<std::string>{"Recording overlay window created"});
    EXPECT_EQ(sink->records()[0].target, "app_lib::recording_overlay");

    forget();
    ASSERT_TRUE(ensure_recording_overlay_window(app()).ok());
    EXPECT_EQ(sink->messages(), std::vector<std::string>{"Recording overlay window already exists"});
    EXPECT_EQ(ops("recording-overlay", {"native_handle"}), kStyle);
}

TEST_F(SmallWindows, NotificationCreatorsChangeNothingWhenTheWindowExists) {
    start();
    for (const auto& c : creator_cases()) {
        if (std::string(c.label) == "recording-overlay") continue;
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(c.create(app()).ok());
        forget();
        ASSERT_TRUE(c.create(app()).ok());
        // No filter is passed here, so even a native_handle query would show up. An existing
        // notification window must be left entirely alone.
        EXPECT_TRUE(ops(c.label).empty());
        EXPECT_TRUE(native->calls().empty());
    }
}

// The backend's own error text must reach the caller unwrapped, and no window may stay registered
// under the label. The armed failure is used up by the first call, so the second one creates the
// window.
TEST_F(SmallWindows, FailedCreationAnswersTheFrameworkTextAndTheNextRunRetries) {
    start();
    backend->fail("create_window", "cannot create the web view");
    auto failed = ensure_transcription_notification_window(app());
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error_text(), "cannot create the web view");
    EXPECT_FALSE(app().get_window("transcription-notification"));
    EXPECT_TRUE(native->calls().empty());

    ASSERT_TRUE(ensure_transcription_notification_window(app()).ok());
    EXPECT_TRUE(app().get_window("transcription-notification"));
}

// The refusal comes after create_window, so the window stays while the styling is skipped. The
// next call finds the label in use and returns success at once, without touching click-through or
// style.
TEST_F(SmallWindows, FailedClickThroughKeepsTheWindowUnstyledAndIsNotRepeated) {
    start();
    backend->fail("set_ignore_cursor_events", "input shape refused");
    auto failed = ensure_escape_cancel_notification_window(app());
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error_text(), "input shape refused");
    EXPECT_TRUE(app().get_window("escape-cancel-notification"));
    EXPECT_TRUE(native->calls().empty());

    forget();
    EXPECT_TRUE(ensure_escape_cancel_notification_window(app()).ok());
    EXPECT_TRUE(ops("escape-cancel-notification").empty());
}

TEST_F(SmallWindows, StyleFailsOnlyWithoutTheWindowOrItsHandle) {
    start();
    auto missing = apply_notification_window_style(app(), "transcription-notification");
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error_text(), "Overlay window 'transcription-notification' is unavailable");

    ASSERT_TRUE(ensure_transcription_notification_window(app()).ok());
    // Armed after the creation, so that the single failure meets the direct style call below
    // instead of the styling done by the creator.
    backend->fail("native_handle", "window not realized");
    auto no_handle = apply_notification_window_style(app(), "transcription-notification");
    ASSERT_FALSE(no_handle.ok());
    EXPECT_EQ(no_handle.error_text(), "window not realized");
}

TEST_F(SmallWindows, StyleLogsNativeFailuresAndSucceeds) {
    start();
    ASSERT_TRUE(ensure_transcription_notification_window(app()).ok());
    forget();
    // The count of 2 covers both topmost calls of kStyle. Three native calls fail but two records
    // result: one for each topmost call, the second worded as SWP_FRAMECHANGED, and none for the
    // BadAtom of the tool window step.
    native->fail("set_topmost", "BadWindow (3)", 2);
    native->fail("set_tool_window_style", "BadAtom (5)");
    ASSERT_TRUE(apply_notification_window_style(app(), "transcription-notification").ok());
    auto records = sink->records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, framework::log::Level::Warn);
    EXPECT_EQ(records[0].target, "app_lib::recording_overlay::windows");
    EXPECT_EQ(records[0].message, "recording overlay: SetWindowPos(HWND_TOPMOST) failed: BadWindow (3)");
    EXPECT_EQ(records[1].message, "recording overlay: SetWindowPos(SWP_FRAMECHANGED) failed: BadWindow (3)");
    // All three steps are still attempted, so an early native failure must not cut the sequence
    // short.
    EXPECT_EQ(ops("transcription-notification", {"native_handle"}), kStyle);
}

TEST_F(SmallWindows, OverlayTopmostNeedsTheWindowAndOnlyWarnsWhenTheLiftFails) {
    start();
    auto missing = ensure_overlay_topmost(app());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error_text(), "Overlay window 'recording-overlay' is unavailable");

    ASSERT_TRUE(ensure_recording_overlay_window(app()).ok());
    forget();
    native->fail("set_topmost", "BadMatch (8)");
    ASSERT_TRUE(ensure_overlay_topmost(app()).ok());
    EXPECT_EQ(sink->messages(), std::vector<std::string>{"recording overlay: SetWindowPos(HWND_TOPMOST) failed: BadMatch (8)"});
}

// The nudge reads the current size, adds one to the height and puts the old size back: 340x110
// becomes 340x111, then 340x110 again. The width must not change.
TEST_F(SmallWindows, RepaintNudgeGrowsByOnePixelAndRestores) {
    start();
    auto missing = nudge_overlay_repaint(app());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error_text(), "Overlay window 'recording-overlay' is unavailable");

    ASSERT_TRUE(ensure_recording_overlay_window(app()).ok());
    forget();
    ASSERT_TRUE(nudge_overlay_repaint(app()).ok());
    auto resizes = ops_named("recording-overlay", "native_resize");
    ASSERT_EQ(resizes.size(), 2u);
    // The extra parentheses keep the preprocessor from splitting the braced list at its comma into
    // separate macro arguments.
    EXPECT_EQ(resizes[0].detail, (Json{340, 111}));
    EXPECT_EQ(resizes[1].detail, (Json{340, 110}));
}

TEST_F(SmallWindows, RepaintNudgeFailures) {
    start();
    ASSERT_TRUE(ensure_recording_overlay_window(app()).ok());

    forget();
    native->fail("resize", "BadValue (2)");  // the grow
    ASSERT_TRUE(nudge_overlay_repaint(app()).ok());
    // The restore is attempted even though the grow failed, which is why two resizes are recorded
    // and the call still succeeds with a warning.
    EXPECT_EQ(ops_named("recording-overlay", "native_resize").size(), 2u);
    EXPECT_EQ(sink->messages(), std::vector<std::string>{"recording overlay: repaint nudge (grow) failed: BadValue (2)"});

    forget();
    // A failed restore is returned as an error, unlike a failed grow, which is just logged.
    native->fail("resize", "BadValue (2)", 2);  // the grow and the restore
    auto restore = nudge_overlay_repaint(app());
    ASSERT_FALSE(restore.ok());
    EXPECT_EQ(restore.error_text(), "SetWindowPos(repaint nudge restore) failed: BadValue (2)");

    forget();
    // The size is read before the first resize, so when it can't be read the window is not resized
    // at all.
    backend->fail("outer_size", "no geometry");
    auto no_size = nudge_overlay_repaint(app());
    ASSERT_FALSE(no_size.ok());
    EXPECT_EQ(no_size.error_text(), "no geometry");
    EXPECT_TRUE(native->calls().empty());
}

}  // namespace
