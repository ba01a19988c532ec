/*
 * Reads recording triggers from their names and decides how each is watched and whether two would
 * fire together. parse_recording_trigger makes a trigger, trigger_matcher reduces it to modifier
 * requirements and perhaps a key code, and triggers_conflict compares two such matchers.
 * registered_shortcut_text and trigger_needs_keyboard_hook split the triggers between the
 * global-shortcut service and the keyboard hook.
 */
#include "trigger.hpp"

#include <array>

#include "framework/unicode.hpp"

namespace app_lib::hotkey {

namespace {

struct KindName {
    std::string_view name;
    TriggerKind kind;
};

// The kinds that need no text. "shortcut" is left out because parse_recording_trigger must also
// read its text.
constexpr std::array<KindName, 10> kPlainKinds = {{
    {"left_command", TriggerKind::LeftCommand},
    {"right_command", TriggerKind::RightCommand},
    {"left_control", TriggerKind::LeftControl},
    {"right_control", TriggerKind::RightControl},
    {"left_option", TriggerKind::LeftOption},
    {"right_option", TriggerKind::RightOption},
    {"left_shift", TriggerKind::LeftShift},
    {"right_shift", TriggerKind::RightShift},
    {"fn", TriggerKind::Fn},
    {"none", TriggerKind::None},
}};

// The search resumes after the inserted text, so a replacement is never scanned again. The
// searched text must not be empty: find would match at every position and the loop would not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
}

// Each modifier-only kind watches one key; the matcher asks for exactly that key's side.
ModifierRequirements modifier_only_requirements(TriggerKind kind) {
    ModifierRequirements r;
    using R = ModifierRequirement;
    switch (kind) {
        case TriggerKind::LeftCommand: r.command = R::Left; break;
        case TriggerKind::RightCommand: r.command = R::Right; break;
        case TriggerKind::LeftControl: r.control = R::Left; break;
        case TriggerKind::RightControl: r.control = R::Right; break;
        case TriggerKind::LeftOption: r.option = R::Left; break;
        case TriggerKind::RightOption: r.option = R::Right; break;
        case TriggerKind::LeftShift: r.shift = R::Left; break;
        case TriggerKind::RightShift: r.shift = R::Right; break;
        case TriggerKind::Fn: r.fn = true; break;
        case TriggerKind::None:
        case TriggerKind::Shortcut: break;
    }
    return r;
}

}  // namespace

// Defined by exclusion, so a kind added to TriggerKind counts as modifier-only until it is named
// here.
bool is_modifier_only(TriggerKind kind) { return kind != TriggerKind::None && kind != TriggerKind::Shortcut; }

const char* action_id(HotkeyAction action) {
    return action == HotkeyAction::Recording ? "recording" : "recording_formatted";
}

const char* pressed_event_name(HotkeyAction action) {
    return action == HotkeyAction::Recording ? "recording-toggle-requested" : "recording-formatted-toggle-requested";
}

const char* released_event_name(HotkeyAction action) {
    return action == HotkeyAction::Recording ? "recording-released" : "recording-formatted-released";
}

framework::Result<RecordingTrigger> parse_recording_trigger(std::string_view kind_name, std::string_view shortcut_text) {
    for (const auto& entry : kPlainKinds) {
        if (entry.name == kind_name) return RecordingTrigger::of(entry.kind);
    }
    if (kind_name != "shortcut") {
        return framework::make_error("Unsupported recording trigger: " + std::string(kind_name));
    }
    // Long names are shortened wherever they occur, so "Left Option+K" is stored as "Left Alt+K".
    // Only empty text is refused here; the grammar is not consulted, so a shortcut with an unknown
    // key still becomes a trigger.
    std::string text(framework::unicode::trim_white_space(shortcut_text));
    replace_all(text, "CommandOrControl", "CmdOrCtrl");
    replace_all(text, "Command", "Cmd");
    replace_all(text, "Control", "Ctrl");
    replace_all(text, "Option", "Alt");
    if (text.empty()) return framework::make_error("Shortcut cannot be empty");
    return RecordingTrigger::shortcut_text(std::move(text));
}

