/*
 * Drives the recording overlay's two commands against a fake window backend and checks the order
 * of steps, the log and what reaches the page. The visibility command first makes sure the window
 * exists and restyles it; a show then places it, styles it again, shows it, lifts it and nudges it
 * to repaint, while a hide only hides it. A given mode is pushed last, as an event and a page
 * script, so a failed step leaves the page's mode alone. The mode command pushes to an existing
 * window and never creates one.
 */
#include "recording_overlay/commands.hpp"
#include "small_windows.hpp"
#include "windows_fixture.hpp"

using namespace app_lib::recording_overlay;
using framework::Json;

namespace {

const char* kOverlay = "recording-overlay";
// The visibility command also reads the size and position after a show for its log. Such reads are
// left out where a test compares the steps.
const std::vector<std::string> kQueries = {"native_handle", "is_visible", "outer_size", "outer_position"};

class RecordingOverlay : public windows_test::WindowsFixture {
protected:
    void SetUp() override {
        WindowsFixture::SetUp();
        start();
        backend->set_monitors({framework::Monitor{"primary", {0, 0}, {1920, 1080}, 1.25}}, 0);
        backend->set_cursor({100, 100});
        ASSERT_TRUE(app_lib::small_windows::ensure_recording_overlay_window(app()).ok());
        forget();
    }

