/*
 * Checks the trigger rules as plain functions, without an application or a hook. A kind and a text
 * become a RecordingTrigger; the text is parsed into modifiers and a key, and the modifiers are
 * folded into one requirement per group. On top of that come the decisions: whether two triggers
 * conflict, whether the hook or the shortcut service handles one, and what a matcher looks for.
 * The tests are tables of cases, each traced by its own text so that a failure names its row.
 */
#include <gtest/gtest.h>

#include "hotkey/trigger.hpp"

using namespace app_lib::hotkey;

namespace {

RecordingTrigger kind(TriggerKind k) { return RecordingTrigger::of(k); }
RecordingTrigger text(const char* t) { return RecordingTrigger::shortcut_text(t); }

// Names a trigger in the failure trace. Kinds other than Shortcut appear as their enum number.
std::string describe(const RecordingTrigger& t) {
    return t.kind == TriggerKind::Shortcut ? "shortcut \"" + t.shortcut + "\"" : "kind " + std::to_string(int(t.kind));
}

}  // namespace

TEST(RecordingTriggerParse, NormalisesShortcutTextsAndNamesBadKinds) {
    struct Case {
        const char* kind;
        const char* shortcut;
        // Set exactly when error is null; the loop picks its branch by error.
        std::optional<RecordingTrigger> trigger;
        const char* error;
    };
    // White space at the ends goes, also beyond plain ASCII blanks, and long modifier names become
    // short ones, but the key keeps its spelling: "k" stays "k". Kind names must match exactly, so
    // "Shortcut" is refused. For kinds other than shortcut the text is ignored. The literal that
    // begins with hex escapes is split because C is a hex digit and would otherwise be read as
    // part of the escape before it.
    const Case cases[] = {
        {"shortcut", "  Left Command+Left Shift+k  ", text("Left Cmd+Left Shift+k"), nullptr},
        {"shortcut", "CommandOrControl+Shift+Space", text("CmdOrCtrl+Shift+Space"), nullptr},
        {"shortcut", "Control+Option+K", text("Ctrl+Alt+K"), nullptr},
        {"shortcut", "\xE3\x80\x80" "Ctrl+K\xC2\xA0\t", text("Ctrl+K"), nullptr},
        {"shortcut", "Ctrl+Foo", text("Ctrl+Foo"), nullptr},  // unreadable texts are still triggers
        {"shortcut", "   ", std::nullopt, "Shortcut cannot be empty"},
        {"Shortcut", "Ctrl+K", std::nullopt, "Unsupported recording trigger: Shortcut"},
        {"right ctrl", "", std::nullopt, "Unsupported recording trigger: right ctrl"},
        {"right_control", "Ctrl+K", kind(TriggerKind::RightControl), nullptr},
        {"left_command", "", kind(TriggerKind::LeftCommand), nullptr},
        {"fn", "", kind(TriggerKind::Fn), nullptr},
        {"none", "anything", kind(TriggerKind::None), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " / " + c.shortcut);
        auto parsed = parse_recording_trigger(c.kind, c.shortcut);
        if (c.error) {
            ASSERT_FALSE(parsed.ok());
            EXPECT_EQ(parsed.error_text(), c.error);
        } else {
            // ASSERT leaves the test on a failure, so the dereference below is not reached without
            // a trigger.
            ASSERT_TRUE(parsed.ok()) << parsed.error_text();
            EXPECT_EQ(*parsed, *c.trigger);
        }
    }
}

