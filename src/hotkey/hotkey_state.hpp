#pragma once
// The managed state of the recording triggers: the binding list (at most one binding per
// action, in the order the actions were first bound) and whether the modifier listener on
// the keyboard hook is installed.
#include <atomic>
#include <memory>
#include <vector>

#include "keyboard_hook.hpp"
#include "poison_lock.hpp"
#include "trigger.hpp"

namespace app_lib::hotkey {

struct HotkeyState {
    using Bindings = Poisonable<std::vector<HotkeyBinding>>;

    HotkeyState(std::vector<HotkeyBinding> initial, std::shared_ptr<keyboard_hook::KeyboardHook> hook)
        : bindings(std::make_shared<Bindings>(std::move(initial))), keyboard_hook(std::move(hook)) {}

    // Shared with the hook handler, which copies it on every key.
    std::shared_ptr<Bindings> bindings;
    std::atomic<bool> modifier_listener_installed{false};
    // The hook the modifier listener lives on (the process's own outside tests).
    std::shared_ptr<keyboard_hook::KeyboardHook> keyboard_hook;
    // The listener's key handler is registered at most once, even when the hook failed to start
    // and a later call tries again.
    std::atomic<bool> key_handler_registered{false};
    // While the user records a new hotkey no trigger fires and no trigger key is grabbed, so
    // the recording sees every key pressed. Shared with the hook handler.
    std::shared_ptr<std::atomic<bool>> triggers_suspended = std::make_shared<std::atomic<bool>>(false);
};

inline constexpr const char* kDefaultShortcut = "CmdOrCtrl+Shift+Space";

// The action "recording" bound to "CmdOrCtrl+Shift+Space", listener not installed, on the
// process's keyboard hook.
std::shared_ptr<HotkeyState> default_hotkey_state();
std::shared_ptr<HotkeyState> default_hotkey_state(std::shared_ptr<keyboard_hook::KeyboardHook> hook);

}  // namespace app_lib::hotkey