    // Holds only when exactly one event and one script carry the mode and the event is addressed
    // to no single window. A second push would make it false, so earlier records have to be
    // cleared first.
    bool mode_pushed(const std::string& mode) const {
        auto events = backend->emitted();
        bool emitted = events.size() == 1 && events[0].event == "recording-overlay-mode" && !events[0].target &&
                       events[0].payload == Json{{"mode", mode}};
        auto evaluated = ops_named(kOverlay, "eval");
        return emitted && evaluated.size() == 1 && evaluated[0].detail == overlay_mode_script(mode);
    }
};

TEST_F(RecordingOverlay, ShowPlacesStylesShowsLiftsNudgesThenPushesTheMode) {
    ASSERT_TRUE(set_recording_overlay_visible(app(), true, "recording").ok());
    // The first three steps are the creator's restyle of the existing window, and the same three
    // come again between the placement and show. After show come the lift, the two resizes of the
    // repaint nudge and the mode script.
    EXPECT_EQ(ops(kOverlay, kQueries),
              (std::vector<std::string>{"native_set_topmost", "native_set_tool_window_style", "native_set_topmost",
                                        "set_position", "native_set_topmost", "native_set_tool_window_style",
                                        "native_set_topmost", "show", "native_set_topmost", "native_resize",
                                        "native_resize", "eval"}));
    // At 1.25 the overlay is 425 by 138 with a gap of 35: (1920 - 425) / 2 is cut to 747, and 1080
    // - 138 - 35 is 907.
    EXPECT_EQ(ops_named(kOverlay, "set_position")[0].detail, (Json{{"physical", {747, 907}}}));
    EXPECT_TRUE(mode_pushed("recording"));
    auto overlay = backend->window(kOverlay);
    EXPECT_TRUE(overlay->visible);
    EXPECT_FALSE(overlay->focused);
    EXPECT_EQ(sink->messages(),
              (std::vector<std::string>{
                  "Recording overlay window already exists",
                  "Recording overlay visibility request: visible=true, mode=Some(\"recording\"), currently_visible=false",
                  "Recording overlay target monitor (windows/physical): physical=(0, 0, 1920x1080), scale_factor=1.25, "
                  "physical_position=(747, 907)",
                  "Recording overlay show completed: visible_after_show=true, outer_position=Some((747, 907)), "
                  "outer_size=Some((340, 110))",
              }));
}

TEST_F(RecordingOverlay, ShowTwiceGoesThroughEveryStepAgain) {
    ASSERT_TRUE(set_recording_overlay_visible(app(), true, std::nullopt).ok());
    // The scale changes while the overlay is visible, so an overlay that skipped the placement
    // because it is already shown would stay at (747, 907).
    backend->set_monitors({framework::Monitor{"primary", {0, 0}, {1920, 1080}, 1.0}}, 0);
    forget();
    ASSERT_TRUE(set_recording_overlay_visible(app(), true, std::nullopt).ok());
    EXPECT_EQ(ops_named(kOverlay, "set_position")[0].detail, (Json{{"physical", {790, 942}}}));
    EXPECT_EQ(ops_named(kOverlay, "show").size(), 1u);
    EXPECT_EQ(ops_named(kOverlay, "native_resize").size(), 2u);
    // Index 1 is the request, since the creator's message about the existing window comes first.
    // The records were cleared, so this is the second request.
    EXPECT_EQ(sink->messages()[1],
              "Recording overlay visibility request: visible=true, mode=None, currently_visible=true");
    // Without a mode the page keeps its own.
    EXPECT_TRUE(backend->emitted().empty());
    EXPECT_TRUE(ops_named(kOverlay, "eval").empty());
}

TEST_F(RecordingOverlay, HideOnlyAVisibleOverlayButPushTheModeEitherWay) {
    ASSERT_TRUE(set_recording_overlay_visible(app(), false, "recording").ok());
    EXPECT_TRUE(ops_named(kOverlay, "hide").empty());
    // The mode is pushed although nothing was hidden, so the page has it ready for the next show.
    EXPECT_TRUE(mode_pushed("recording"));
    for (const auto& message : sink->messages()) EXPECT_NE(message, "Recording overlay hidden");

    ASSERT_TRUE(set_recording_overlay_visible(app(), true, std::nullopt).ok());
    forget();
    ASSERT_TRUE(set_recording_overlay_visible(app(), false, std::nullopt).ok());
    // The creator restyles the existing window first.
    EXPECT_EQ(ops(kOverlay, kQueries), (std::vector<std::string>{"native_set_topmost", "native_set_tool_window_style",
                                                                 "native_set_topmost", "hide"}));
    EXPECT_FALSE(backend->window(kOverlay)->visible);
    EXPECT_EQ(sink->messages().back(), "Recording overlay hidden");
    EXPECT_TRUE(backend->emitted().empty());
}

TEST_F(RecordingOverlay, UnreadableVisibilityShowsNormallyAndStillHides) {
    // Only the first read fails, the one made for the request message. The show takes it as not
    // visible and goes through its usual steps.
    backend->fail("is_visible", "query failed");
    ASSERT_TRUE(set_recording_overlay_visible(app(), true, std::nullopt).ok());
    EXPECT_EQ(sink->messages()[1], "Recording overlay visibility request: visible=true, mode=None, currently_visible=false");
    EXPECT_TRUE(backend->window(kOverlay)->visible);

    forget();
    // Set again because a failure strikes once. For a hide an unreadable state must not count as
    // hidden, or the overlay could stay on the screen.
    backend->fail("is_visible", "query failed");
    ASSERT_TRUE(set_recording_overlay_visible(app(), false, std::nullopt).ok());
    EXPECT_EQ(ops_named(kOverlay, "hide").size(), 1u);
    EXPECT_FALSE(backend->window(kOverlay)->visible);
}

TEST_F(RecordingOverlay, AFailingStepEndsTheCommandAndTheModeIsNotPushed) {
    struct Case {
        const char* operation;
        bool visible;
        // Empty for cursor_position, which is asked of the backend and not of the window.
        std::vector<std::string> done;  // the window's steps before the failure, inclusive
    };
    const Case cases[] = {
        {"cursor_position", true, {}},
        {"set_position", true, {"set_position"}},
        {"show", true, {"set_position", "native_set_topmost", "native_set_tool_window_style", "native_set_topmost", "show"}},
        {"hide", false, {"hide"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        // A hide skips its step on a hidden overlay, so the overlay has to be visible for the
        // failure to be met at all. The cases before this one end with it hidden.
        if (!c.visible) {
            ASSERT_TRUE(set_recording_overlay_visible(app(), true, std::nullopt).ok());
        }
        forget();
        backend->fail(c.operation, std::string(c.operation) + " failed");
        auto answer = set_recording_overlay_visible(app(), c.visible, "processing");
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error_text(), std::string(c.operation) + " failed");
        auto steps = ops(kOverlay, kQueries);
        // Relies on the creator having recorded exactly three steps before the command's own, as
        // it does for an existing window. With fewer steps the range would run past the end of the
        // list.
        steps.erase(steps.begin(), steps.begin() + 3);  // the creator's restyle
        EXPECT_EQ(steps, c.done);
        EXPECT_TRUE(backend->emitted().empty());
    }
}

TEST_F(RecordingOverlay, NoMonitorAtAll) {
    backend->set_monitors({}, std::nullopt);
    auto answer = set_recording_overlay_visible(app(), true, "recording");
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error_text(), "No monitor available for the recording overlay");
    // The monitor is chosen before the window is touched, so without one the overlay is neither
    // moved nor shown.
    EXPECT_TRUE(ops_named(kOverlay, "set_position").empty());
    EXPECT_TRUE(ops_named(kOverlay, "show").empty());
    EXPECT_TRUE(backend->emitted().empty());
}

TEST_F(RecordingOverlay, AFailedRepaintNudgeOnlyWarns) {
    native->fail("resize", "BadValue (2)", 2);
    // The nudge comes after the overlay is already visible, so its failure is logged as a warning
    // and the mode is still pushed. The expected text names the restore, the second of the two
    // resizes.
    ASSERT_TRUE(set_recording_overlay_visible(app(), true, "recording").ok());
    bool warned = false;
    for (const auto& r : sink->records()) {
        if (r.message == "recording overlay: repaint nudge failed: SetWindowPos(repaint nudge restore) failed: BadValue (2)") {
            // The level and the target are checked on the very record that carries the text, so a
            // match spread over different records does not pass.
            warned = r.level == framework::log::Level::Warn && r.target == "app_lib::recording_overlay";
        }
    }
    EXPECT_TRUE(warned);
    EXPECT_TRUE(mode_pushed("recording"));
}

using OverlayNotCreated = windows_test::WindowsFixture;

TEST_F(OverlayNotCreated, ShowCreatesAMissingWindowAndReportsItsCreationError) {
    start();
    // Fails one creation only. The second call succeeds, which shows that a failed creation is not
    // remembered and the next show tries again.
    backend->fail("create_window", "no web view");
    auto failed = set_recording_overlay_visible(app(), true, std::nullopt);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error_text(), "no web view");
    ASSERT_TRUE(set_recording_overlay_visible(app(), true, std::nullopt).ok());
    EXPECT_TRUE(backend->window(kOverlay)->visible);
}

