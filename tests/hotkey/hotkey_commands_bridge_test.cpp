// The hotkey commands as a page calls them: through the dispatcher, with JSON arguments.
#include <gtest/gtest.h>

#include "commands.hpp"
#include "hotkey_test_app.hpp"

using namespace hotkey_test;
using framework::Json;

namespace {

// Builds its own runner in place of start(), adding the command dispatcher and a window labelled
// main to the state and the plugin. Calling start() on it afterwards would replace that runner
// with one that has no dispatcher.
struct BridgeApp : HotkeyTestApp {
    BridgeApp() {
        framework::Builder builder(backend);
        builder.manage(state);
        builder.plugin(app_lib::hotkey::build_global_shortcut_plugin(grabber, debounce));
        builder.invoke_handler(app_lib::commands::dispatch_command);
        framework::AppConfig config;
        config.identifier = "com.example.hotkey";
        config.windows.push_back(framework::WindowConfig{.label = "main"});
        auto built = builder.build(std::move(config));
        runner = std::make_unique<framework::headless::HeadlessRunner>(backend, std::move(**built));
    }
    // Sends the command as if the page in the given window had called it and waits for the answer.
    // On a refusal, value holds the error text. The default is an empty object, so a command that
    // needs arguments then reports a missing key.
    framework::Answer call(const std::string& command, Json arguments = Json::object(),
                           const std::string& window = "main") {
        return runner->invoke_and_wait(window, command, std::move(arguments));
    }
};

}  // namespace

TEST(HotkeyCommandsOnTheBridge, TriggerCommandsAnswerNullOrTheBodysText) {
    BridgeApp app;
    auto moved = app.call("set_recording_trigger", {{"recordingTrigger", "right_control"}, {"shortcut", ""}});
    EXPECT_TRUE(moved.ok);
    EXPECT_TRUE(moved.value.is_null());
    // Reads the state itself, since a null answer alone would not show that the trigger was
    // changed.
    EXPECT_EQ(app.bindings().front().trigger.kind, app_lib::hotkey::TriggerKind::RightControl);

    // Depends on the call above: the recording action now holds right_control, so the formatted
    // action cannot take it.
    auto conflict = app.call("set_action_trigger",
                             {{"actionId", "recording_formatted"}, {"recordingTrigger", "right_control"}, {"shortcut", ""}});
    EXPECT_FALSE(conflict.ok);
    EXPECT_EQ(conflict.value, "That shortcut is already used by the recording hotkey.");

    // The shortcut key is required even for a kind that makes no use of its text, which is why the
    // calls above pass an empty one.
    auto missing = app.call("set_action_trigger", {{"actionId", "recording"}, {"recordingTrigger", "none"}});
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.value, "invalid args `shortcut` for command `set_action_trigger`: missing required key shortcut");

    EXPECT_TRUE(app.call("ensure_hotkey_modifier_listener").value.is_null());
}

TEST(HotkeyCommandsOnTheBridge, AFailedHookIsTheListenersAnswer) {
    BridgeApp app;
    // Has to be scripted before the first call, because the outcome of the first installation is
    // kept.
    app.hook_backend->script_install(platform::sim::SimKeyboardHook::Install::Fail, "cannot open the X display");
    // The second attempt must give the same error, not a success left over from having tried
    // already.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto answer = app.call("ensure_hotkey_modifier_listener");
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, "Failed to install keyboard hook: cannot open the X display");
    }
}

TEST(HotkeyCommandsOnTheBridge, EscapeCommandsAlwaysAnswerNull) {
    BridgeApp app;
    // The process's own hook has no system backend in a unit test: enabling only logs that.
    for (const char* command : {"enable_escape_cancel", "disable_escape_cancel"}) {
        // The argument is one the commands do not know; it is ignored, not refused.
        auto answer = app.call(command, Json{{"unknown", 1}});
        EXPECT_TRUE(answer.ok) << command;
        EXPECT_TRUE(answer.value.is_null()) << command;
    }
}

TEST(HotkeyCommandsOnTheBridge, SuspendingTheTriggersAnswersNullAndReleasesTheGrabs) {
    BridgeApp app;
    auto suspended = app.call("set_hotkey_triggers_suspended", {{"suspended", true}});
    EXPECT_TRUE(suspended.ok);
    EXPECT_TRUE(suspended.value.is_null());
    EXPECT_TRUE(app.grabber->grabbed().empty());
    EXPECT_TRUE(app.call("set_hotkey_triggers_suspended", {{"suspended", false}}).ok);
    // No trigger was set in this test, so the grab that returns is the one from the default state.
    EXPECT_EQ(app.grabber->grabbed(), std::set<Shortcut>{shortcut("Ctrl+Shift+Space")});
    // A missing flag is an error; it is not read as false, which would resume the triggers.
    auto missing = app.call("set_hotkey_triggers_suspended");
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.value,
              "invalid args `suspended` for command `set_hotkey_triggers_suspended`: missing required key suspended");
}

// Holding the triggers off is the main page's alone: a small window's page is refused, as a
// service command it is not granted would be, and the triggers stay as they were.
TEST(HotkeyCommandsOnTheBridge, OnlyTheMainWindowMayHoldTheTriggersOff) {
    BridgeApp app;
    for (const char* window : {"recording-overlay", "escape-cancel-notification", "transcription-notification",
                               "permission-restart-notification"}) {
        // Both values are tried because the refusal must depend on the calling window alone: false
        // is refused too, although it would change nothing here.
        for (bool suspended : {true, false}) {
            auto refused = app.call("set_hotkey_triggers_suspended", {{"suspended", suspended}}, window);
            EXPECT_FALSE(refused.ok) << window;
            EXPECT_EQ(refused.value, "Command set_hotkey_triggers_suspended not allowed by ACL") << window;
        }
        // The flag and the grabs are checked after the refusals, since an error answer would not
        // by itself prove that the command had no effect.
        EXPECT_FALSE(app.state->triggers_suspended->load()) << window;
        EXPECT_EQ(app.grabber->grabbed(), std::set<Shortcut>{shortcut("Ctrl+Shift+Space")}) << window;
    }
}
