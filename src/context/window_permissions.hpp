#pragma once
#include "framework/permissions.hpp"

namespace app_lib::context {

inline constexpr const char* kMainWindow = "main";
inline constexpr const char* kRecordingOverlayWindow = "recording-overlay";
inline constexpr const char* kEscapeCancelNotificationWindow = "escape-cancel-notification";
inline constexpr const char* kTranscriptionNotificationWindow = "transcription-notification";
inline constexpr const char* kPermissionRestartNotificationWindow = "permission-restart-notification";

// The service commands each window may call over the bridge. Fixed at build time; the
// application's own commands are not listed and pass unchecked.
framework::PermissionTable build_window_permissions();

}  // namespace app_lib::context
