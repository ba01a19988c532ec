/*
 * Exercises showing, hiding, dismissing and copying for the transcription notification window on a
 * fake backend. The fixture creates the window once per test and clears the record, so each test
 * sees just the effects of its own calls. Showing positions the window, hands the payload to the
 * page both as a script and as an event, styles and shows it, then sets whether it takes clicks.
 * Hiding depends on the visibility the backend reports, and copying hides the window once the
 * supplied clipboard function has succeeded.
 */
#include "small_windows.hpp"
#include "transcription_notification.hpp"
#include "windows_fixture.hpp"

using namespace app_lib::transcription_notification;
using framework::Json;

namespace {

const char* kLabel = "transcription-notification";
// Read-only queries, filtered out so that the expected lists hold nothing but operations that
// change the window.
const std::vector<std::string> kQueries = {"native_handle", "is_visible"};

// Sets one 2560x1440 monitor with scale 2, which is 1280x720 in logical units, and puts the cursor
// on it. The window must exist before each test, because creating it is not what these tests
// observe.
class TranscriptionNotification : public windows_test::WindowsFixture {
protected:
    void SetUp() override {
        WindowsFixture::SetUp();
        start();
        backend->set_monitors({framework::Monitor{"primary", {0, 0}, {2560, 1440}, 2.0}}, 0);
        backend->set_cursor({10, 10});
        ASSERT_TRUE(app_lib::small_windows::ensure_transcription_notification_window(app()).ok());
        forget();
    }
};

TEST_F(TranscriptionNotification, ShowWithOnlyTextTakesClicksAfterItIsShown) {
    ASSERT_TRUE(show_transcription_notification(app(), "hello", std::nullopt, std::nullopt, std::nullopt).ok());
    // The order matters: position, page state and style are settled while the window is still
    // hidden, and the click setting comes last, after show.
    EXPECT_EQ(ops(kLabel, kQueries),
              (std::vector<std::string>{"set_position", "eval", "native_set_topmost", "native_set_tool_window_style",
                                        "native_set_topmost", "show", "set_ignore_cursor_events"}));
    // The position is logical. Horizontally the 450 wide window is centred: (1280 - 450) / 2 =
    // 415. Vertically, 720 - 120 - 28 = 572, which leaves 28 units below it.
    EXPECT_EQ(ops_named(kLabel, "set_position")[0].detail, (Json{{"logical", {415.0, 572.0}}}));
    EXPECT_EQ(ops_named(kLabel, "set_ignore_cursor_events")[0].detail, false);

    auto events = backend->emitted();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "transcription-notification-show");
    // A missing copyable becomes true, while a missing title or hide time is sent as null instead
    // of being left out, so the page receives all four keys.
    EXPECT_EQ(events[0].payload, (Json{{"text", "hello"}, {"title", nullptr}, {"copyable", true}, {"autoHideMs", nullptr}}));
    EXPECT_EQ(ops_named(kLabel, "eval")[0].detail,
              "window.__ZARN_TRANSCRIPTION_NOTIFICATION = "
              R"({"text":"hello","title":null,"copyable":true,"autoHideMs":null})"
              ";window.__ZARN_TRANSCRIPTION_TEXT = \"hello\";window.dispatchEvent(new CustomEvent("
              "'zarn-transcription-notification-show', { detail: "
              R"({"text":"hello","title":null,"copyable":true,"autoHideMs":null})"
              " }));");
    auto window = backend->window(kLabel);
    EXPECT_TRUE(window->visible);
    EXPECT_FALSE(window->focused);
    EXPECT_FALSE(window->ignore_cursor_events);
}

// The click setting is the opposite of copyable: a notice that can't be copied lets clicks pass to
// what lies beneath it.
TEST_F(TranscriptionNotification, NotCopyableLetsClicksThroughAndOptionalsReachThePage) {
    ASSERT_TRUE(show_transcription_notification(app(), "x", "Done", false, 5000).ok());
    EXPECT_EQ(backend->emitted()[0].payload,
              (Json{{"text", "x"}, {"title", "Done"}, {"copyable", false}, {"autoHideMs", 5000}}));
    EXPECT_TRUE(backend->window(kLabel)->ignore_cursor_events);
    // The page runs the auto-hide timer; the native side hides nothing by itself.
    EXPECT_TRUE(backend->window(kLabel)->visible);
}

