/*
 * Feeds scripted key events into handle_hotkey_key_event and checks two results: whether each key
 * is swallowed, and which events the application emits. A HookHandler starts a headless
 * application, fills the binding list in its hotkey state and builds a context on that same list,
 * so a test can swap bindings between two runs while the record of held keys carries on. Swallow
 * answers are checked step by step, and the emitted log is read afterwards as a whole. The last
 * two tests do without HookHandler: one checks the virtual-key tables, the other sends a key
 * through the simulated hook.
 */
#include <gtest/gtest.h>

#include "hotkey/hook_triggers.hpp"
#include "hotkey_test_app.hpp"

using namespace hotkey_test;
using namespace app_lib::hotkey;

namespace {

// Windows virtual-key codes. Letters use their uppercase ASCII value, hence 'K', and each side of
// a modifier has a code of its own, which the left and right triggers depend on.
constexpr uint32_t kLeftWin = 91, kRightWin = 92, kLeftCtrl = 162, kRightCtrl = 163, kRightAlt = 165,
                   kRightShift = 161, kK = 'K', kF5 = 116;

// One key event with the answer wanted for it. press() and release() build real events; a
// synthetic one is written out in full, as in {kRightCtrl, true, true}.
struct Step {
    uint32_t vk;
    bool down;
    bool injected = false;
    bool swallowed = false;  // the expected answer
};

Step press(uint32_t vk, bool swallowed = false) { return {vk, true, false, swallowed}; }
Step release(uint32_t vk, bool swallowed = false) { return {vk, false, false, swallowed}; }

// The two actions emit different toggle events, so the log shows which binding fired and in what
// order.
HotkeyBinding recording(RecordingTrigger trigger) { return {std::move(trigger), HotkeyAction::Recording}; }
HotkeyBinding formatted(RecordingTrigger trigger) { return {std::move(trigger), HotkeyAction::RecordingFormatted}; }
// Gives no parse result to check, so a text the grammar refuses, such as "Ctrl+Foo", can be bound
// as well.
RecordingTrigger text(const char* t) { return RecordingTrigger::shortcut_text(t); }
RecordingTrigger kind(TriggerKind k) { return RecordingTrigger::of(k); }

struct HookHandler {
    HotkeyTestApp t;
    ModifierHookContext context;

    // start() has to come first: app() goes through the runner that start() creates. The
    // HotkeyHookState is new for each HookHandler, so no held key leaks from one case into the
    // next.
    explicit HookHandler(std::vector<HotkeyBinding> bindings) {
        t.start();
        set_bindings(std::move(bindings));
        context = {t.app().core(), t.state->bindings, std::make_shared<Poisonable<HotkeyHookState>>()};
    }
    // Replaces the list under its lock and tells the handler nothing; the handler has to notice
    // the change by itself when the next key arrives.
    void set_bindings(std::vector<HotkeyBinding> bindings) {
        HotkeyState::Bindings::Guard guard(*t.state->bindings);
        *guard = std::move(bindings);
    }
    // Calls the handler directly on the test's own thread, without a hook in between. A wrong
    // answer does not stop the run, so the later steps still build up the state that the event
    // checks rely on.
    void run(const std::vector<Step>& steps) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const Step& s = steps[i];
            SCOPED_TRACE("step " + std::to_string(i));
            EXPECT_EQ(handle_hotkey_key_event(context, {s.vk, 0, s.down, s.injected}), s.swallowed);
        }
    }
    // What each modifier release told: whether an ordinary key went down during its chord.
    std::vector<bool> releases_with_key() const {
        std::vector<bool> out;
        for (const auto& emitted : t.backend->emitted()) {
            // Downs and toggles are skipped, so the result holds one entry per modifier release,
            // in the order of the releases.
            if (emitted.event == "recording-modifier-capture" && !emitted.payload["active"].get<bool>()) {
                out.push_back(emitted.payload["withKey"].get<bool>());
            }
        }
        return out;
    }
    // "capture ControlRight down", "recording-toggle-requested", ...
    std::vector<std::string> events() const {
        std::vector<std::string> out;
        for (const auto& emitted : t.backend->emitted()) {
            // Capture events are spelled out with key and direction, because their name alone
            // would not tell a press from a release. Other events are kept by name.
            if (emitted.event == "recording-modifier-capture") {
                out.push_back("capture " + emitted.payload["code"].get<std::string>() +
                              (emitted.payload["active"].get<bool>() ? " down" : " up"));
            } else {
                out.push_back(emitted.event);
            }
        }
        return out;
    }
};

const char* kToggle = "recording-toggle-requested";
const char* kFormattedToggle = "recording-formatted-toggle-requested";

}  // namespace

