/*
 * Shows and hides the notification window and builds the scripts that keep its page in step.
 * Showing runs in stages: ensure the window exists, place it on the target monitor, push the
 * token, apply the notification style, then show it. A failure to ensure, find, place or style the
 * window ends the call before show(). Hiding pushes the cleared state first and then hides the
 * window.
 */
#include "escape_cancel_notification.hpp"

#include <array>

#include "framework/log.hpp"
#include "recording_overlay/windows.hpp"
#include "small_windows.hpp"
#include "small_windows_placement.hpp"
#include "state_script.hpp"

namespace app_lib::escape_cancel_notification {

namespace {

using framework::make_error;
using framework::Result;

constexpr std::array<double, 3> kGapsBelow = {6, 40, 28};
constexpr small_windows::PhysicalPlacement kPlacement{320, 56, kGapsBelow, true};

}  // namespace

// The token is written twice: the event reaches listeners that are already registered, while the
// global stays readable for page code that runs later. Token 7 gives "TOKEN = 7" and "detail: {
// token: 7 }".
std::string show_script(uint64_t token) {
    const std::string t = std::to_string(token);
    return "window.__ZARN_ESCAPE_CANCEL_NOTIFICATION_TOKEN = " + t +
           ";window.dispatchEvent(new CustomEvent('zarn-escape-cancel-notification-show', { detail: { token: " + t +
           " } }));";
}

// The global goes back to null, so code reading it after the event finds no token left over from
// the last show.
std::string hide_script() {
    return "window.__ZARN_ESCAPE_CANCEL_NOTIFICATION_TOKEN = null;"
           "window.dispatchEvent(new CustomEvent('zarn-escape-cancel-notification-hide'));";
}

Result<void> show_escape_cancel_notification(const framework::ApplicationHandle& app, uint64_t token) {
    if (auto ensured = small_windows::ensure_escape_cancel_notification_window(app); !ensured) return ensured;
    auto window = app.get_window(small_windows::kEscapeCancelNotification);
    if (!window) return make_error("Escape cancel notification window is unavailable");

    auto monitor = small_windows::target_monitor_or(app, "No monitor available for the escape cancel notification");
    if (!monitor) return monitor.error();
    auto position = small_windows::bottom_centre_physical(*monitor, kPlacement);
    framework::log::info(kLogTarget, "Escape cancel notification target monitor (windows/physical): {}",
                         small_windows::describe_physical_placement(*monitor, position));
    if (auto placed = window->set_position(position); !placed) return placed;

    state_script::push_state(app, *window, "escape-cancel-notification-show", framework::Json{{"token", token}},
                             show_script(token));

    // This comes before show() so that the window does not appear unstyled. On failure it is not
    // shown, although the page has already been given the token.
    if (auto styled = recording_overlay::windows::apply_notification_window_style(
            app, small_windows::kEscapeCancelNotification);
        !styled) {
        return styled;
    }
    return window->show();
}

Result<void> hide_escape_cancel_notification(const framework::ApplicationHandle& app) {
    auto window = app.get_window(small_windows::kEscapeCancelNotification);
    if (!window) return {};
    state_script::push_state(app, *window, "escape-cancel-notification-hide", nullptr, hide_script());
    return small_windows::hide_unless_hidden(*window);
}

}  // namespace app_lib::escape_cancel_notification
