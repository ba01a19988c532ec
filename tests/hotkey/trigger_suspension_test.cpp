// Recording a new hotkey suspends the triggers: the grabs go, no trigger fires, and resuming
// takes back what the bindings hold by then.
#include <gtest/gtest.h>

#include "hotkey/binding_commands.hpp"
#include "hotkey/trigger_suspension.hpp"
#include "hotkey_test_app.hpp"
#include "support/log_capture.hpp"

using namespace hotkey_test;
using namespace app_lib::hotkey;

namespace {

constexpr uint32_t kLeftWin = 91, kRightWin = 92, kLeftCtrl = 162, kLeftShift = 160, kF = 'F';

// Each test starts with two triggers of different kinds, the left Windows key swallowed by the
// hook and a key combination held as a grab, so suspending and resuming has to deal with both
// routes.
struct Suspension : ::testing::Test {
    HotkeyTestApp t;
    void SetUp() override {
        t.start();
        ASSERT_TRUE(set_recording_trigger(t.app(), *t.state, "left_command", "").ok());
        ASSERT_TRUE(set_action_trigger(t.app(), *t.state, "recording_formatted", "shortcut", "CommandOrControl+Shift+F").ok());
        // Marked last, so that nothing emitted while the triggers are set up counts in a test.
        mark();
    }
    // ASSERT_TRUE returns from this helper alone: after a failure the test is marked as failed but
    // its body runs on.
    void suspend(bool suspended) { ASSERT_TRUE(set_triggers_suspended(t.app(), *t.state, suspended).ok()); }
    // An index into the emitted events: events() answers those from here to the end.
    std::size_t seen = 0;
    void mark() { seen = t.backend->emitted().size(); }
    // The events emitted since the last mark.
    std::vector<std::string> events() const {
        // Kept in a local list, so that both iterators below belong to the same vector.
        auto names = t.event_names();
        return {names.begin() + static_cast<std::ptrdiff_t>(seen), names.end()};
    }
    // What the hook answers for a key, as the system would deliver it.
    bool key(uint32_t vk, bool down) { return t.hook->dispatch({vk, 0, down, false}); }
};

}  // namespace

TEST_F(Suspension, ReleasesEveryGrabAndFiresNothingWhileModifiersAreStillReported) {
    ASSERT_EQ(t.grabber->grabbed(), std::set<Shortcut>{shortcut("Ctrl+Shift+F")});
    ASSERT_EQ(t.hook_backend->swallowed_keys(), std::set<uint32_t>{kLeftWin});
    suspend(true);
    EXPECT_TRUE(t.grabber->grabbed().empty());
    EXPECT_TRUE(t.hook_backend->swallowed_keys().empty());
    // The registration outlives the grab: the service still knows the shortcut while the grabber
    // holds nothing.
    EXPECT_TRUE(t.service().is_registered("CmdOrCtrl+Shift+F"));

    // False lets the key through to other programs; the same press answers true once the triggers
    // are back.
    EXPECT_FALSE(key(kLeftWin, true));
    EXPECT_FALSE(key(kLeftWin, false));
    // One capture for the press and one for the release, with no toggle between them.
    EXPECT_EQ(events(), std::vector<std::string>(2, "recording-modifier-capture"));

    suspend(false);
    EXPECT_EQ(t.grabber->grabbed(), std::set<Shortcut>{shortcut("Ctrl+Shift+F")});
    EXPECT_EQ(t.hook_backend->swallowed_keys(), std::set<uint32_t>{kLeftWin});
    mark();
    EXPECT_TRUE(key(kLeftWin, true));
    EXPECT_TRUE(key(kLeftWin, false));
    t.grabber->press(shortcut("Ctrl+Shift+F"));
    // The Windows key's toggle comes between its two captures; the grabbed shortcut is pressed on
    // the grabber and not through the hook, so it adds a single event.
    EXPECT_EQ(events(), (std::vector<std::string>{"recording-modifier-capture", "recording-toggle-requested",
                                                         "recording-modifier-capture",
                                                         "recording-formatted-toggle-requested"}));
}

TEST_F(Suspension, AHookShortcutDoesNotFireWhileSuspendedNorOnTheKeysStillHeldAfterwards) {
    // A shortcut that names the side of its modifiers is matched by the hook from the key events,
    // which is why this test types through key() and not through the grabber.
    ASSERT_TRUE(set_recording_trigger(t.app(), *t.state, "shortcut", "Left Control+Left Shift+K").ok());
    suspend(true);
    mark();
    key(kLeftCtrl, true);
    key(kLeftShift, true);
    key('K', true);
    // All three keys are still down here; resuming must not take them for a fresh press.
    suspend(false);
    key('K', false);
    // Both modifiers have stayed down since before the resume, so K alone completes the shortcut.
    key('K', true);  // pressed again once the triggers are back: that one counts
    std::vector<std::string> toggles;
    for (const auto& name : events()) {
        // Modifiers are reported whether suspended or not, so the captures are filtered out before
        // the toggles are compared.
        if (name != "recording-modifier-capture") toggles.push_back(name);
    }
    EXPECT_EQ(toggles, std::vector<std::string>{"recording-toggle-requested"});
}

TEST_F(Suspension, ResumingTakesBackTheTriggersSavedMeanwhile) {
    suspend(true);
    // Drops the calls that suspending made, so the empty list below shows that saving a trigger
    // does not touch the grabber.
    t.grabber->clear_calls();
    ASSERT_TRUE(set_recording_trigger(t.app(), *t.state, "right_command", "").ok());
    ASSERT_TRUE(set_action_trigger(t.app(), *t.state, "recording_formatted", "shortcut", "Alt+Shift+R").ok());
    EXPECT_TRUE(t.grabber->calls().empty());
    EXPECT_TRUE(t.hook_backend->swallowed_keys().empty());

    suspend(false);
    // Neither Ctrl+Shift+F nor the left Windows key returns: resuming goes by the current
    // bindings, not by what was held when the suspension began.
    EXPECT_EQ(t.grabber->grabbed(), std::set<Shortcut>{shortcut("Alt+Shift+R")});
    EXPECT_EQ(t.hook_backend->swallowed_keys(), std::set<uint32_t>{kRightWin});
    // Resuming twice changes nothing.
    t.grabber->clear_calls();
    suspend(false);
    EXPECT_TRUE(t.grabber->calls().empty());
}

TEST_F(Suspension, AGrabAnotherProgramTookMeanwhileIsLeftOutAndLogged) {
    // Set up before the resume, which is where the warning is logged.
    test_support::LogCapture log;
    suspend(true);
    // Only possible after suspending, as until then the application holds this grab itself.
    t.grabber->hold_elsewhere(shortcut("Ctrl+Shift+F"));
    // suspend() asserts success, so a grab that cannot be taken back must not make the resume
    // fail.
    suspend(false);
    // Unlike during the suspension, the registration itself is gone now.
    EXPECT_FALSE(t.service().is_registered("CmdOrCtrl+Shift+F"));
    EXPECT_EQ(log.count(framework::log::Level::Warn, "app_lib::hotkey"), 1);
    // The trigger can be set again once the other program lets go.
    EXPECT_TRUE(set_action_trigger(t.app(), *t.state, "recording_formatted", "shortcut", "Alt+Shift+R").ok());
}