TEST_F(TranscriptionNotification, ShowFailures) {
    for (const char* operation : {"primary_monitor", "set_position", "show", "set_ignore_cursor_events"}) {
        SCOPED_TRACE(operation);
        forget();
        // The primary monitor is asked for when no monitor holds the cursor. For that case the
        // cursor is moved to 9999, outside the only monitor; the other cases keep it at 10 so that
        // the later steps are reached.
        backend->set_cursor({operation == std::string("primary_monitor") ? 9999.0 : 10.0, 10});
        backend->fail(operation, std::string(operation) + " failed");
        auto answer = show_transcription_notification(app(), "t", std::nullopt, std::nullopt, std::nullopt);
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error_text(), std::string(operation) + " failed");
    }
    // An empty monitor list is not a failed query, so the caller gets a text of its own here and
    // not one from the backend.
    backend->set_monitors({}, std::nullopt);
    auto answer = show_transcription_notification(app(), "t", std::nullopt, std::nullopt, std::nullopt);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error_text(), "No monitor available for transcription notification");
}

TEST_F(TranscriptionNotification, HideAndDismissHideOnlyAVisibleWindowAndSendNothing) {
    // Both functions must behave alike. Each pass starts with a hidden window, where no hide may
    // be recorded, and ends by hiding it again, which gives the next pass the same start.
    for (auto hide : {hide_transcription_notification, dismiss_transcription_notification}) {
        forget();
        ASSERT_TRUE(hide(app()).ok());
        EXPECT_TRUE(ops_named(kLabel, "hide").empty());

        ASSERT_TRUE(show_transcription_notification(app(), "t", std::nullopt, std::nullopt, std::nullopt).ok());
        forget();
        ASSERT_TRUE(hide(app()).ok());
        EXPECT_EQ(ops(kLabel, kQueries), std::vector<std::string>{"hide"});
        EXPECT_TRUE(backend->emitted().empty());
    }
}

// A visibility query that fails counts as visible. Hiding once too often is harmless, whereas
// skipping it would leave the notice on screen.
TEST_F(TranscriptionNotification, HideWithUnreadableVisibilityStillHides) {
    ASSERT_TRUE(show_transcription_notification(app(), "t", std::nullopt, std::nullopt, std::nullopt).ok());
    backend->fail("is_visible", "query failed");
    ASSERT_TRUE(hide_transcription_notification(app()).ok());
    EXPECT_FALSE(backend->window(kLabel)->visible);
}

TEST_F(TranscriptionNotification, CopyHidesOnlyAfterTheClipboardTookTheText) {
    ASSERT_TRUE(show_transcription_notification(app(), "t", std::nullopt, std::nullopt, std::nullopt).ok());
    std::vector<std::string> copied;
    // The clipboard is passed in as a function, so the test can refuse the first attempt and
    // accept the second. Both lambdas append to the same list, which shows that the text was
    // offered unchanged each time.
    auto refusing = [&](const std::string& text) -> framework::Result<void> {
        copied.push_back(text);
        return framework::make_error("Failed to open clipboard");
    };
    auto failed = copy_transcription_notification_text(app(), "copy me", refusing);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error_text(), "Failed to open clipboard");
    EXPECT_TRUE(backend->window(kLabel)->visible);

    auto accepting = [&](const std::string& text) -> framework::Result<void> {
        copied.push_back(text);
        return {};
    };
    ASSERT_TRUE(copy_transcription_notification_text(app(), "copy me", accepting).ok());
    EXPECT_FALSE(backend->window(kLabel)->visible);
    EXPECT_EQ(copied, (std::vector<std::string>{"copy me", "copy me"}));
}

}  // namespace
