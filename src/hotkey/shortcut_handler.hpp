#pragma once
// The program's handler of the global-shortcut service: drops a press whose key went down 399 ms
// or less after the previous press's, finds the actions whose bindings match the reported
// shortcut and announces them with their pressed or released events. Each event carries the
// key event's own time ({"keyTimeMs": KeyTime}), so the page measures how long a key was held
// from the keyboard's times, not from when the events reached it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "framework/app_handle.hpp"
#include "framework/service.hpp"
#include "framework/services/global_shortcut/shortcut_grabber.hpp"
#include "trigger.hpp"

namespace app_lib::hotkey {

using framework::global_shortcut::KeyTime;
using framework::global_shortcut::Shortcut;
using framework::global_shortcut::ShortcutState;

// The key time of the last reported press. Every press replaces it, dropped or not, so each
// press is measured against the one just before it. Presses are measured by their keys' own
// times, not by when they are handled: on a busy machine two presses a person made half a
// second apart may reach the handler together, and only the keyboard's times still tell them
// from a double press.
class ShortcutDebounce {
public:
    static constexpr uint64_t kWindowMs = 399;

    // The milliseconds from the previous press's key time to this one's (the windowing system's
    // clock goes round, X's every 2^32 ms, so only the span between them counts); 0 when this
    // key time is before the previous one; nothing for the first press, which has no previous.
    std::optional<uint64_t> record_press(KeyTime time);

private:
    static constexpr int64_t kNoPress = -1;
    std::atomic<int64_t> last_shortcut_press_time_{kNoPress};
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
