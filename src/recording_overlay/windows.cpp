/*
 * Applies native window operations to the small windows. Each function that takes the application
 * looks up the window by label, gets its native id and, where needed, fetches the registered
 * native layer before it calls that layer. Failed lookups are returned as errors, while failed
 * native calls are mostly logged and passed over, since the window can still be used without them.
 * The exception is the last step of the repaint nudge, which has to put the size back.
 */
#include "recording_overlay/windows.hpp"

#include "framework/log.hpp"
#include "small_windows.hpp"

namespace app_lib::recording_overlay::windows {

namespace {

using framework::make_error;
using framework::Result;

// The native layer the application registered; without it no small window can be styled.
Result<platform::NativeWindows*> native_layer(const framework::ApplicationHandle& app) {
    auto native = app.state<platform::NativeWindows>();
    if (!native) return make_error("the native window layer is not installed");
    // A plain pointer without ownership: callers use it at once and must not delete it.
    return native.get();
}

}  // namespace

Result<uint64_t> window_native_handle(const framework::ApplicationHandle& app, const std::string& label) {
    auto window = app.get_window(label);
    if (!window) return make_error("Overlay window '" + label + "' is unavailable");
    return window->native_handle();
}

Result<void> set_topmost(platform::NativeWindows& native, uint64_t handle) {
    auto lifted = native.set_topmost(handle);
    if (!lifted) return make_error("SetWindowPos(HWND_TOPMOST) failed: " + lifted.error_text());
    return {};
}

// Lifts the window, sets the tool window style, then lifts again. A failed first lift does not
// stop the other steps, so each gets its own try.
Result<void> apply_notification_window_style(const framework::ApplicationHandle& app, const std::string& label) {
    auto handle = window_native_handle(app, label);
    if (!handle) return handle.error();
    auto native = native_layer(app);
    if (!native) return native.error();

    // The first star unwraps the Result, the second follows the pointer inside it; both are valid
    // only after the check above.
    if (auto lifted = set_topmost(**native, *handle); !lifted) {
        framework::log::warn(kLogTarget, "recording overlay: {}", lifted.error_text());
    }
    // Like a window-style write, the hints either take or not; the window stays usable either way.
    (void)(*native)->set_tool_window_style(*handle);
    // The window manager may restack a window whose hints changed: lift it once more.
    if (auto relifted = (*native)->set_topmost(*handle); !relifted) {
        framework::log::warn(kLogTarget, "recording overlay: SetWindowPos(SWP_FRAMECHANGED) failed: {}",
                             relifted.error_text());
    }
    return {};
}

// Success here means that the window and the native layer were found, not that the lift took
// effect.
Result<void> ensure_overlay_topmost(const framework::ApplicationHandle& app) {
    auto handle = window_native_handle(app, small_windows::kRecordingOverlay);
    if (!handle) return handle.error();
    auto native = native_layer(app);
    if (!native) return native.error();
    if (auto lifted = set_topmost(**native, *handle); !lifted) {
        framework::log::warn(kLogTarget, "recording overlay: {}", lifted.error_text());
    }
    return {};
}

// The size is read before anything changes, so the second resize can return to it: a window of 340
// by 110 goes to 340 by 111 and back to 340 by 110.
Result<void> nudge_overlay_repaint(const framework::ApplicationHandle& app) {
    auto window = app.get_window(small_windows::kRecordingOverlay);
    if (!window) return make_error("Overlay window 'recording-overlay' is unavailable");
    auto handle = window->native_handle();
    if (!handle) return handle.error();
    auto size = window->outer_size();
    if (!size) return size.error();
    auto native = native_layer(app);
    if (!native) return native.error();

    const auto width = static_cast<int32_t>(size->width);
    const auto height = static_cast<int32_t>(size->height);
    const auto taller = static_cast<int32_t>(size->height + 1u);
    // A failed grow is only logged and the restore still runs, which does no harm if the size
    // never changed.
    if (auto grown = (*native)->resize(*handle, width, taller); !grown) {
        framework::log::warn(kLogTarget, "recording overlay: repaint nudge (grow) failed: {}", grown.error_text());
    }
    // This failure is returned because the window may be left one pixel too tall.
    if (auto restored = (*native)->resize(*handle, width, height); !restored) {
        return make_error("SetWindowPos(repaint nudge restore) failed: " + restored.error_text());
    }
    return {};
}

}  // namespace app_lib::recording_overlay::windows
