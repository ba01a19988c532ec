/*
 * Runs the two commands that change hotkey triggers against a started application with a simulated
 * shortcut grabber and keyboard hook. A call is judged by its answer and by what it leaves behind:
 * the binding list, the ordered grab and ungrab calls, and the keys the hook holds back. The
 * starting point is the default recording binding, CmdOrCtrl+Shift+Space, already grabbed at
 * start. A successful change releases old shortcuts before it grabs a new one, and a change that
 * fails part way grabs again what it had released, so the order of the calls matters as much as
 * their content.
 */
#include <gtest/gtest.h>

#include "hotkey/binding_commands.hpp"
#include "hotkey_test_app.hpp"

using namespace hotkey_test;
using namespace app_lib::hotkey;

namespace {

using Calls = std::vector<std::string>;

HotkeyBinding bind(RecordingTrigger trigger, HotkeyAction action) { return {std::move(trigger), action}; }
RecordingTrigger text(const char* t) { return RecordingTrigger::shortcut_text(t); }
RecordingTrigger kind(TriggerKind k) { return RecordingTrigger::of(k); }

struct Commands : ::testing::Test {
    HotkeyTestApp t;
    // Starting the application grabs the default shortcut. Clearing the record afterwards lets
    // expected call lists begin with the command under test; the grab itself stays in force, which
    // is why the first change shows an ungrab.
    void SetUp() override {
        t.start();
        t.grabber->clear_calls();
    }
    // Kind and shortcut are passed on as raw text, so trimming, spelling and refusals are the
    // command's own work.
    framework::Result<void> set_recording(const std::string& kind_name, const std::string& shortcut) {
        return set_recording_trigger(t.app(), *t.state, kind_name, shortcut);
    }
    framework::Result<void> set_action(const std::string& action, const std::string& kind_name,
                                       const std::string& shortcut) {
        return set_action_trigger(t.app(), *t.state, action, kind_name, shortcut);
    }
};

}  // namespace

TEST_F(Commands, FirstStartMovesRecordingToRightControlAndAddsTheFormattedShortcut) {
    ASSERT_TRUE(set_recording("right_control", "CommandOrControl+Shift+Space").ok());
    // The shortcut text sent along with right_control leaves no trace: the binding equals one
    // built from the kind alone.
    EXPECT_EQ(t.bindings(), std::vector<HotkeyBinding>{bind(kind(TriggerKind::RightControl), HotkeyAction::Recording)});
    EXPECT_TRUE(t.state->modifier_listener_installed.load());
    // The hook is started on demand. Its run count is still 0 while only grabbed shortcuts are
    // bound.
    EXPECT_EQ(t.hook_backend->runs(), 1);
    EXPECT_EQ(t.grabber->calls(), Calls{"ungrab Ctrl+Shift+Space"});

    t.grabber->clear_calls();
    ASSERT_TRUE(set_action("recording_formatted", "shortcut", "CommandOrControl+Shift+F").ok());
    // Two spellings are in play: the binding keeps CmdOrCtrl, normalized from CommandOrControl,
    // while the grabber is asked for plain Ctrl.
    EXPECT_EQ(t.bindings(), (std::vector<HotkeyBinding>{bind(kind(TriggerKind::RightControl), HotkeyAction::Recording),
                                                         bind(text("CmdOrCtrl+Shift+F"), HotkeyAction::RecordingFormatted)}));
    EXPECT_EQ(t.grabber->calls(), Calls{"grab Ctrl+Shift+F"});
}

TEST_F(Commands, AnUnchangedTriggerTouchesNothing) {
    // The text is normalized before it is compared with the stored one, so the outer spaces and
    // the long modifier name still count as unchanged. Without that the shortcut would be released
    // and grabbed again for nothing.
    ASSERT_TRUE(set_recording("shortcut", "  CommandOrControl+Shift+Space ").ok());
    EXPECT_TRUE(t.grabber->calls().empty());
    EXPECT_EQ(t.hook_backend->runs(), 0);
    EXPECT_EQ(t.bindings(), std::vector<HotkeyBinding>{bind(text("CmdOrCtrl+Shift+Space"), HotkeyAction::Recording)});
}