TEST(ShortcutGrammar, AcceptsTheSpellingsAndKeepsModifierOrder) {
    using M = ShortcutModifier;
    using K = ShortcutKey::Kind;
    struct Case {
        const char* text;
        // In the order of the text with repeats kept: "CommandOrControl+Command+Cmd+K" gives Cmd
        // three times. Merging them is left to fold_modifier_requirements.
        std::vector<M> modifiers;
        // The second part is the uppercase letter, the digit or the function key's number, and 0
        // for keys named by their kind alone.
        ShortcutKey key;
    };
    // Blanks around a part are dropped, but the one inside "Up Arrow" belongs to the name. Leading
    // zeros are accepted, so "F012" is F12. The last part is the key, so in "Fn+Function+F" the F
    // is a letter while Function is another spelling of Fn.
    const Case cases[] = {
        {"Left Cmd+Left Shift+k", {M::LeftCmd, M::LeftShift}, {K::Letter, 'K'}},
        {"CmdOrCtrl+Shift+Space", {M::Cmd, M::Shift}, {K::Space, 0}},
        {"CommandOrControl+Command+Cmd+K", {M::Cmd, M::Cmd, M::Cmd}, {K::Letter, 'K'}},
        {"Ctrl+F012", {M::Ctrl}, {K::Function, 12}},
        {"Ctrl+F1", {M::Ctrl}, {K::Function, 1}},
        {" Ctrl + Up Arrow ", {M::Ctrl}, {K::ArrowUp, 0}},
        {"Right Option+Left Alt+ArrowLeft", {M::RightAlt, M::LeftAlt}, {K::ArrowLeft, 0}},
        {"Fn+Function+F", {M::Fn, M::Fn}, {K::Letter, 'F'}},
        {"Ctrl+\\", {M::Ctrl}, {K::Backslash, 0}},
        {"Alt+`", {M::Alt}, {K::Backquote, 0}},
        {"Right Control+7", {M::RightCtrl}, {K::Digit, 7}},
        {"Shift+Semicolon", {M::Shift}, {K::Semicolon, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = parse_shortcut(c.text);
        ASSERT_TRUE(parsed.ok()) << parsed.error_text();
        EXPECT_EQ(parsed->modifiers, c.modifiers);
        EXPECT_EQ(parsed->key, c.key);
    }
}

TEST(ShortcutGrammar, RefusesWithTheFirstProblemFound) {
    // The number of parts is checked first, then the modifiers from left to right, then the key:
    // "K" fails for want of a modifier, and "Ctrl+Foo+Bar" names Foo, not Bar. Function keys run
    // from 1 to 12, and a long number such as 100012 is refused, not cut down to its last digits.
    // Names are case-sensitive, so "space" and "f5" fail, although a single letter may be
    // lowercase.
    const std::pair<const char*, const char*> cases[] = {
        {"K", "Shortcut must include at least one modifier and one primary key"},
        {"Ctrl+", "Shortcut must include at least one modifier and one primary key"},
        {"Ctrl++", "Shortcut must include at least one modifier and one primary key"},
        {"", "Shortcut must include at least one modifier and one primary key"},
        {"ctrl+K", "Unsupported shortcut modifier: ctrl"},
        {"Ctrl+Foo+Bar", "Unsupported shortcut modifier: Foo"},  // modifiers are checked before the key
        {"Ctrl+F13", "Unsupported shortcut key: F13"},
        {"Ctrl+F0", "Unsupported shortcut key: F0"},
        {"Ctrl+space", "Unsupported shortcut key: space"},
        {"Ctrl+Foo", "Unsupported shortcut key: Foo"},
        {"Ctrl+f5", "Unsupported shortcut key: f5"},
        {"Ctrl+F100012", "Unsupported shortcut key: F100012"},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        auto parsed = parse_shortcut(text);
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error_text(), error);
    }
}

TEST(ShortcutGrammar, FoldsTokensIntoGroupRequirements) {
    using R = ModifierRequirement;
    struct Case {
        const char* text;
        // The order is Fn, then the Cmd, Ctrl, Alt and Shift groups.
        ModifierRequirements expected;
    };
    // A token without a side wins over one with a side in either order, so "Left Ctrl+Ctrl" and
    // "Ctrl+Left Ctrl" both give Either. Left and right together give Both, which asks for the two
    // keys at once, and repeating one side changes nothing.
    const Case cases[] = {
        {"Left Ctrl+Ctrl+K", {false, R::None, R::Either, R::None, R::None}},
        {"Ctrl+Left Ctrl+K", {false, R::None, R::Either, R::None, R::None}},
        {"Left Ctrl+Right Ctrl+K", {false, R::None, R::Both, R::None, R::None}},
        {"Right Alt+Left Alt+Left Alt+K", {false, R::None, R::None, R::Both, R::None}},
        {"Right Shift+Right Shift+K", {false, R::None, R::None, R::None, R::Right}},
        {"CmdOrCtrl+Left Shift+K", {false, R::Either, R::None, R::None, R::Left}},
        {"Fn+Left Cmd+K", {true, R::Left, R::None, R::None, R::None}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = parse_shortcut(c.text);
        ASSERT_TRUE(parsed.ok());
        EXPECT_EQ(fold_modifier_requirements(parsed->modifiers), c.expected);
    }
}

TEST(TriggerConflict, FollowsTheGroupRulesInBothOrders) {
    struct Case {
        RecordingTrigger a, b;
        bool conflict;
    };
    // Two triggers conflict when one chord could set off both. "Ctrl+K" accepts either side, so it
    // meets LeftControl; "Left Ctrl+K" wants exactly the left key, so it does not meet the text
    // that needs both. "CmdOrCtrl+Left Shift+F" goes to the hook because of its side, and there
    // CmdOrCtrl means a Windows key, so it is free of the Left Ctrl text that "CmdOrCtrl+Shift+F"
    // collides with. None conflicts with nothing, not even another None, while an unreadable text
    // still conflicts with its equal.
    const Case cases[] = {
        {kind(TriggerKind::RightControl), text("CmdOrCtrl+Shift+F"), false},
        {kind(TriggerKind::LeftControl), text("Left Ctrl+K"), true},
        {kind(TriggerKind::LeftControl), text("Ctrl+K"), true},
        {kind(TriggerKind::RightControl), kind(TriggerKind::RightControl), true},
        {kind(TriggerKind::RightControl), kind(TriggerKind::LeftControl), false},
        {kind(TriggerKind::LeftShift), text("Shift+K"), true},
        {text("Left Ctrl+K"), text("Right Ctrl+K"), false},
        {text("Left Ctrl+Right Ctrl+K"), text("Ctrl+K"), true},
        {text("Left Ctrl+Right Ctrl+K"), text("Left Ctrl+K"), false},
        {text("Ctrl+k"), text("Ctrl+K"), true},
        {text("Ctrl+Up Arrow"), text("Ctrl+ArrowUp"), true},
        {text("Ctrl+Shift+K"), text("Ctrl+K"), false},
        {text("Ctrl+Shift+K"), text("Ctrl+Shift+J"), false},
        // The service reads CmdOrCtrl as the Control key: the left Control key and the left
        // Shift key with F set off both, while the Windows key sets off only the hook's.
        {text("CmdOrCtrl+Shift+F"), text("Left Ctrl+Left Shift+F"), true},
        {text("CommandOrControl+Shift+F"), text("Left Ctrl+Left Shift+F"), true},
        {kind(TriggerKind::LeftControl), text("CmdOrCtrl+K"), true},
        {text("CmdOrCtrl+Shift+F"), text("Left Cmd+Left Shift+F"), false},
        {text("Cmd+Shift+F"), text("Left Cmd+Left Shift+F"), true},
        {text("CmdOrCtrl+Left Shift+F"), text("Left Ctrl+Left Shift+F"), false},
        {kind(TriggerKind::None), kind(TriggerKind::None), false},
        {kind(TriggerKind::None), text("Ctrl+K"), false},
        {kind(TriggerKind::Fn), text("Left Ctrl+K"), false},
        {kind(TriggerKind::Fn), text("Fn+K"), true},
        {text("Ctrl+Foo"), text("Ctrl+Foo"), true},
        {text("Ctrl+Foo"), text("Ctrl+K"), false},
        {text("Ctrl+Foo"), kind(TriggerKind::LeftControl), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.a) + " vs " + describe(c.b));
        EXPECT_EQ(triggers_conflict(c.a, c.b), c.conflict);
        // The same pair the other way round: the answer must not depend on which action is being
        // changed.
        EXPECT_EQ(triggers_conflict(c.b, c.a), c.conflict);
    }
}

TEST(TriggerRouting, EveryTriggerButNoneGoesToExactlyOneSide) {
    struct Case {
        RecordingTrigger trigger;
        bool hook;
        // The text handed to the shortcut service, or empty when the service gets nothing.
        std::optional<std::string> registered;
    };
    // One token with a side, or Fn, is enough to send the whole text to the hook. The others reach
    // the service unchanged, even "K" and "Ctrl+Foo", which parse_shortcut refuses.
    std::vector<Case> cases = {
        {kind(TriggerKind::None), false, std::nullopt},
        {text("CmdOrCtrl+Shift+Space"), false, "CmdOrCtrl+Shift+Space"},
        {text("Ctrl+Shift+F"), false, "Ctrl+Shift+F"},
        {text("Ctrl+Foo"), false, "Ctrl+Foo"},  // the service's parser decides
        {text("K"), false, "K"},
        {text("Left Ctrl+Shift+K"), true, std::nullopt},
        {text("Right Cmd+K"), true, std::nullopt},
        {text("Fn+F5"), true, std::nullopt},
    };
    // Modifier-only kinds have no key to register with the service, so each of them needs the
    // hook.
    for (TriggerKind k : {TriggerKind::LeftCommand, TriggerKind::RightCommand, TriggerKind::LeftControl,
                          TriggerKind::RightControl, TriggerKind::LeftOption, TriggerKind::RightOption,
                          TriggerKind::LeftShift, TriggerKind::RightShift, TriggerKind::Fn}) {
        cases.push_back({kind(k), true, std::nullopt});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.trigger));
        EXPECT_EQ(trigger_needs_keyboard_hook(c.trigger), c.hook);
        EXPECT_EQ(registered_shortcut_text(c.trigger), c.registered);
        // None is left out because neither side takes it: both answers would be false and the
        // comparison would fail.
        if (c.trigger.kind != TriggerKind::None) {
            EXPECT_NE(trigger_needs_keyboard_hook(c.trigger), registered_shortcut_text(c.trigger).has_value());
        }
    }
}

