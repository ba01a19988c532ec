/*
 * Shows and hides a notification window that tells its page which permission a restart is about.
 * Showing runs as a chain that stops at the first reported failure: the window is ensured, placed,
 * given its state, styled, made clickable and only then shown. Hiding sends the page its cleared
 * state before the window goes.
 */
#include "permission_restart_notification.hpp"

#include "recording_overlay/windows.hpp"
#include "small_windows.hpp"
#include "small_windows_placement.hpp"
#include "state_script.hpp"

namespace app_lib::permission_restart_notification {

namespace {

using framework::Json;
using framework::make_error;
using framework::Result;

constexpr double kWidth = 360;
constexpr double kHeight = 132;

}  // namespace

std::string show_script(const std::string& permission) {
    // Encoded as a JSON literal, so quotes or backslashes in the text cannot break out of the
    // script: microphone becomes "microphone", quotes included, in both the global and the event
    // detail.
    const std::string p = state_script::json_literal(Json(permission));
    return "window.__ZARN_PERMISSION_RESTART_PERMISSION = " + p +
           ";window.dispatchEvent(new CustomEvent('zarn-permission-restart-notification-show', { detail: { permission: " +
           p + " } }));";
}

std::string hide_script() {
    return "window.__ZARN_PERMISSION_RESTART_PERMISSION = null;"
           "window.dispatchEvent(new CustomEvent('zarn-permission-restart-notification-hide'));";
}

Result<void> show_permission_restart_notification(const framework::ApplicationHandle& app,
                                                  const std::string& permission) {
    if (auto ensured = small_windows::ensure_permission_restart_notification_window(app); !ensured) return ensured;
    auto window = app.get_window(small_windows::kPermissionRestartNotification);
    if (!window) return make_error("Permission restart notification window is unavailable");

    auto monitor = small_windows::target_monitor_or(app, "No monitor available for the permission restart notification");
    if (!monitor) return monitor.error();
    auto position = small_windows::bottom_centre_logical(*monitor, kWidth, kHeight);
    if (auto placed = window->set_position(position); !placed) return placed;

    // Sent while the window is not yet shown by this call, so that the page learns its permission
    // before `show` runs.
    state_script::push_state(app, *window, "permission-restart-notification-show", Json{{"permission", permission}},
                             show_script(permission));

    if (auto styled = recording_overlay::windows::apply_notification_window_style(
            app, small_windows::kPermissionRestartNotification);
        !styled) {
        return styled;
    }
    // Clickable before it appears: its buttons must work from the first click.
    if (auto clickable = window->set_ignore_cursor_events(false); !clickable) return clickable;
    return window->show();
}

Result<void> hide_permission_restart_notification(const framework::ApplicationHandle& app) {
    auto window = app.get_window(small_windows::kPermissionRestartNotification);
    // No window means nothing to hide, which counts as success; showing treats the same case as an
    // error.
    if (!window) return {};
    state_script::push_state(app, *window, "permission-restart-notification-hide", nullptr, hide_script());
    return small_windows::hide_unless_hidden(*window);
}

}  // namespace app_lib::permission_restart_notification