TEST_F(Commands, RecordingTakesOverAConflictingFormattedShortcut) {
    ASSERT_TRUE(set_action("recording_formatted", "shortcut", "CommandOrControl+Shift+F").ok());
    t.grabber->clear_calls();
    ASSERT_TRUE(set_recording("shortcut", "CmdOrCtrl+Shift+F").ok());
    EXPECT_EQ(t.bindings(), std::vector<HotkeyBinding>{bind(text("CmdOrCtrl+Shift+F"), HotkeyAction::Recording)});
    // Ctrl+Shift+F is released for the formatted action and grabbed anew for recording. It can't
    // simply be kept by registering it again, because the service refuses a shortcut that is
    // already registered.
    EXPECT_EQ(t.grabber->calls(), (Calls{"ungrab Ctrl+Shift+Space", "ungrab Ctrl+Shift+F", "grab Ctrl+Shift+F"}));

    // The takeover works in one direction only: recording displaces the formatted action, but the
    // formatted action is refused a shortcut that recording owns.
    auto refused = set_action("recording_formatted", "shortcut", "CommandOrControl+Shift+F");
    EXPECT_EQ(refused.error_text(), "That shortcut is already used by the recording hotkey.");
}

TEST_F(Commands, ARecordingHookShortcutOnTheControlKeyTakesOverTheFormattedShortcutItWouldFireWith) {
    ASSERT_TRUE(set_action("recording_formatted", "shortcut", "CommandOrControl+Shift+F").ok());
    t.grabber->clear_calls();
    // Pressing the left Control and left Shift keys with F would also satisfy the grabbed
    // Ctrl+Shift+F, so both actions would fire at once. The formatted binding is therefore dropped
    // although the two texts differ. Nothing is grabbed in its place, since the new shortcut names
    // sides and belongs to the hook.
    ASSERT_TRUE(set_recording("shortcut", "Left Control+Left Shift+F").ok());
    EXPECT_EQ(t.bindings(), std::vector<HotkeyBinding>{bind(text("Left Ctrl+Left Shift+F"), HotkeyAction::Recording)});
    EXPECT_EQ(t.grabber->calls(), (Calls{"ungrab Ctrl+Shift+Space", "ungrab Ctrl+Shift+F"}));
}

