#pragma once
// Two presses of Escape within 1,500 ms cancel the running dictation. The web UI enables the
// feature while it records; while enabled, Escape is kept from the focused program. A first
// press shows the escape-cancel notification and emits "escape-cancel-first-press"; a second
// press in time hides it and emits "recording-cancel-requested"; otherwise a one-shot timer
// hides it 1.5 s after the first press.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "framework/app_handle.hpp"
#include "framework/result.hpp"
#include "hotkey/wall_clock.hpp"
#include "keyboard_hook.hpp"

namespace app_lib::escape_cancel {

// The escape-cancel notification window, reached through these two calls (their results are
// ignored here); unset calls do nothing.
struct NotificationWindow {
    std::function<void(const framework::ApplicationHandle&, uint64_t token)> show;
    std::function<void(const framework::ApplicationHandle&)> hide;
};

// Runs `fire` once, about 1.5 s from now, on a thread of its own; an error when that thread
// cannot be started.
using FirstPressTimer = std::function<framework::Result<void>(std::function<void()> fire)>;
framework::Result<void> start_first_press_thread(std::function<void()> fire);

class EscapeCancel {
public:
    static constexpr uint64_t kSecondPressWindowMs = 1500;

    EscapeCancel(std::shared_ptr<keyboard_hook::KeyboardHook> hook, hotkey::WallClock clock = hotkey::system_time_ms,
                 FirstPressTimer timer = start_first_press_thread);

    void set_notification_window(NotificationWindow window);

    // Keeps the first handle it is given, registers the Escape handler once and ensures the hook.
    framework::Result<void> setup(const framework::ApplicationHandle& app);
    void enable(const framework::ApplicationHandle& app);
    void disable();

    bool handle_escape_key(const keyboard_hook::KeyEvent& event);
    // What the first press's timer does when it fires.
    void first_press_expired(uint64_t token, uint64_t press_ms);

    bool enabled() const { return enabled_.load(); }
    uint64_t token() const { return escape_press_token_.load(); }

private:
    std::optional<framework::ApplicationHandle> app() const;
    void show_notification(uint64_t token);
    void hide_notification();

    std::shared_ptr<keyboard_hook::KeyboardHook> hook_;
    hotkey::WallClock clock_;
    FirstPressTimer timer_;

    std::mutex window_mutex_;
    NotificationWindow window_;

    std::once_flag app_once_;
    std::atomic<bool> has_app_{false};
    std::weak_ptr<framework::AppCore> app_;
    std::once_flag handler_once_;

    std::atomic<bool> enabled_{false};
    std::atomic<uint64_t> last_escape_press_ms_{0};
    std::atomic<uint64_t> escape_press_token_{0};
    std::atomic<bool> press_swallowed_{false};  // the last Escape down was kept from the focused program
};

// The process-wide feature the commands use.
EscapeCancel& process_escape_cancel();
// Connects the notification window of the process-wide feature; the start-up calls it once.
void use_escape_cancel_notification(NotificationWindow window);

// Command bodies: both always answer null.
void enable_escape_cancel(const framework::ApplicationHandle& app);
void disable_escape_cancel(const framework::ApplicationHandle& app);

}  // namespace app_lib::escape_cancel
