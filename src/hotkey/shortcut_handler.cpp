/*
 * Turns the presses and releases reported by the global-shortcut service into application events.
 * A press must first pass the debounce; then the handler copies the binding list under its lock
 * and emits an event for each binding that matches. build_global_shortcut_plugin ties the handler
 * and a debounce to the service.
 */
#include "shortcut_handler.hpp"

#include <stdexcept>
#include <vector>

#include "framework/log.hpp"
#include "framework/services/global_shortcut/global_shortcut_service.hpp"
#include "hotkey_state.hpp"

namespace app_lib::hotkey {

namespace {

// Created on first use and then shared, so the handler overload without a debounce and the default
// service measure against the same last press.
const std::shared_ptr<ShortcutDebounce>& process_debounce() {
    static const auto debounce = std::make_shared<ShortcutDebounce>();
    return debounce;
}

}  // namespace

std::optional<uint64_t> ShortcutDebounce::record_press(KeyTime time) {
    // A single atomic exchange gives each press its own predecessor, even when two arrive at once.
    int64_t previous = last_shortcut_press_time_.exchange(time);
    if (previous == kNoPress) return std::nullopt;
    // As X compares its times: a span of half the clock's round or more is a time before.
    auto span = static_cast<KeyTime>(time - static_cast<KeyTime>(previous));
    // With a previous time of 4294967196 and a new one of 100 the subtraction wraps to 200. With
    // 500 and then 400 it wraps to a huge span, which is answered as 0 and so falls within the
    // debounce window.
    return span < (KeyTime{1} << 31) ? span : 0;
}

bool binding_matches_shortcut(const HotkeyBinding& binding, const Shortcut& reported) {
    if (binding.trigger.kind != TriggerKind::Shortcut) return false;
    auto parsed = parse_shortcut(binding.trigger.shortcut);
    if (parsed && has_hook_token(*parsed)) return false;  // the keyboard hook watches it
    auto read = Shortcut::parse(binding.trigger.shortcut);
    return read && *read == reported;
}

void handle_global_shortcut_event(const framework::ApplicationHandle& app, const Shortcut& shortcut,
                                  ShortcutState state, KeyTime time, ShortcutDebounce& debounce) {
    if (state == ShortcutState::Pressed) {
        // Recorded before the suspension check, so even a press that starts nothing counts as the
        // previous one. Presses at 1000, 1300 and 1600 are 300 apart each time, so the last two
        // are both dropped. Releases skip this test.
        std::optional<uint64_t> elapsed = debounce.record_press(time);
        if (elapsed && *elapsed <= ShortcutDebounce::kWindowMs) {
            framework::log::info("app_lib::hotkey", "Debounced shortcut toggle ({}ms since last)", *elapsed);
            return;
        }
    }
    auto hotkeys = app.state<HotkeyState>();
    // A report already on its way when a hotkey recording began starts nothing.
    if (!hotkeys || hotkeys->triggers_suspended->load()) return;
    // The inner scope frees the lock before anything is emitted; the mutex is not recursive, so
    // code run by emit that locked the bindings on this thread would otherwise hang.
    std::vector<HotkeyBinding> bindings;
    {
        HotkeyState::Bindings::Guard guard(*hotkeys->bindings);
        if (guard.poisoned()) return;
        bindings = *guard;
    }
    const framework::Json payload = {{"keyTimeMs", time}};
    for (const HotkeyBinding& binding : bindings) {
        if (!binding_matches_shortcut(binding, shortcut)) continue;
        const char* event =
            state == ShortcutState::Pressed ? pressed_event_name(binding.action) : released_event_name(binding.action);
        app.emit(event, payload);
    }
}

void handle_global_shortcut_event(const framework::ApplicationHandle& app, const Shortcut& shortcut,
                                  ShortcutState state, KeyTime time) {
    handle_global_shortcut_event(app, shortcut, state, time, *process_debounce());
}

std::unique_ptr<framework::Service> build_global_shortcut_plugin(
    std::shared_ptr<framework::global_shortcut::ShortcutGrabber> grabber, std::shared_ptr<ShortcutDebounce> debounce) {
    auto initial = Shortcut::parse(kDefaultShortcut);
    if (!initial) throw std::logic_error("failed to parse default global shortcut");
    // The handler holds its own shared pointer, which keeps the debounce alive as long as the
    // service may call it.
    auto handler = [debounce](const framework::ApplicationHandle& app, const Shortcut& shortcut, ShortcutState state,
                              KeyTime time) { handle_global_shortcut_event(app, shortcut, state, time, *debounce); };
    return std::make_unique<framework::global_shortcut::GlobalShortcutService>(
        std::move(grabber), std::vector<Shortcut>{*initial}, std::move(handler));
}

std::unique_ptr<framework::Service> build_global_shortcut_plugin(
    std::shared_ptr<framework::global_shortcut::ShortcutGrabber> grabber) {
    return build_global_shortcut_plugin(std::move(grabber), process_debounce());
}

}  // namespace app_lib::hotkey
