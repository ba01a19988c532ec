#include "small_windows.hpp"

#include <optional>

#include "framework/log.hpp"
#include "recording_overlay/windows.hpp"

namespace app_lib::small_windows {

namespace {

using framework::Result;
using recording_overlay::windows::apply_notification_window_style;

constexpr const char* kOverlayLogTarget = "app_lib::recording_overlay";

// The window created now, or none when a window already has the label.
Result<std::optional<framework::Window>> create_if_missing(const framework::ApplicationHandle& app,
                                                           const framework::WindowConfig& config) {
    if (app.get_window(config.label)) return std::optional<framework::Window>();
    auto created = app.create_window(config);
    if (!created) return created.error();
    return std::optional<framework::Window>(std::move(*created));
}

}  // namespace

framework::WindowConfig small_window_config(const std::string& label, const std::string& title, double width,
                                            double height) {
    framework::WindowConfig config;
    config.label = label;
    config.url = "index.html#" + label;
    config.title = title;
    config.width = width;
    config.height = height;
    config.decorations = false;
    config.transparent = true;
    config.always_on_top = true;
    config.skip_taskbar = true;
    config.resizable = false;
    config.maximizable = false;
    config.minimizable = false;
    config.closable = false;
    config.focus = false;
    config.focusable = false;
    config.shadow = false;
    config.visible = false;
    config.visible_on_all_workspaces = true;
    // Every small page draws one rounded pill on a transparent document.
    config.shape_element = ".sw-pill";
    return config;
}

Result<void> hide_unless_hidden(const framework::Window& window) {
    auto visible = window.is_visible();
    if (visible && !*visible) return {};
    return window.hide();
}

void hide_small_windows(const framework::ApplicationHandle& app) {
    for (const char* label :
         {kRecordingOverlay, kEscapeCancelNotification, kTranscriptionNotification, kPermissionRestartNotification}) {
        if (auto window = app.get_window(label)) (void)hide_unless_hidden(*window);
    }
}

Result<void> ensure_recording_overlay_window(const framework::ApplicationHandle& app) {
    auto created = create_if_missing(app, small_window_config(kRecordingOverlay, "Recording Overlay", 340, 110));
    if (!created) return created.error();
    if (!created->has_value()) {
        framework::log::info(kOverlayLogTarget, "Recording overlay window already exists");
        return apply_notification_window_style(app, kRecordingOverlay);
    }
    // Clicks go through the overlay to whatever lies beneath it.
    if (auto ignored = (*created)->set_ignore_cursor_events(true); !ignored) return ignored;
    if (auto styled = apply_notification_window_style(app, kRecordingOverlay); !styled) return styled;
    framework::log::info(kOverlayLogTarget, "Recording overlay window created");
    return {};
}

Result<void> ensure_escape_cancel_notification_window(const framework::ApplicationHandle& app) {
    auto created = create_if_missing(
        app, small_window_config(kEscapeCancelNotification, "Escape Cancel Notification", 320, 56));
    // An existing notification is styled again by its show.
    if (!created) return created.error();
    if (!created->has_value()) return {};
    if (auto ignored = (*created)->set_ignore_cursor_events(true); !ignored) return ignored;
    return apply_notification_window_style(app, kEscapeCancelNotification);
}

Result<void> ensure_transcription_notification_window(const framework::ApplicationHandle& app) {
    auto created = create_if_missing(
        app, small_window_config(kTranscriptionNotification, "Transcription Notification", 450, 120));
    if (!created) return created.error();
    if (!created->has_value()) return {};
    // Whether it takes clicks is decided by each show.
    return apply_notification_window_style(app, kTranscriptionNotification);
}

Result<void> ensure_permission_restart_notification_window(const framework::ApplicationHandle& app) {
    auto created = create_if_missing(
        app, small_window_config(kPermissionRestartNotification, "Permission Restart Notification", 360, 132));
    if (!created) return created.error();
    if (!created->has_value()) return {};
    if (auto styled = apply_notification_window_style(app, kPermissionRestartNotification); !styled) return styled;
    // Its restart button must take clicks.
    return (*created)->set_ignore_cursor_events(false);
}

}  // namespace app_lib::small_windows
