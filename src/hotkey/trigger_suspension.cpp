/*
 * Flips one shared flag, then moves the keyboard hook and the shortcut service to match it, all
 * while the binding lock is held. Suspending empties this state's swallowed keys and releases the
 * grabs. Resuming works the keys out afresh from the locked bindings, while the service takes back
 * its own grabs.
 */
#include "trigger_suspension.hpp"

#include "framework/log.hpp"
#include "framework/services/global_shortcut/global_shortcut_service.hpp"
#include "hook_triggers.hpp"

namespace app_lib::hotkey {

namespace {
constexpr const char* kLogTarget = "app_lib::hotkey";
}

framework::Result<void> set_triggers_suspended(const framework::ApplicationHandle& app, HotkeyState& state,
                                               bool suspended) {
    // Under the binding lock, so that no trigger change is applied halfway through.
    HotkeyState::Bindings::Guard bindings(*state.bindings);
    if (bindings.poisoned()) return framework::make_error("Failed to access hotkey state");
    // `exchange` stores the new flag and answers the old one, so a repeated call, say false on
    // false, returns before the grabs are touched twice.
    if (state.triggers_suspended->exchange(suspended) == suspended) return {};
    framework::log::info(kLogTarget, "{}",
                         suspended ? "Recording triggers held off while a hotkey is captured" : "Recording triggers back on");

    auto* service = app.service<framework::global_shortcut::GlobalShortcutService>();
    // `&state` is the owner in both calls, so the keys of other owners stay held.
    if (suspended) {
        (void)state.keyboard_hook->set_swallowed_keys(&state, {});
        if (service) service->suspend_grabs();
        return {};
    }
    for (uint32_t key : state.keyboard_hook->set_swallowed_keys(&state, swallowed_windows_keys(*bindings))) {
        framework::log::warn(kLogTarget, "The trigger no longer holds {}: another program took it", windows_key_name(key));
    }
    if (service) {
        for (const std::string& text : service->resume_grabs()) {
            framework::log::warn(kLogTarget, "The trigger {} no longer fires: another program took it", text);
        }
    }
    return {};
}

}  // namespace app_lib::hotkey
