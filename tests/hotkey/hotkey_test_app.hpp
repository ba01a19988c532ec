/*
 * Runs the application for the hotkey tests without a screen or a real keyboard. The simulated
 * parts are shared pointers handed on to the application, so a test can script or inspect the very
 * objects the application uses. start() builds the runner and has to come before app() and
 * service(), which go through it; bindings() and poison_bindings() work on the state directly.
 */
#pragma once
// A headless application with the hotkey state on a simulated keyboard hook and the
// global-shortcut service on a simulated grabber, as the start-up assembles the real ones.
#include <memory>
#include <string>
#include <vector>

#include "framework/builder.hpp"
#include "framework/headless/headless_runner.hpp"
#include "framework/services/global_shortcut/global_shortcut_service.hpp"
#include "framework/services/global_shortcut/sim_shortcut_grabber.hpp"
#include "hotkey/hotkey_state.hpp"
#include "hotkey/shortcut_handler.hpp"
#include "keyboard_hook.hpp"
#include "platform/sim/sim_keyboard_hook.hpp"

namespace hotkey_test {

using framework::global_shortcut::GlobalShortcutService;
using framework::global_shortcut::Shortcut;
using framework::global_shortcut::SimShortcutGrabber;

// Takes the parse result unchecked, so it is meant for texts known to be valid.
inline Shortcut shortcut(const char* text) { return *Shortcut::parse(text); }

struct HotkeyTestApp {
    std::shared_ptr<framework::headless::HeadlessBackend> backend =
        std::make_shared<framework::headless::HeadlessBackend>();
    std::shared_ptr<SimShortcutGrabber> grabber = std::make_shared<SimShortcutGrabber>();
    // Members are initialised in the order of their declaration: the hook needs hook_backend and
    // the state needs the hook, so these three must keep this order.
    std::shared_ptr<platform::sim::SimKeyboardHook> hook_backend = std::make_shared<platform::sim::SimKeyboardHook>();
    std::shared_ptr<app_lib::keyboard_hook::KeyboardHook> hook =
        std::make_shared<app_lib::keyboard_hook::KeyboardHook>(hook_backend);
    std::shared_ptr<app_lib::hotkey::HotkeyState> state = app_lib::hotkey::default_hotkey_state(hook);
    std::shared_ptr<app_lib::hotkey::ShortcutDebounce> debounce = std::make_shared<app_lib::hotkey::ShortcutDebounce>();
    std::unique_ptr<framework::headless::HeadlessRunner> runner;

    void start() {
        framework::Builder builder(backend);
        builder.manage(state);
        builder.plugin(app_lib::hotkey::build_global_shortcut_plugin(grabber, debounce));
        framework::AppConfig config;
        config.identifier = "com.example.hotkey";
        auto built = builder.build(std::move(config));
        // The build can fail or succeed with no application in it. Either one throws here, before
        // the double dereference below would read an empty value.
        if (!built.ok() || !built->has_value()) throw std::runtime_error("the test application did not build");
        runner = std::make_unique<framework::headless::HeadlessRunner>(backend, std::move(**built));
    }

    framework::ApplicationHandle app() const { return runner->handle(); }
    GlobalShortcutService& service() const { return *app().service<GlobalShortcutService>(); }

    std::vector<std::string> event_names() const {
        std::vector<std::string> names;
        for (const auto& emitted : backend->emitted()) names.push_back(emitted.event);
        return names;
    }
    // Returns a copy, so the lock is free again before the caller looks at the list.
    std::vector<app_lib::hotkey::HotkeyBinding> bindings() const {
        app_lib::hotkey::HotkeyState::Bindings::Guard guard(*state->bindings);
        return *guard;
    }
    // The exception leaves the block while the guard is alive, and that marks the lock as
    // poisoned. It is caught at once so that the test can go on with the damaged lock.
    void poison_bindings() const {
        try {
            app_lib::hotkey::HotkeyState::Bindings::Guard guard(*state->bindings);
            throw std::runtime_error("a holder failed");
        } catch (const std::runtime_error&) {
        }
    }
};

}  // namespace hotkey_test
