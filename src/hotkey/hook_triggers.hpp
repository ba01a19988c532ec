#pragma once
// Triggers the global-shortcut service cannot watch: a single modifier key on one side, and
// shortcuts with side-specific or Fn tokens. The hotkey key handler sees them on the keyboard
// hook, announces presses with the actions' toggle events, and reports every physical change
// of a modifier key as "recording-modifier-capture" (the web UI records new hotkeys with it);
// a release also tells whether an ordinary key went down while modifiers were held, so that
// a recording never takes modifiers pressed for a key that went to another program as a
// modifier pressed alone.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "framework/app_handle.hpp"
#include "framework/result.hpp"
#include "hotkey_state.hpp"

namespace app_lib::hotkey {

// The nine modifier flags, in this order; Fn has no virtual key, so it never goes down here.
enum class ModifierKey : uint8_t { MetaLeft, MetaRight, ControlLeft, ControlRight, AltLeft, AltRight, ShiftLeft, ShiftRight, Fn };

// The modifier a virtual key is, if any (the side-less Shift, Control and Alt codes are not).
std::optional<ModifierKey> modifier_key_of(uint32_t vk_code);
const char* capture_code(ModifierKey key);
// The virtual key a shortcut's primary key is compared with.
uint32_t virtual_key_of(const ShortcutKey& key);

// A shortcut with a side-specific or Fn token, parsed once for the key handler.
struct HookShortcut {
    uint32_t vk_code;
    ModifierRequirements requirements;
    HotkeyAction action;
};

struct HotkeyHookState {
    std::vector<HotkeyBinding> applied_bindings;  // the list as it stood at the last key
    std::vector<HookShortcut> hook_shortcuts;     // the hook-handled shortcuts of that list
    std::set<uint32_t> pressed_keys;              // ordinary keys down and not yet up
    std::array<bool, 9> modifier_down{};
    // An ordinary key went down while modifiers were held, since the first of them went down:
    // the modifiers were pressed for a shortcut, not alone. Told with each modifier's release.
    bool chord_had_key = false;
    // Whether the last down of each Windows key was swallowed: its release is swallowed only
    // then, so the focused program never sees a key go down without coming up.
    std::array<bool, 2> windows_key_swallowed{};
};

struct ModifierHookContext {
    std::weak_ptr<framework::AppCore> app;  // emits through it while the application lives
    std::shared_ptr<HotkeyState::Bindings> bindings;
    std::shared_ptr<Poisonable<HotkeyHookState>> hook_state;
    std::shared_ptr<const std::atomic<bool>> triggers_suspended;
};

// The key handler of the modifier listener.
bool handle_hotkey_key_event(ModifierHookContext& context, const keyboard_hook::KeyEvent& event);

// Installs the listener once: registers the handler and ensures the keyboard hook. An install
// that failed answers its error on every later call too.
framework::Result<void> ensure_hotkey_modifier_listener(const framework::ApplicationHandle& app, HotkeyState& state);

// The Windows keys the bindings need swallowed (a bound left_command or right_command).
std::set<uint32_t> swallowed_windows_keys(const std::vector<HotkeyBinding>& bindings);
// The same, but none while the triggers are suspended.
std::set<uint32_t> held_back_windows_keys(const HotkeyState& state, const std::vector<HotkeyBinding>& bindings);
// "the left Windows key" or "the right Windows key", as error texts name them.
const char* windows_key_name(uint32_t vk_code);

}  // namespace app_lib::hotkey