TEST(HookTriggers, KeySequences) {
    struct Case {
        const char* name;
        std::vector<HotkeyBinding> bindings;
        std::vector<Step> steps;
        // The whole log in order, so an extra event fails the case as much as a missing one; an
        // empty list demands silence.
        std::vector<std::string> events;
    };
    // In the first case the second down without a release sends another capture event but no
    // toggle: captures follow each modifier down, toggles need a press edge. In the Right Ctrl+K
    // case the second K fires nothing, because the left Control has joined the right one. In the
    // Cmd case K stays silent under Control and Shift, then fires once Control is up and the right
    // Windows key is down. Ordinary keys such as K send no capture event of their own.
    const std::vector<Case> cases = {
        {"right_control fires once per press; left Control fires nothing",
         {recording(kind(TriggerKind::RightControl))},
         {press(kRightCtrl), press(kRightCtrl), release(kRightCtrl), press(kLeftCtrl), release(kLeftCtrl)},
         {"capture ControlRight down", kToggle, "capture ControlRight down", "capture ControlRight up",
          "capture ControlLeft down", "capture ControlLeft up"}},
        {"two bindings of one modifier fire in list order",
         {formatted(kind(TriggerKind::RightOption)),
          recording(kind(TriggerKind::RightOption))},
         {press(kRightAlt)},
         {"capture AltRight down", kFormattedToggle, kToggle}},
        {"Right Ctrl+K fires only with exactly the right Control held",
         {recording(text("Right Ctrl+K"))},
         {press(kRightCtrl), press(kK), release(kK), press(kLeftCtrl), press(kK), release(kK)},
         {"capture ControlRight down", kToggle, "capture ControlLeft down"}},
        {"Ctrl+Right Alt+K takes either Control key",
         {recording(text("Ctrl+Right Alt+K"))},
         {press(kLeftCtrl), press(kRightAlt), press(kK), release(kK), release(kLeftCtrl), press(kRightCtrl), press(kK)},
         {"capture ControlLeft down", "capture AltRight down", kToggle, "capture ControlLeft up",
          "capture ControlRight down", kToggle}},
        {"a held K fires once until released",
         {recording(text("Right Ctrl+K"))},
         {press(kRightCtrl), press(kK), press(kK), press(kK), release(kK), press(kK)},
         {"capture ControlRight down", kToggle, kToggle}},
        {"Cmd tokens need a Windows key, not Control",
         {recording(text("CmdOrCtrl+Right Shift+K"))},
         {press(kLeftCtrl), press(kRightShift), press(kK), release(kK), release(kLeftCtrl),
          press(kRightWin), press(kK)},
         {"capture ControlLeft down", "capture ShiftRight down", "capture ControlLeft up", "capture MetaRight down",
          kToggle}},
        {"an Fn shortcut never fires here",
         {recording(text("Fn+F5"))},
         {press(kF5)},
         {}},
        {"a shortcut without hook tokens belongs to the service",
         {recording(text("Ctrl+Shift+K")), formatted(text("Ctrl+Foo"))},
         {press(kLeftCtrl), press(160), press(kK)},
         {"capture ControlLeft down", "capture ShiftLeft down"}},
        {"injected keys change nothing: the next real down is a press edge",
         {recording(kind(TriggerKind::RightControl))},
         {{kRightCtrl, true, true}, {kRightCtrl, false, true}, {kRightCtrl, true, true}, press(kRightCtrl)},
         {"capture ControlRight down", kToggle}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HookHandler h(c.bindings);
        h.run(c.steps);
        EXPECT_EQ(h.events(), c.events);
    }
}

TEST(HookTriggers, AReleaseTellsWhetherAKeyWentDownWhileModifiersWereHeld) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // One entry per modifier release, not per step: Ctrl+Shift+K has six steps but two
        // entries.
        std::vector<bool> with_key;
    };
    const Step injected_k{kK, true, true, false};
    // The mark belongs to the chord, not to a single modifier: after K both the Shift and the
    // Control release say true. In the third case K was down before Control, so the first release
    // says false; the second chord has a K press and says true; the third says false, although K
    // was still down when the second chord ended.
    const std::vector<Case> cases = {
        {"a modifier alone", {press(kLeftCtrl), release(kLeftCtrl)}, {false}},
        {"Ctrl+Shift+K, released key first",
         {press(kLeftCtrl), press(kRightShift), press(kK), release(kK), release(kRightShift), release(kLeftCtrl)},
         {true, true}},
        {"a key pressed before the modifiers is not theirs; the next chord starts afresh",
         {press(kK), press(kLeftCtrl), release(kK), release(kLeftCtrl), press(kLeftCtrl), press(kK), release(kLeftCtrl),
          release(kK), press(kLeftCtrl), release(kLeftCtrl)},
         {false, true, false}},
        {"a synthetic key is no one's", {press(kLeftCtrl), injected_k, release(kLeftCtrl)}, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases press left Control and right Shift while right Control is bound, so no trigger
        // fires and the mark is seen to work without one.
        HookHandler h({recording(kind(TriggerKind::RightControl))});
        h.run(c.steps);
        EXPECT_EQ(h.releases_with_key(), c.with_key);
    }
}

