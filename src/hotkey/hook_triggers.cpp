/*
 * Decides for each key event which hotkeys fire and whether the key is kept from other programs.
 * ensure_hotkey_modifier_listener registers one handler with a shared context; the handler passes
 * each event to handle_hotkey_key_event, which takes a copy of the bindings, resets the tracked
 * state if they changed, and sends the key down the modifier path or the ordinary key path. Both
 * paths share the held modifiers and the chord flag in HotkeyHookState, and a result of true
 * swallows the key. The remaining functions tell callers which Windows keys a binding list needs
 * held back.
 */
#include "hook_triggers.hpp"

#include <algorithm>

#include "framework/json.hpp"

namespace app_lib::hotkey {

namespace {

using platform::KeyEvent;
namespace vk = platform::vk;

// Indexed by ModifierKey through index_of, like kModifierOnlyKinds and modifier_down: the order of
// all three must follow the enumerators.
constexpr std::array<const char*, 9> kCaptureCodes = {"MetaLeft",  "MetaRight", "ControlLeft", "ControlRight", "AltLeft",
                                                      "AltRight",  "ShiftLeft", "ShiftRight",  "Fn"};

constexpr std::array<TriggerKind, 9> kModifierOnlyKinds = {
    TriggerKind::LeftCommand, TriggerKind::RightCommand, TriggerKind::LeftControl,
    TriggerKind::RightControl, TriggerKind::LeftOption,   TriggerKind::RightOption,
    TriggerKind::LeftShift,   TriggerKind::RightShift,   TriggerKind::Fn,
};

std::size_t index_of(ModifierKey key) { return static_cast<std::size_t>(key); }

// The match is exact, not a minimum: Left fails when the right key is held too, and None fails
// when either is held.
bool group_passes(ModifierRequirement requirement, bool left, bool right) {
    switch (requirement) {
        case ModifierRequirement::None: return !left && !right;
        case ModifierRequirement::Either: return left || right;
        case ModifierRequirement::Left: return left && !right;
        case ModifierRequirement::Right: return right && !left;
        case ModifierRequirement::Both: return left && right;
    }
    return false;
}

// Every group has to pass, so an extra modifier blocks a shortcut: one that asks for Control alone
// does not fire while Shift is also down.
bool requirements_met(const ModifierRequirements& required, const std::array<bool, 9>& down) {
    auto is_down = [&](ModifierKey key) { return down[index_of(key)]; };
    return group_passes(required.command, is_down(ModifierKey::MetaLeft), is_down(ModifierKey::MetaRight)) &&
           group_passes(required.control, is_down(ModifierKey::ControlLeft), is_down(ModifierKey::ControlRight)) &&
           group_passes(required.option, is_down(ModifierKey::AltLeft), is_down(ModifierKey::AltRight)) &&
           group_passes(required.shift, is_down(ModifierKey::ShiftLeft), is_down(ModifierKey::ShiftRight)) &&
           required.fn == is_down(ModifierKey::Fn);
}

bool any_modifier_held(const HotkeyHookState& state) {
    return std::any_of(state.modifier_down.begin(), state.modifier_down.end(), [](bool held) { return held; });
}

// Without an application handle the event is dropped, while the key state is still followed.
void emit(const std::optional<framework::ApplicationHandle>& app, const char* event, const framework::Json& payload) {
    if (app) app->emit(event, payload);
}

// `suspended`: a hotkey is being recorded; modifiers are still followed and reported, but no
// trigger fires and no key is swallowed.
bool modifier_path(HotkeyHookState& state, const std::vector<HotkeyBinding>& bindings, ModifierKey key, bool down,
                   bool suspended, const std::optional<framework::ApplicationHandle>& app) {
    std::size_t index = index_of(key);
    if (down && !any_modifier_held(state)) state.chord_had_key = false;  // the first modifier of a new chord
    std::vector<HotkeyAction> fired;
    // Fires only on the change from up to down, so the auto-repeat of a held modifier does not
    // fire again. The test has to run before modifier_down is updated below.
    if (down && !state.modifier_down[index] && !suspended) {
        for (const HotkeyBinding& binding : bindings) {
            if (binding.trigger.kind == kModifierOnlyKinds[index]) fired.push_back(binding.action);
        }
    }
    state.modifier_down[index] = down;
    framework::Json report{{"code", capture_code(key)}, {"active", down}};
    // Tells a modifier pressed alone from one used in a combination: Control down, C down, Control
    // up reports true; Control down and up reports false.
    if (!down) report["withKey"] = state.chord_had_key;
    emit(app, "recording-modifier-capture", report);
    for (HotkeyAction action : fired) emit(app, pressed_event_name(action), nullptr);

    if (key != ModifierKey::MetaLeft && key != ModifierKey::MetaRight) return false;
    TriggerKind bound_kind = key == ModifierKey::MetaLeft ? TriggerKind::LeftCommand : TriggerKind::RightCommand;
    bool& swallowed = state.windows_key_swallowed[key == ModifierKey::MetaLeft ? 0 : 1];
    // A release is swallowed exactly when its press was, whatever the bindings say by now, so
    // other programs do not see half a key stroke. The exchange also clears the flag for the next
    // press.
    if (!down) return std::exchange(swallowed, false);
    swallowed = false;
    for (const HotkeyBinding& binding : bindings) swallowed = swallowed || binding.trigger.kind == bound_kind;
    swallowed = swallowed && !suspended;
    return swallowed;
}

// Parsed when the bindings change, not on every key.
std::vector<HookShortcut> hook_shortcuts_of(const std::vector<HotkeyBinding>& bindings) {
    std::vector<HookShortcut> shortcuts;
    for (const HotkeyBinding& binding : bindings) {
        if (binding.trigger.kind != TriggerKind::Shortcut) continue;
        auto parsed = parse_shortcut(binding.trigger.shortcut);
        // A shortcut that does not parse or has no hook token is left out here, so
        // ordinary_key_path never fires it.
        if (!parsed || !has_hook_token(*parsed)) continue;
        shortcuts.push_back(
            HookShortcut{virtual_key_of(parsed->key), fold_modifier_requirements(parsed->modifiers), binding.action});
    }
    return shortcuts;
}

bool ordinary_key_path(HotkeyHookState& state, uint32_t vk_code, bool down, bool suspended,
                       const std::optional<framework::ApplicationHandle>& app) {
    if (!down) {
        state.pressed_keys.erase(vk_code);
        return false;
    }
    // A key stays in pressed_keys until its release, so the insert fails for each repeat and a
    // held key fires once.
    if (!state.pressed_keys.insert(vk_code).second) return false;  // auto-repeat
    // Set before the suspended check, so the withKey report is right while a hotkey is being
    // recorded too.
    if (any_modifier_held(state)) state.chord_had_key = true;
    if (suspended) return false;
    for (const HookShortcut& shortcut : state.hook_shortcuts) {
        if (shortcut.vk_code == vk_code && requirements_met(shortcut.requirements, state.modifier_down)) {
            emit(app, pressed_event_name(shortcut.action), nullptr);
        }
    }
    return false;  // ordinary keys always reach the focused program as well
}

}  // namespace

std::optional<ModifierKey> modifier_key_of(uint32_t vk_code) {
    switch (vk_code) {
        case vk::kLeftWin: return ModifierKey::MetaLeft;
        case vk::kRightWin: return ModifierKey::MetaRight;
        case vk::kLeftControl: return ModifierKey::ControlLeft;
        case vk::kRightControl: return ModifierKey::ControlRight;
        case vk::kLeftMenu: return ModifierKey::AltLeft;
        case vk::kRightMenu: return ModifierKey::AltRight;
        case vk::kLeftShift: return ModifierKey::ShiftLeft;
        case vk::kRightShift: return ModifierKey::ShiftRight;
        default: return std::nullopt;
    }
}

const char* capture_code(ModifierKey key) { return kCaptureCodes[index_of(key)]; }

// Letters carry their key code as value; digits and function keys are offset to theirs: digit 5
// gives 48 + 5 = 53, F1 gives 111 + 1 = 112. A kind outside the enumeration gives kUnmapped.
uint32_t virtual_key_of(const ShortcutKey& key) {
    using K = ShortcutKey::Kind;
    switch (key.kind) {
        case K::Letter: return key.value;
        case K::Digit: return 48u + key.value;
        case K::Function: return 111u + key.value;
        case K::Space: return 32;
        case K::ArrowUp: return 38;
        case K::ArrowDown: return 40;
        case K::ArrowLeft: return 37;
        case K::ArrowRight: return 39;
        case K::Enter: return 13;
        case K::Escape: return 27;
        case K::Tab: return 9;
        case K::Backspace: return 8;
        case K::Backquote: return 192;
        case K::Backslash: return 220;
        case K::BracketLeft: return 219;
        case K::BracketRight: return 221;
        case K::Comma: return 188;
        case K::Equal: return 187;
        case K::Minus: return 189;
        case K::Period: return 190;
        case K::Quote: return 222;
        case K::Semicolon: return 186;
        case K::Slash: return 191;
    }
    return vk::kUnmapped;
}

bool handle_hotkey_key_event(ModifierHookContext& context, const keyboard_hook::KeyEvent& event) {
    // Injected events are passed on and leave the tracked keys untouched.
    if (event.injected) return false;
    std::vector<HotkeyBinding> bindings;
    {
        // The copy lets the binding lock go before the hook state is locked, so the two are not
        // held together here.
        HotkeyState::Bindings::Guard guard(*context.bindings);
        if (guard.poisoned()) return false;
        bindings = *guard;
    }
    Poisonable<HotkeyHookState>::Guard state(*context.hook_state);
    if (state.poisoned()) return false;
    // New bindings start from a clean key state: a key held across the change counts as up until
    // its next down event. windows_key_swallowed is left alone on purpose of pairing, so the
    // release of a Windows key swallowed earlier is still swallowed.
    if (state->applied_bindings != bindings) {
        state->hook_shortcuts = hook_shortcuts_of(bindings);
        state->applied_bindings = bindings;
        state->modifier_down.fill(false);
        state->pressed_keys.clear();
        state->chord_had_key = false;
    }
    std::optional<framework::ApplicationHandle> app;
    if (auto core = context.app.lock()) app.emplace(std::move(core));
    // A context without the flag counts as not suspended.
    const bool suspended = context.triggers_suspended && context.triggers_suspended->load();
    if (auto modifier = modifier_key_of(event.vk_code)) {
        return modifier_path(*state, bindings, *modifier, event.is_down, suspended, app);
    }
    return ordinary_key_path(*state, event.vk_code, event.is_down, suspended, app);
}

framework::Result<void> ensure_hotkey_modifier_listener(const framework::ApplicationHandle& app, HotkeyState& state) {
    if (state.modifier_listener_installed.load()) return {};
    bool expected = false;
    // Of several callers arriving together, only the one that flips the flag goes on to install;
    // the others return success.
    if (!state.modifier_listener_installed.compare_exchange_strong(expected, true)) return {};
    // A separate flag, because a failed hook resets only modifier_listener_installed: the next
    // attempt then tries the hook again without registering a second handler.
    if (!state.key_handler_registered.exchange(true)) {
        // The handler shares ownership of the context, which therefore lives as long as the
        // handler does. The context refers to the application weakly and does not keep it alive.
        auto context = std::make_shared<ModifierHookContext>(
            ModifierHookContext{app.core(), state.bindings, std::make_shared<Poisonable<HotkeyHookState>>(),
                                state.triggers_suspended});
        state.keyboard_hook->register_key_handler([context](const keyboard_hook::KeyEvent& event) {
            try {
                return handle_hotkey_key_event(*context, event);
            } catch (...) {
                return false;  // the hook state is poisoned now and later keys are ignored
            }
        });
    }
    auto hook = state.keyboard_hook->ensure_keyboard_hook();
    if (!hook) {
        state.modifier_listener_installed.store(false);
        return hook;
    }
    return {};
}

// Only triggers that are a Windows key by itself count; a shortcut that merely includes one adds
// nothing. Two bindings on the same key give one entry.
std::set<uint32_t> swallowed_windows_keys(const std::vector<HotkeyBinding>& bindings) {
    std::set<uint32_t> keys;
    for (const HotkeyBinding& binding : bindings) {
        if (binding.trigger.kind == TriggerKind::LeftCommand) keys.insert(vk::kLeftWin);
        if (binding.trigger.kind == TriggerKind::RightCommand) keys.insert(vk::kRightWin);
    }
    return keys;
}

std::set<uint32_t> held_back_windows_keys(const HotkeyState& state, const std::vector<HotkeyBinding>& bindings) {
    // With triggers suspended no key is held back, which matches modifier_path swallowing nothing
    // in that state.
    if (state.triggers_suspended->load()) return {};
    return swallowed_windows_keys(bindings);
}

// Expects one of the two codes that swallowed_windows_keys yields; anything but the left key is
// named as the right one.
const char* windows_key_name(uint32_t vk_code) {
    return vk_code == vk::kLeftWin ? "the left Windows key" : "the right Windows key";
}

}  // namespace app_lib::hotkey
