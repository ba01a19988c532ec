#pragma once
// Recording triggers, the two dictation actions and their bindings, and the pure rules over
// them: reading a trigger from its JSON name and text, the conflict rule, and which side
// (keyboard hook or global-shortcut service) watches a trigger.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/result.hpp"
#include "shortcut_grammar.hpp"

namespace app_lib::hotkey {

enum class TriggerKind : uint8_t {
    LeftCommand, RightCommand, LeftControl, RightControl, LeftOption, RightOption, LeftShift,
    RightShift, Fn, None, Shortcut,
};

struct RecordingTrigger {
    TriggerKind kind = TriggerKind::None;
    std::string shortcut;  // the normalised text, for TriggerKind::Shortcut only

    static RecordingTrigger of(TriggerKind kind) { return {kind, {}}; }
    static RecordingTrigger shortcut_text(std::string text) { return {TriggerKind::Shortcut, std::move(text)}; }
    bool operator==(const RecordingTrigger&) const = default;
};

bool is_modifier_only(TriggerKind kind);

enum class HotkeyAction : uint8_t { Recording = 0, RecordingFormatted = 1 };

const char* action_id(HotkeyAction action);
const char* pressed_event_name(HotkeyAction action);
const char* released_event_name(HotkeyAction action);

struct HotkeyBinding {
    RecordingTrigger trigger;
    HotkeyAction action = HotkeyAction::Recording;
    bool operator==(const HotkeyBinding&) const = default;
};

struct TriggerMatcher {
    enum class Kind : uint8_t { ModifierOnly, WithKey, None };
    ModifierRequirements requirements;
    Kind kind = Kind::None;
    uint16_t key_code = 0;  // WithKey only
};

// Reads the `recordingTrigger` kind name; `shortcut_text` only for the kind "shortcut".
framework::Result<RecordingTrigger> parse_recording_trigger(std::string_view kind_name, std::string_view shortcut_text);
TriggerMatcher trigger_matcher(const RecordingTrigger& trigger);
// True when one key action of the user could set off both triggers.
bool triggers_conflict(const RecordingTrigger& a, const RecordingTrigger& b);
// The text handed to the global-shortcut service, if this trigger goes there.
std::optional<std::string> registered_shortcut_text(const RecordingTrigger& trigger);
bool trigger_needs_keyboard_hook(const RecordingTrigger& trigger);

}  // namespace app_lib::hotkey