TEST(HookTriggers, AChangedBindingListResetsTheHeldKeys) {
    HookHandler h({recording(kind(TriggerKind::RightControl))});
    h.run({press(kRightCtrl)});
    // The trigger already held is still in the new list. Without a reset the next down would be a
    // mere repeat, giving a capture event but no second toggle, as in the first key sequence.
    h.set_bindings({recording(kind(TriggerKind::RightControl)), formatted(text("Left Alt+K"))});
    h.run({press(kRightCtrl)});  // auto-repeat after the change counts as a press edge
    EXPECT_EQ(h.events(), (std::vector<std::string>{"capture ControlRight down", kToggle, "capture ControlRight down",
                                                    kToggle}));
}

// A program should see both halves of a key press or neither. The answer for a release therefore
// follows what was done with its press, not what is bound at the moment of the release.
TEST(HookTriggers, ABoundWindowsKeyIsSwallowedAndItsReleaseOnlyWithItsPress) {
    HookHandler h({recording(kind(TriggerKind::LeftCommand))});
    // The repeated down is swallowed too, though it is no press edge. The right Windows key
    // passes, as the binding names the left one only.
    h.run({press(kLeftWin, true), press(kLeftWin, true), release(kLeftWin, true), press(kRightWin), release(kRightWin)});

    // Pressed while unbound, released while bound: the program saw the press, so it sees the release.
    h.set_bindings({recording(kind(TriggerKind::RightControl))});
    h.run({press(kLeftWin)});
    h.set_bindings({recording(kind(TriggerKind::LeftCommand))});
    h.run({release(kLeftWin, false)});

    // Pressed while bound, released after the binding went: the release goes with its press.
    h.run({press(kLeftWin, true)});
    // The new list resets the held keys, yet the swallowed press must be remembered across it;
    // otherwise the program would get a release whose press it never saw.
    h.set_bindings({recording(kind(TriggerKind::RightControl))});
    h.run({release(kLeftWin, true)});
}

// When the binding list cannot be read, the key passes even though it was bound, and not even a
// capture event goes out.
TEST(HookTriggers, PoisonedLocksIgnoreTheKey) {
    HookHandler h({recording(kind(TriggerKind::LeftCommand))});
    h.t.poison_bindings();
    h.run({press(kLeftWin, false)});
    EXPECT_TRUE(h.events().empty());
}

TEST(HookTriggers, VirtualKeysOfShortcutKeys) {
    // The grammar demands a modifier, so each text carries Fn, but only the key part is compared.
    // Letters give the uppercase code in either case: "Fn+z" gives 90, which is 'Z'.
    const std::pair<const char*, uint32_t> cases[] = {
        {"Fn+A", 65}, {"Fn+z", 90}, {"Fn+0", 48}, {"Fn+9", 57}, {"Fn+F1", 112}, {"Fn+F12", 123},
        {"Fn+Space", 32}, {"Fn+Left Arrow", 37}, {"Fn+Enter", 13}, {"Fn+Escape", 27}, {"Fn+`", 192},
        {"Fn+\\", 220}, {"Fn+]", 221}, {"Fn+,", 188}, {"Fn+=", 187}, {"Fn+-", 189}, {"Fn+'", 222},
        {"Fn+;", 186}, {"Fn+/", 191},
    };
    for (const auto& [shortcut, vk] : cases) {
        SCOPED_TRACE(shortcut);
        EXPECT_EQ(virtual_key_of(parse_shortcut(shortcut)->key), vk);
    }
    EXPECT_FALSE(modifier_key_of(16).has_value());  // the side-less Shift is an ordinary key
    EXPECT_EQ(modifier_key_of(165), ModifierKey::AltRight);
}

TEST(ModifierListener, InstallsOnceAndDeliversThroughTheHook) {
    HotkeyTestApp t;
    t.start();
    {
        // The inner block frees the lock before the key is sent, because the key handler needs the
        // same lock to read the bindings.
        HotkeyState::Bindings::Guard guard(*t.state->bindings);
        *guard = {recording(kind(TriggerKind::RightControl))};
    }
    ASSERT_TRUE(ensure_hotkey_modifier_listener(t.app(), *t.state).ok());
    // The second call must succeed without starting the hook again or adding a second handler: one
    // run is counted, and the single key below gives one capture event and one toggle, not two of
    // each.
    ASSERT_TRUE(ensure_hotkey_modifier_listener(t.app(), *t.state).ok());
    EXPECT_EQ(t.hook_backend->runs(), 1);
    EXPECT_EQ(t.hook_backend->send({kRightCtrl, 0, true, false}), false);
    EXPECT_EQ(t.event_names(), (std::vector<std::string>{"recording-modifier-capture", kToggle}));
}
