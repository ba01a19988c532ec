/*
 * Builds the starting state: one binding, kDefaultShortcut for the Recording action, on the hook
 * passed in or, when none is given, the process's own.
 */
#include "hotkey_state.hpp"

namespace app_lib::hotkey {

std::shared_ptr<HotkeyState> default_hotkey_state() {
    return default_hotkey_state(keyboard_hook::process_keyboard_hook());
}

std::shared_ptr<HotkeyState> default_hotkey_state(std::shared_ptr<keyboard_hook::KeyboardHook> hook) {
    std::vector<HotkeyBinding> initial{{RecordingTrigger::shortcut_text(kDefaultShortcut), HotkeyAction::Recording}};
    return std::make_shared<HotkeyState>(std::move(initial), std::move(hook));
}

}  // namespace app_lib::hotkey