TEST(TriggerMatcher, UsesTheFixedKeyCodesAndMarksUnreadableTextsNone) {
    // These codes are a different numbering from the virtual keys of the hook tests: A is 0 here
    // and 65 there. They follow no alphabetical or numerical order, since 0 is 29 and 9 is 25, so
    // they cannot be worked out from the character.
    const std::pair<const char*, uint16_t> codes[] = {
        {"Ctrl+A", 0}, {"Ctrl+Z", 6}, {"Ctrl+0", 29}, {"Ctrl+9", 25}, {"Ctrl+F1", 122},
        {"Ctrl+F12", 111}, {"Ctrl+Space", 49}, {"Ctrl+/", 44}, {"Ctrl+Escape", 53},
    };
    for (const auto& [shortcut, code] : codes) {
        SCOPED_TRACE(shortcut);
        auto matcher = trigger_matcher(text(shortcut));
        // The kind has to be checked as well as the code: 0 is the real code of A and cannot stand
        // for "no key".
        EXPECT_EQ(matcher.kind, TriggerMatcher::Kind::WithKey);
        EXPECT_EQ(matcher.key_code, code);
    }
    // An unreadable text gives a matcher that matches nothing, the same as a trigger switched off,
    // and no error.
    EXPECT_EQ(trigger_matcher(text("Ctrl+Foo")).kind, TriggerMatcher::Kind::None);
    EXPECT_EQ(trigger_matcher(kind(TriggerKind::None)).kind, TriggerMatcher::Kind::None);
    // A modifier-only matcher asks for its side in its own group and leaves the other groups at
    // None.
    auto right_alt = trigger_matcher(kind(TriggerKind::RightOption));
    EXPECT_EQ(right_alt.kind, TriggerMatcher::Kind::ModifierOnly);
    EXPECT_EQ(right_alt.requirements.option, ModifierRequirement::Right);
    EXPECT_EQ(right_alt.requirements.control, ModifierRequirement::None);
}
