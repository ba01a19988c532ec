/*
 * Changes the trigger of a recording action as one transaction over the binding list, the keys the
 * keyboard hook holds back and the shortcuts registered with the service. The two set functions
 * turn their strings into a trigger and an action and hand them to apply_recording_trigger. That
 * builds the new list in a copy, changes the hook and then the service, and stores the copy only
 * when all of it has succeeded.
 */
#include "binding_commands.hpp"

#include <algorithm>

#include "framework/services/global_shortcut/global_shortcut_service.hpp"
#include "hook_triggers.hpp"

namespace app_lib::hotkey {

namespace {

using framework::global_shortcut::GlobalShortcutService;

std::vector<HotkeyBinding>::iterator first_binding_of(std::vector<HotkeyBinding>& bindings, HotkeyAction action) {
    return std::find_if(bindings.begin(), bindings.end(), [&](const HotkeyBinding& b) { return b.action == action; });
}

// Registers again, ignoring failures, what an apply had unregistered before it failed.
void register_again(GlobalShortcutService& service, const std::vector<std::string>& texts) {
    for (const std::string& text : texts) (void)service.register_shortcut(text);
}

}  // namespace

bool evict_conflicting_binding(const HotkeyBinding& binding, const RecordingTrigger& new_trigger,
                               std::vector<std::string>& to_unregister) {
    if (binding.action != HotkeyAction::RecordingFormatted) return false;
    if (!triggers_conflict(binding.trigger, new_trigger)) return false;
    // A trigger without a registered text is unknown to the service, so its binding only leaves
    // the list.
    if (auto text = registered_shortcut_text(binding.trigger)) to_unregister.push_back(std::move(*text));
    return true;
}

framework::Result<void> apply_recording_trigger(const framework::ApplicationHandle& app, HotkeyState& state,
                                                HotkeyAction action, const RecordingTrigger& trigger) {
    if (trigger.kind == TriggerKind::Fn) {
        return framework::make_error("The Fn key is not available as a recording trigger on Windows.");
    }
    // Held until the function returns, so the key handler, which copies the list under the same
    // lock, sees either the old bindings or the new ones.
    HotkeyState::Bindings::Guard bindings(*state.bindings);
    if (bindings.poisoned()) return framework::make_error("Failed to access hotkey state");

    std::vector<std::string> to_unregister;
    if (auto current = first_binding_of(*bindings, action); current != bindings->end()) {
        // Applying the same trigger again succeeds at once, without giving up its shortcut and
        // having to win it back.
        if (current->trigger == trigger) return {};
        if (auto text = registered_shortcut_text(current->trigger)) to_unregister.push_back(std::move(*text));
    }
    std::optional<std::string> to_register = registered_shortcut_text(trigger);

    std::vector<HotkeyBinding> updated = *bindings;
    // The two actions are not equal: a formatted trigger that clashes with the recording hotkey is
    // refused, while a new recording trigger pushes a clashing formatted binding out.
    if (action == HotkeyAction::RecordingFormatted) {
        auto recording = first_binding_of(updated, HotkeyAction::Recording);
        if (recording != updated.end() && triggers_conflict(recording->trigger, trigger)) {
            return framework::make_error("That shortcut is already used by the recording hotkey.");
        }
    } else {
        // The predicate also collects the texts to unregister. std::erase_if calls it once for
        // each binding, so no binding's text is added twice.
        std::erase_if(updated, [&](const HotkeyBinding& b) { return evict_conflicting_binding(b, trigger, to_unregister); });
    }
    if (auto slot = first_binding_of(updated, action); slot != updated.end()) {
        slot->trigger = trigger;
    } else {
        updated.push_back({trigger, action});
    }

    // Done before the swallowed keys and the service are touched, so a failure here has nothing to
    // put back.
    if (trigger_needs_keyboard_hook(trigger)) {
        auto listener = ensure_hotkey_modifier_listener(app, state);
        if (!listener) return listener;
    }

    // The keys the hook holds back go first: they are the cheapest step to put back when a
    // later one fails, and a key another program holds makes the trigger unusable.
    const std::set<uint32_t> swallowed_before = held_back_windows_keys(state, *bindings);
    auto restore_swallowed = [&] { (void)state.keyboard_hook->set_swallowed_keys(&state, swallowed_before); };
    const std::set<uint32_t> refused = state.keyboard_hook->set_swallowed_keys(&state, held_back_windows_keys(state, updated));
    // Only the new trigger's own keys decide. If the hook refuses a key that belongs to another
    // binding, this change still goes ahead. While triggers are suspended the set is empty and the
    // loop does nothing.
    for (uint32_t key : held_back_windows_keys(state, {HotkeyBinding{trigger, action}})) {
        if (refused.contains(key)) {
            restore_swallowed();
            return framework::make_error(std::string("Failed to register the trigger: another program already holds ") +
                                         windows_key_name(key));
        }
    }

    // The service is needed only when a text goes or comes; a change between triggers that live in
    // the hook alone works without it.
    if (!to_unregister.empty() || to_register) {
        auto* service = app.service<GlobalShortcutService>();
        if (!service) {
            restore_swallowed();
            return framework::make_error("The global shortcut service is not running");
        }
        std::vector<std::string> unregistered;
        // Old texts are released before the new one is registered, so a text that an evicted
        // binding shares with the new trigger is free by then.
        for (const std::string& text : to_unregister) {
            auto done = service->unregister_shortcut(text);
            if (!done) {
                // Nothing of this apply may stay half done: the old bindings name these texts.
                register_again(*service, unregistered);
                restore_swallowed();
                return done;
            }
            // Noted only after success, so a rollback registers again exactly what was taken away.
            unregistered.push_back(text);
        }
        if (to_register) {
            auto done = service->register_shortcut(*to_register);
            if (!done) {
                register_again(*service, unregistered);
                restore_swallowed();
                return done;
            }
        }
    }

    *bindings = std::move(updated);
    return {};
}

framework::Result<void> set_recording_trigger(const framework::ApplicationHandle& app, HotkeyState& state,
                                              const std::string& recording_trigger, const std::string& shortcut) {
    auto trigger = parse_recording_trigger(recording_trigger, shortcut);
    if (!trigger) return trigger.error();
    return apply_recording_trigger(app, state, HotkeyAction::Recording, *trigger);
}

// Same as set_recording_trigger, but the action comes as text. An unknown id is refused before the
// trigger is parsed, and `action` is read only after one of the two known ids has set it.
framework::Result<void> set_action_trigger(const framework::ApplicationHandle& app, HotkeyState& state,
                                           const std::string& action_id, const std::string& recording_trigger,
                                           const std::string& shortcut) {
    HotkeyAction action;
    if (action_id == "recording") {
        action = HotkeyAction::Recording;
    } else if (action_id == "recording_formatted") {
        action = HotkeyAction::RecordingFormatted;
    } else {
        return framework::make_error("Unsupported hotkey action: " + action_id);
    }
    auto trigger = parse_recording_trigger(recording_trigger, shortcut);
    if (!trigger) return trigger.error();
    return apply_recording_trigger(app, state, action, *trigger);
}

}  // namespace app_lib::hotkey
