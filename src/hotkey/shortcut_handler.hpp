#pragma once
// The program's handler of the global-shortcut service: drops a press that comes 399 ms or
// less after the previous press, finds the actions whose bindings match the reported
// shortcut and announces them with their pressed or released events. Each event carries the
// key event's own time ({"keyTimeMs": KeyTime}), so the page measures how long a key was held
// from the keyboard's times, not from when the events reached it.
#include <atomic>
#include <cstdint>
#include <memory>

#include "framework/app_handle.hpp"
#include "framework/service.hpp"
#include "framework/services/global_shortcut/shortcut_grabber.hpp"
#include "trigger.hpp"
#include "wall_clock.hpp"

namespace app_lib::hotkey {

using framework::global_shortcut::KeyTime;
using framework::global_shortcut::Shortcut;
using framework::global_shortcut::ShortcutState;

// The time of the last reported press. Every press replaces it, dropped or not, so each press
// is measured against the one just before it.
class ShortcutDebounce {
public:
    static constexpr uint64_t kWindowMs = 399;

    explicit ShortcutDebounce(WallClock clock = system_time_ms) : clock_(std::move(clock)) {}
    // The milliseconds since the previous press (0 when the clock went back).
    uint64_t record_press();

private:
    WallClock clock_;
    std::atomic<uint64_t> last_shortcut_press_ms_{0};
};

bool binding_matches_shortcut(const HotkeyBinding& binding, const Shortcut& reported);

void handle_global_shortcut_event(const framework::ApplicationHandle& app, const Shortcut& shortcut,
                                  ShortcutState state, KeyTime time, ShortcutDebounce& debounce);
// With the process's debounce, as the service built below calls it.
void handle_global_shortcut_event(const framework::ApplicationHandle& app, const Shortcut& shortcut,
                                  ShortcutState state, KeyTime time);

// The global-shortcut service with the initial shortcut "CmdOrCtrl+Shift+Space" and the handler
// above; `grabber` is the system's (X11) or a test's.
std::unique_ptr<framework::Service> build_global_shortcut_plugin(
    std::shared_ptr<framework::global_shortcut::ShortcutGrabber> grabber);
std::unique_ptr<framework::Service> build_global_shortcut_plugin(
    std::shared_ptr<framework::global_shortcut::ShortcutGrabber> grabber, std::shared_ptr<ShortcutDebounce> debounce);

}  // namespace app_lib::hotkey
