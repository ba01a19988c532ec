#include "escape_cancel.hpp"

#include <chrono>
#include <system_error>
#include <thread>

#include "framework/log.hpp"

namespace app_lib::escape_cancel {

namespace {

constexpr const char* kLogTarget = "app_lib::escape_cancel";
constexpr uint32_t kEscape = platform::vk::kEscape;

}  // namespace

framework::Result<void> start_first_press_thread(std::function<void()> fire) {
    try {
        std::thread([fire = std::move(fire)] {
            std::this_thread::sleep_for(std::chrono::seconds(1) + std::chrono::nanoseconds(500'000'000));
            fire();
        }).detach();
        return {};
    } catch (const std::system_error& error) {
        return framework::make_error(error.what());
    }
}

EscapeCancel::EscapeCancel(std::shared_ptr<keyboard_hook::KeyboardHook> hook, hotkey::WallClock clock,
                           FirstPressTimer timer)
    : hook_(std::move(hook)), clock_(std::move(clock)), timer_(std::move(timer)) {}

void EscapeCancel::set_notification_window(NotificationWindow window) {
    std::lock_guard lock(window_mutex_);
    window_ = std::move(window);
}

std::optional<framework::ApplicationHandle> EscapeCancel::app() const {
    if (!has_app_.load()) return std::nullopt;
    auto core = app_.lock();
    if (!core) return std::nullopt;
    return framework::ApplicationHandle(std::move(core));
}

void EscapeCancel::show_notification(uint64_t token) {
    auto handle = app();
    if (!handle) return;
    std::function<void(const framework::ApplicationHandle&, uint64_t)> show;
    {
        std::lock_guard lock(window_mutex_);
        show = window_.show;
    }
    if (show) show(*handle, token);
}

void EscapeCancel::hide_notification() {
    auto handle = app();
    if (!handle) return;
    std::function<void(const framework::ApplicationHandle&)> hide;
    {
        std::lock_guard lock(window_mutex_);
        hide = window_.hide;
    }
    if (hide) hide(*handle);
}

framework::Result<void> EscapeCancel::setup(const framework::ApplicationHandle& app) {
    std::call_once(app_once_, [&] {
        app_ = app.core();
        has_app_.store(true);
    });
    std::call_once(handler_once_, [this] {
        hook_->register_key_handler([this](const keyboard_hook::KeyEvent& event) { return handle_escape_key(event); });
    });
    return hook_->ensure_keyboard_hook();
}

void EscapeCancel::enable(const framework::ApplicationHandle& app) {
    auto ready = setup(app);
    if (!ready) {
        framework::log::warn(kLogTarget, "Escape cancel unavailable: {}", ready.error_text());
        return;
    }
    // The hook holds Escape before the flag goes on: a press in between waits for the
    // handler, finds the feature still off and reaches the focused program.
    if (!hook_->set_swallowed_keys(this, {kEscape}).empty()) {
        framework::log::warn(kLogTarget, "Escape cancel cannot hold Escape back: another program holds the key");
    }
    // A press pending from before is forgotten: its timer must not act on a later press, and
    // its notification must not stay on screen.
    bool was_pending = last_escape_press_ms_.exchange(0) != 0;
    escape_press_token_.fetch_add(1);
    enabled_.store(true);
    if (was_pending) hide_notification();
}

void EscapeCancel::disable() {
    enabled_.store(false);
    last_escape_press_ms_.store(0);
    escape_press_token_.fetch_add(1);
    // Only after the flag is off: a press in between is still held, finds the feature off and
    // reaches the focused program.
    (void)hook_->set_swallowed_keys(this, {});
    hide_notification();
}

bool EscapeCancel::handle_escape_key(const keyboard_hook::KeyEvent& event) {
    if (event.vk_code != kEscape) return false;
    // A release is kept back exactly when its press was, so no Escape stays down elsewhere.
    if (!event.is_down) return press_swallowed_.exchange(false);
    if (!enabled_.load() || event.injected || !has_app_.load()) {
        press_swallowed_.store(false);
        return false;
    }
    press_swallowed_.store(true);
    uint64_t now = clock_();
    uint64_t last = last_escape_press_ms_.load();
    uint64_t elapsed = now > last ? now - last : 0;
    auto handle = app();
    if (last != 0 && elapsed <= kSecondPressWindowMs) {
        last_escape_press_ms_.store(0);
        escape_press_token_.fetch_add(1);
        hide_notification();
        if (handle) handle->emit("recording-cancel-requested", nullptr);
        return true;
    }
    last_escape_press_ms_.store(now);
    uint64_t token = escape_press_token_.fetch_add(1) + 1;
    if (handle) handle->emit("escape-cancel-first-press", nullptr);
    show_notification(token);
    auto started = timer_([this, token, now] { first_press_expired(token, now); });
    if (!started) {
        // The pending press then ends with the next press or a disable; the process goes on.
        framework::log::warn(kLogTarget, "Escape first-press timer could not start: {}", started.error_text());
    }
    return true;
}

void EscapeCancel::first_press_expired(uint64_t token, uint64_t press_ms) {
    if (escape_press_token_.load() != token) return;
    // Only this press is cleared: a new first press that came meanwhile keeps its own time.
    uint64_t expected = press_ms;
    if (last_escape_press_ms_.compare_exchange_strong(expected, 0)) hide_notification();
}

EscapeCancel& process_escape_cancel() {
    // Never destroyed: first-press timers may still fire while the process ends.
    static auto* feature = new EscapeCancel(keyboard_hook::process_keyboard_hook());
    return *feature;
}

void use_escape_cancel_notification(NotificationWindow window) {
    process_escape_cancel().set_notification_window(std::move(window));
}

void enable_escape_cancel(const framework::ApplicationHandle& app) { process_escape_cancel().enable(app); }

void disable_escape_cancel(const framework::ApplicationHandle& app) {
    (void)app;
    process_escape_cancel().disable();
}

}  // namespace app_lib::escape_cancel
