#pragma once
// The four small windows beside the main window: the recording overlay and three
// notifications. Each is created once, hidden, as a frameless, transparent, always-on-top
// window without a taskbar entry that never takes the focus, and loads the page of the web
// UI named by its label. The creators make sure a window exists and create it when missing;
// later code finds it again by label.
#include <string>

#include "framework/app_handle.hpp"
#include "framework/result.hpp"
#include "framework/window.hpp"
#include "framework/window_config.hpp"

namespace app_lib::small_windows {

inline constexpr const char* kRecordingOverlay = "recording-overlay";
inline constexpr const char* kEscapeCancelNotification = "escape-cancel-notification";
inline constexpr const char* kTranscriptionNotification = "transcription-notification";
inline constexpr const char* kPermissionRestartNotification = "permission-restart-notification";

// The settings every small window is created with (page "index.html#<label>").
framework::WindowConfig small_window_config(const std::string& label, const std::string& title, double width,
                                            double height);

// Hides the window unless it is known to be hidden. An unreadable visibility hides too: a
// second hide is harmless, a window left on top is not.
framework::Result<void> hide_unless_hidden(const framework::Window& window);
// Hides each of the four that exists, whatever fails for another.
void hide_small_windows(const framework::ApplicationHandle& app);

framework::Result<void> ensure_recording_overlay_window(const framework::ApplicationHandle& app);
framework::Result<void> ensure_escape_cancel_notification_window(const framework::ApplicationHandle& app);
framework::Result<void> ensure_transcription_notification_window(const framework::ApplicationHandle& app);
framework::Result<void> ensure_permission_restart_notification_window(const framework::ApplicationHandle& app);

}  // namespace app_lib::small_windows