TEST_F(Commands, RefusalsChangeNothing) {
    // Recording sits on the right Control key so that the first two cases conflict with it: one
    // asks for the same key, the other for a combination that contains it.
    ASSERT_TRUE(set_recording("right_control", "").ok());
    auto before = t.bindings();
    t.grabber->clear_calls();
    struct Case {
        const char* action;  // nullptr: set_recording_trigger
        const char* kind_name;
        const char* shortcut;
        const char* error;
    };
    // Kind names are matched with regard to case, so "Shortcut" is refused. Blank text counts as
    // empty after trimming. The last case has both a bad action and a bad kind, and its answer
    // shows that the action is checked first.
    const Case cases[] = {
        {"recording_formatted", "right_control", "", "That shortcut is already used by the recording hotkey."},
        {"recording_formatted", "shortcut", "Right Ctrl+K", "That shortcut is already used by the recording hotkey."},
        {nullptr, "fn", "", "The Fn key is not available as a recording trigger on Windows."},
        {"recording", "fn", "", "The Fn key is not available as a recording trigger on Windows."},
        {nullptr, "Shortcut", "Ctrl+K", "Unsupported recording trigger: Shortcut"},
        {nullptr, "shortcut", " \t ", "Shortcut cannot be empty"},
        {"Recording", "bogus", "", "Unsupported hotkey action: Recording"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        auto answer = c.action ? set_action(c.action, c.kind_name, c.shortcut) : set_recording(c.kind_name, c.shortcut);
        ASSERT_FALSE(answer.ok());
        EXPECT_EQ(answer.error_text(), c.error);
    }
    // Compared after the whole table has run, so a change left behind by one of the refusals shows
    // up here.
    EXPECT_EQ(t.bindings(), before);
    EXPECT_TRUE(t.grabber->calls().empty());
}

TEST_F(Commands, NoneKeepsABindingAndUnregistersTheOldText) {
    ASSERT_TRUE(set_recording("none", "").ok());
    // The recording entry stays in the list with the kind None instead of being removed.
    EXPECT_EQ(t.bindings(), std::vector<HotkeyBinding>{bind(kind(TriggerKind::None), HotkeyAction::Recording)});
    EXPECT_EQ(t.grabber->calls(), Calls{"ungrab Ctrl+Shift+Space"});
    // None has nothing to listen for, so the hook is not started for it.
    EXPECT_EQ(t.hook_backend->runs(), 0);
}

TEST_F(Commands, AnUnreadableShortcutRestoresTheOldRegistration) {
    auto answer = set_recording("shortcut", "Ctrl+Foo");
    EXPECT_EQ(answer.error_text(), "Invalid shortcut \"Ctrl+Foo\": unknown key \"Foo\"");
    // The old shortcut is released before the new text is parsed, which is why even unreadable
    // text costs an ungrab and a grab. No grab of Ctrl+Foo appears because parsing fails before
    // the grabber is asked.
    EXPECT_EQ(t.grabber->calls(), (Calls{"ungrab Ctrl+Shift+Space", "grab Ctrl+Shift+Space"}));
    EXPECT_TRUE(t.service().is_registered("CmdOrCtrl+Shift+Space"));
    EXPECT_EQ(t.bindings(), std::vector<HotkeyBinding>{bind(text("CmdOrCtrl+Shift+Space"), HotkeyAction::Recording)});
}

TEST_F(Commands, AShortcutHeldElsewhereRestoresTheOldRegistration) {
    t.grabber->hold_elsewhere(shortcut("Alt+Shift+R"));
    auto answer = set_recording("shortcut", "Alt+Shift+R");
    EXPECT_EQ(answer.error_text(), "Failed to register shortcut \"Alt+Shift+R\": another program already holds it");
    // This text is readable, so the grabber is asked and refuses. The third call puts the default
    // back.
    EXPECT_EQ(t.grabber->calls(), (Calls{"ungrab Ctrl+Shift+Space", "grab Alt+Shift+R", "grab Ctrl+Shift+Space"}));
    EXPECT_TRUE(t.service().is_registered("CmdOrCtrl+Shift+Space"));
}

TEST_F(Commands, AFailedUnregisterRestoresWhatWasAlreadyUnregistered) {
    ASSERT_TRUE(set_action("recording_formatted", "shortcut", "Ctrl+Shift+K").ok());
    auto before = t.bindings();
    t.grabber->clear_calls();
    // The failure is set on the second of two releases: the default is already gone by then, while
    // Ctrl+Shift+K is still registered.
    t.grabber->fail_next_ungrab(shortcut("Ctrl+Shift+K"), "the X server went away");
    auto answer = set_recording("shortcut", "Ctrl+Shift+K");
    EXPECT_EQ(answer.error_text(), "the X server went away");
    // Only the default is grabbed again. Ctrl+Shift+K never came off, and registering it a second
    // time would be an error.
    EXPECT_EQ(t.grabber->calls(), (Calls{"ungrab Ctrl+Shift+Space", "ungrab Ctrl+Shift+K", "grab Ctrl+Shift+Space"}));
    EXPECT_TRUE(t.service().is_registered("CmdOrCtrl+Shift+Space"));
    EXPECT_TRUE(t.service().is_registered("Ctrl+Shift+K"));
    EXPECT_EQ(t.bindings(), before);
}

TEST_F(Commands, ASideSpecificShortcutGoesToTheHookOnly) {
    ASSERT_TRUE(set_recording("shortcut", "Left Control+Left Shift+K").ok());
    EXPECT_EQ(t.bindings(), std::vector<HotkeyBinding>{bind(text("Left Ctrl+Left Shift+K"), HotkeyAction::Recording)});
    EXPECT_TRUE(t.state->modifier_listener_installed.load());
    // There is no grab because the service's parser takes no sides: it refuses "Left Ctrl" as a
    // modifier.
    EXPECT_EQ(t.grabber->calls(), Calls{"ungrab Ctrl+Shift+Space"});
}

TEST_F(Commands, ABoundWindowsKeyIsHeldBackOnlyWhileBound) {
    ASSERT_TRUE(set_recording("left_command", "").ok());
    EXPECT_EQ(t.hook_backend->swallowed_keys(), std::set<uint32_t>{91});
    ASSERT_TRUE(set_action("recording_formatted", "right_command", "").ok());
    EXPECT_EQ(t.hook_backend->swallowed_keys(), (std::set<uint32_t>{91, 92}));
    ASSERT_TRUE(set_recording("right_control", "").ok());
    // The held keys follow the bindings: moving recording away frees 91, while 92 stays held for
    // the formatted action.
    EXPECT_EQ(t.hook_backend->swallowed_keys(), std::set<uint32_t>{92});
}

TEST_F(Commands, AWindowsKeyAnotherProgramHoldsIsAnErrorAndChangesNothing) {
    t.hook_backend->script_held_elsewhere({91});
    auto before = t.bindings();
    EXPECT_EQ(set_recording("left_command", "").error_text(),
              "Failed to register the trigger: another program already holds the left Windows key");
    EXPECT_EQ(t.bindings(), before);
    // The refusal comes without losing the default registration, so the user keeps a working
    // hotkey.
    EXPECT_TRUE(t.service().is_registered("CmdOrCtrl+Shift+Space"));
    EXPECT_TRUE(t.hook_backend->swallowed_keys().empty());
    // The other Windows key is free.
    EXPECT_TRUE(set_recording("right_command", "").ok());
    EXPECT_EQ(t.hook_backend->swallowed_keys(), std::set<uint32_t>{92});
}

TEST_F(Commands, APoisonedBindingListAnswersTheAccessError) {
    // Both calls below meet the same poisoned list, so their different answers show which check
    // runs first.
    t.poison_bindings();
    EXPECT_EQ(set_recording("right_control", "").error_text(), "Failed to access hotkey state");
    // The Fn refusal comes before the lock.
    EXPECT_EQ(set_recording("fn", "").error_text(), "The Fn key is not available as a recording trigger on Windows.");
}

TEST_F(Commands, AFailedHookInstallIsAnsweredEveryTimeWithOneThreadAndOneHandler) {
    t.hook_backend->script_install(platform::sim::SimKeyboardHook::Install::Fail, "cannot open the X display");
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        auto answer = set_recording("right_control", "");
        EXPECT_EQ(answer.error_text(), "Failed to install keyboard hook: cannot open the X display");
        EXPECT_FALSE(t.state->modifier_listener_installed.load());
        EXPECT_EQ(t.bindings(), std::vector<HotkeyBinding>{bind(text("CmdOrCtrl+Shift+Space"), HotkeyAction::Recording)});
    }
    // The second attempt reports the stored failure without starting another hook run.
    EXPECT_EQ(t.hook_backend->runs(), 1);
    // The hook is installed before registrations are touched, so its failure leaves nothing to
    // restore.
    EXPECT_TRUE(t.grabber->calls().empty());
    // One handler: a modifier key reaches it once.
    t.hook->dispatch({162, 29, true, false});
    // Had both attempts added a handler, this one key would have produced two events.
    EXPECT_EQ(t.event_names(), std::vector<std::string>{"recording-modifier-capture"});
}