TEST_F(RecordingOverlay, ModeLogShowsTheTextAsADebugString) {
    // The mode holds quotes, a backslash and a newline. The log escapes each of them, so the
    // message stays on one line and the end of the mode remains clear.
    ASSERT_TRUE(set_recording_overlay_visible(app(), false, "say \"hi\"\\\n").ok());
    EXPECT_EQ(sink->messages()[1],
              "Recording overlay visibility request: visible=false, mode=Some(\"say \\\"hi\\\"\\\\\\n\"), "
              "currently_visible=false");
}

TEST_F(RecordingOverlay, WithoutInfoLoggingTheAfterShowQueriesAreSkipped) {
    framework::log::set_max_level(framework::log::Level::Warn);
    ASSERT_TRUE(set_recording_overlay_visible(app(), true, std::nullopt).ok());
    // The one read left is the one made before the show. The second read of the visibility and
    // those of the position and size serve only the message after the show, so they are skipped
    // when it would not be logged.
    EXPECT_EQ(ops_named(kOverlay, "is_visible").size(), 1u);
    EXPECT_TRUE(ops_named(kOverlay, "outer_position").empty());
}

TEST_F(RecordingOverlay, ModeCommandPushesWithoutTouchingTheWindow) {
    ASSERT_TRUE(set_recording_overlay_mode(app(), "").ok());
    EXPECT_TRUE(mode_pushed(""));
    // No filter is given here, so even a read of the window's state would show up. The command
    // does not go through the creator either, or its restyle would be listed.
    EXPECT_EQ(ops(kOverlay), std::vector<std::string>{"eval"});
    EXPECT_EQ(sink->messages(), std::vector<std::string>{"Recording overlay mode update: "});
}

TEST_F(OverlayNotCreated, ModeCommandNeedsAnExistingWindowAndCreatesNone) {
    start();
    auto answer = set_recording_overlay_mode(app(), "processing");
    ASSERT_FALSE(answer.ok());
    // With no window there is no page to receive the mode, so the command fails before it emits
    // the event, whereas a show would create the window.
    EXPECT_EQ(answer.error_text(), "Recording overlay window is unavailable");
    EXPECT_FALSE(backend->window(kOverlay));
    EXPECT_TRUE(backend->emitted().empty());
}

}  // namespace
