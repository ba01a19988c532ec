// The window and tray commands through the dispatcher, as the pages call them: the arguments
// reach the bodies in the right places and the answers are what the pages expect.
#include "commands.hpp"
#include "small_windows.hpp"
#include "tray.hpp"
#include "windows_fixture.hpp"

using framework::Json;

namespace {

// Runs the window and tray commands against a headless application, then checks the answers and
// what the backend recorded. SetUp registers the dispatcher, makes the overlay and notification
// windows and the tray, and ends by clearing the records. The tests invoke commands through call()
// as the "main" page, and drain the runner before they read the backend. The cases of the table
// test share one application, so their order matters.
class WindowCommands : public windows_test::WindowsFixture {
protected:
    void SetUp() override {
        WindowsFixture::SetUp();
        start([](framework::Builder& builder) {
            builder.invoke_handler(app_lib::commands::dispatch_command);
            // The first window that cannot be made ends this step with its error, and the tray is
            // then not set up.
            builder.setup([](const framework::ApplicationHandle& app) -> framework::Result<void> {
                for (auto ensure : {app_lib::small_windows::ensure_recording_overlay_window,
                                    app_lib::small_windows::ensure_escape_cancel_notification_window,
                                    app_lib::small_windows::ensure_permission_restart_notification_window,
                                    app_lib::small_windows::ensure_transcription_notification_window}) {
                    if (auto made = ensure(app); !made) return made;
                }
                return app_lib::tray::setup_tray(app);
            });
        });
        // Showing the recording overlay needs a monitor; without one the command answers an error.
        backend->set_monitors({framework::Monitor{"primary", {0, 0}, {1920, 1080}, 1.0}}, 0);
        // Drops what start-up recorded. BadArgumentsLeaveTheWindowsAlone expects empty lists and
        // would fail on leftovers.
        forget();
    }

    framework::Answer call(const std::string& command, Json arguments = Json::object()) {
        return runner->invoke_and_wait("main", command, std::move(arguments));
    }
};

// The hide cases prove something only because an earlier case showed the window. That is why the
// transcription notification is shown again between hide and dismiss.
TEST_F(WindowCommands, EachCommandReachesItsBodyAndAnswersNull) {
    struct Case {
        const char* command;
        Json arguments;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"set_recording_overlay_visible", {{"visible", true}, {"mode", "recording"}},
         [&] {
             EXPECT_TRUE(backend->window("recording-overlay")->visible);
             // The payload carries the mode alone; visible does not travel to the page.
             EXPECT_EQ(backend->emitted().back().payload, (Json{{"mode", "recording"}}));
         }},
        {"set_recording_overlay_mode", {{"mode", "processing"}},
         [&] { EXPECT_EQ(backend->emitted().back().payload, (Json{{"mode", "processing"}})); }},
        {"set_recording_overlay_visible", {{"visible", false}, {"mode", nullptr}},
         [&] { EXPECT_FALSE(backend->window("recording-overlay")->visible); }},
        {"show_transcription_notification", {{"text", "t"}, {"title", "T"}, {"copyable", false}, {"autoHideMs", 5000}},
         [&] {
             EXPECT_EQ(backend->emitted().back().payload,
                       (Json{{"text", "t"}, {"title", "T"}, {"copyable", false}, {"autoHideMs", 5000}}));
             EXPECT_TRUE(backend->window("transcription-notification")->ignore_cursor_events);
         }},
        {"hide_transcription_notification", Json::object(),
         [&] { EXPECT_FALSE(backend->window("transcription-notification")->visible); }},
        {"show_transcription_notification", {{"text", "again"}},
         [&] { EXPECT_TRUE(backend->window("transcription-notification")->visible); }},
        {"dismiss_transcription_notification", Json::object(),
         [&] { EXPECT_FALSE(backend->window("transcription-notification")->visible); }},
        {"show_permission_restart_notification", {{"permission", "accessibility"}},
         [&] {
             EXPECT_EQ(backend->emitted().back().payload, (Json{{"permission", "accessibility"}}));
             EXPECT_TRUE(backend->window("permission-restart-notification")->visible);
         }},
        {"hide_permission_restart_notification", Json::object(),
         [&] { EXPECT_FALSE(backend->window("permission-restart-notification")->visible); }},
        {"hide_escape_cancel_notification", Json::object(),
         [&] { EXPECT_EQ(backend->emitted().back().event, "escape-cancel-notification-hide"); }},
        {"set_tray_status", {{"status", "transcribing"}},
         [&] { EXPECT_EQ(backend->tray_tooltip("main"), "ZARN Voice is transcribing"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        auto answer = call(c.command, c.arguments);
        EXPECT_TRUE(answer.ok) << answer.value.dump();
        EXPECT_TRUE(answer.value.is_null());
        // Work the command queued must run first, because the checks read the newest event and the
        // current window state.
        runner->drain();
        c.check();
    }
}

// With no monitors the body fails, and its text must arrive as the whole answer value, with no
// prefix or wrapping.
TEST_F(WindowCommands, BodyErrorsReachThePageUnchanged) {
    backend->set_monitors({}, std::nullopt);
    auto answer = call("set_recording_overlay_visible", {{"visible", true}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "No monitor available for the recording overlay");
}

// Each case breaks one argument: a status in capitals, an unknown permission, a fractional
// autoHideMs and a string for a boolean.
TEST_F(WindowCommands, BadArgumentsLeaveTheWindowsAlone) {
    for (const auto& [command, arguments] :
         std::vector<std::pair<std::string, Json>>{{"set_tray_status", {{"status", "RECORDING"}}},
                                                   {"show_permission_restart_notification", {{"permission", "camera"}}},
                                                   {"show_transcription_notification", {{"text", "t"}, {"autoHideMs", 1.5}}},
                                                   {"set_recording_overlay_visible", {{"visible", "yes"}}}}) {
        SCOPED_TRACE(command);
        EXPECT_FALSE(call(command, arguments).ok);
    }
    // Draining first makes any queued side effect show up in the two lists, so empty means nothing
    // happened.
    runner->drain();
    EXPECT_TRUE(backend->operations().empty());
    EXPECT_TRUE(backend->emitted().empty());
}

}  // namespace
