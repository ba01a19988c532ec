#pragma once
// What the small windows need beyond the framework's window settings, done on the native
// window: keep it on top, keep it a tool window that never takes the focus, and nudge the
// recording overlay's transparent page to repaint. Runs on the caller's thread; the native
// layer (platform::NativeWindows) is the application's managed state.
#include <cstdint>
#include <string>

#include "framework/app_handle.hpp"
#include "framework/result.hpp"
#include "platform/native_window.hpp"

namespace app_lib::recording_overlay::windows {

inline constexpr const char* kLogTarget = "app_lib::recording_overlay::windows";

// The native id of the small window with that label, or "Overlay window '<label>' is unavailable".
framework::Result<uint64_t> window_native_handle(const framework::ApplicationHandle& app, const std::string& label);

// Puts the window above normal windows; "SetWindowPos(HWND_TOPMOST) failed: <reason>" on failure.
framework::Result<void> set_topmost(platform::NativeWindows& native, uint64_t handle);

// Makes the window a topmost tool window that does not activate. Fails only when the window
// or its native id cannot be found; the native calls' failures are logged and passed over.
framework::Result<void> apply_notification_window_style(const framework::ApplicationHandle& app, const std::string& label);

// Lifts the recording overlay to the top again; a failure of the lift itself is only logged.
framework::Result<void> ensure_overlay_topmost(const framework::ApplicationHandle& app);

// Makes the overlay's transparent page repaint after a show: one pixel taller, then back.
framework::Result<void> nudge_overlay_repaint(const framework::ApplicationHandle& app);

}  // namespace app_lib::recording_overlay::windows