// A shortcut the grammar cannot read gives the same empty matcher as the None kind, so callers
// that must tell the two apart have to look at the trigger itself.
TriggerMatcher trigger_matcher(const RecordingTrigger& trigger) {
    TriggerMatcher matcher;
    if (trigger.kind == TriggerKind::None) return matcher;
    if (is_modifier_only(trigger.kind)) {
        matcher.kind = TriggerMatcher::Kind::ModifierOnly;
        matcher.requirements = modifier_only_requirements(trigger.kind);
        return matcher;
    }
    auto parsed = parse_shortcut(trigger.shortcut);
    if (!parsed) return matcher;
    matcher.kind = TriggerMatcher::Kind::WithKey;
    matcher.requirements = fold_modifier_requirements(parsed->modifiers);
    matcher.key_code = matcher_key_code(parsed->key);
    return matcher;
}

namespace {

// The global-shortcut service reads "CmdOrCtrl" as the Control key, where the hook reads the
// command group from the Windows keys: a trigger the service handles is compared as the keys
// that set it off, or a hook shortcut on the Control key would fire along with it.
RecordingTrigger as_its_handler_reads_it(const RecordingTrigger& trigger) {
    if (!registered_shortcut_text(trigger)) return trigger;
    std::string text = trigger.shortcut;
    // "CmdOrCtrl+K" becomes "Ctrl+K" and so conflicts with the hook's "Left Ctrl+K", Either
    // against Left. Unchanged, it would ask for the command group and seem not to conflict. A
    // plain "Cmd" is not rewritten.
    replace_all(text, "CommandOrControl", "Ctrl");
    replace_all(text, "CmdOrCtrl", "Ctrl");
    return RecordingTrigger::shortcut_text(std::move(text));
}

}  // namespace

// Two triggers conflict when all modifier groups are compatible and the keys, where both have one,
// are the same. A modifier-only trigger has no key to compare: left_control conflicts with
// "Ctrl+K", but not with "Ctrl+Shift+K", where only one side asks for Shift.
bool triggers_conflict(const RecordingTrigger& a, const RecordingTrigger& b) {
    if (a.kind == TriggerKind::None || b.kind == TriggerKind::None) return false;
    TriggerMatcher ma = trigger_matcher(as_its_handler_reads_it(a));
    TriggerMatcher mb = trigger_matcher(as_its_handler_reads_it(b));
    // None was ruled out above, so an empty matcher here means unreadable text. With no
    // requirements to compare, only equal triggers count as a conflict.
    if (ma.kind == TriggerMatcher::Kind::None || mb.kind == TriggerMatcher::Kind::None) return a == b;
    if (ma.requirements.fn != mb.requirements.fn) return false;
    if (ma.kind == TriggerMatcher::Kind::WithKey && mb.kind == TriggerMatcher::Kind::WithKey &&
        ma.key_code != mb.key_code) {
        return false;
    }
    return requirements_compatible(ma.requirements.command, mb.requirements.command) &&
           requirements_compatible(ma.requirements.control, mb.requirements.control) &&
           requirements_compatible(ma.requirements.option, mb.requirements.option) &&
           requirements_compatible(ma.requirements.shift, mb.requirements.shift);
}

std::optional<std::string> registered_shortcut_text(const RecordingTrigger& trigger) {
    if (trigger.kind != TriggerKind::Shortcut) return std::nullopt;
    auto parsed = parse_shortcut(trigger.shortcut);
    // A text the grammar cannot read still goes to the service, whose own parser decides.
    if (parsed && has_hook_token(*parsed)) return std::nullopt;
    return trigger.shortcut;
}

// The counterpart of registered_shortcut_text: a None trigger goes to neither the service nor the
// hook, and every other trigger goes to exactly one of them. Unreadable shortcut text answers
// false here because it goes to the service. Both tests must change together, or a trigger could
// be watched twice or not at all.
bool trigger_needs_keyboard_hook(const RecordingTrigger& trigger) {
    if (is_modifier_only(trigger.kind)) return true;
    if (trigger.kind != TriggerKind::Shortcut) return false;
    auto parsed = parse_shortcut(trigger.shortcut);
    return parsed && has_hook_token(*parsed);
}

}  // namespace app_lib::hotkey
