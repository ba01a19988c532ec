/*
 * Shows, hides and updates the recording overlay on request from the application. A visibility
 * request first ensures that the window exists, then runs show() or hides it, and last pushes the
 * mode if one came along. A mode request goes straight to the push and leaves visibility alone.
 * Errors from window steps end the request early, so a failed show or hide pushes no mode.
 */
#include "recording_overlay/commands.hpp"

#include <array>

#include "framework/log.hpp"
#include "recording_overlay/windows.hpp"
#include "small_windows.hpp"
#include "small_windows_placement.hpp"
#include "state_script.hpp"

namespace app_lib::recording_overlay {

namespace {

using framework::make_error;
using framework::Result;

constexpr std::array<double, 1> kGapsBelow = {28};
constexpr small_windows::PhysicalPlacement kPlacement{340, 110, kGapsBelow, false};

// A text as a debug string: in double quotes, with quotes, backslashes and control
// characters escaped, so the log line shows exactly what arrived.
std::string debug_quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += fmt::format("\\u{{{:x}}}", c);
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

// Given texts are wrapped and quoted, so a missing mode (None) cannot be confused with an empty
// one or with the text None.
std::string describe(const std::optional<std::string>& mode) {
    return mode ? "Some(" + debug_quoted(framework::log::supplied_text(*mode)) + ")" : "None";
}

// The order matters: the window is placed and styled while it may still be hidden, so it does not
// appear first at its old position, and it is lifted and repainted only once shown. An error at
// any step but the repaint ends the sequence, which can leave the window visible if the lift is
// what failed.
Result<void> show(const framework::ApplicationHandle& app, const framework::Window& overlay) {
    auto monitor = small_windows::target_monitor_or(app, "No monitor available for the recording overlay");
    if (!monitor) return monitor.error();
    auto position = small_windows::bottom_centre_physical(*monitor, kPlacement);
    framework::log::info(kLogTarget, "Recording overlay target monitor (windows/physical): {}",
                         small_windows::describe_physical_placement(*monitor, position));
    if (auto placed = overlay.set_position(position); !placed) return placed;
    if (auto styled = windows::apply_notification_window_style(app, small_windows::kRecordingOverlay); !styled) {
        return styled;
    }
    // Shown without activation: the window is not focusable, and nothing asks for the focus.
    if (auto shown = overlay.show(); !shown) return shown;
    if (auto lifted = windows::ensure_overlay_topmost(app); !lifted) return lifted;
    // A failed nudge is only logged, because the window is already shown and on top by now.
    if (auto nudged = windows::nudge_overlay_repaint(app); !nudged) {
        framework::log::warn(kLogTarget, "recording overlay: repaint nudge failed: {}", nudged.error_text());
    }
    // These window queries serve the log line alone, so they are skipped when it would not be
    // written. A query that fails is logged as false or None and does not fail the show.
    if (framework::log::enabled(framework::log::Level::Info)) {
        auto visible_after = overlay.is_visible();
        auto position_after = overlay.outer_position();
        auto size_after = overlay.outer_size();
        framework::log::info(
            kLogTarget, "Recording overlay show completed: visible_after_show={}, outer_position={}, outer_size={}",
            visible_after && *visible_after,
            position_after ? fmt::format("Some(({}, {}))", position_after->x, position_after->y) : "None",
            size_after ? fmt::format("Some(({}, {}))", size_after->width, size_after->height) : "None");
    }
    return {};
}

}  // namespace

// The global is set before the event is dispatched, so a listener that reads it sees the new mode,
// and page code that starts listening later can still find the value there.
std::string overlay_mode_script(const std::string& mode) {
    // The mode is made a JSON value before it enters the script; pasted in raw, a quote in the
    // text would break the script.
    const std::string m = state_script::json_literal(framework::Json(mode));
    return "window.__ZARN_RECORDING_OVERLAY_MODE = " + m +
           ";window.dispatchEvent(new CustomEvent('zarn-recording-overlay-mode', { detail: { mode: " + m + " } }));";
}

void push_overlay_mode(const framework::ApplicationHandle& app, const framework::Window& overlay,
                       const std::string& mode) {
    state_script::push_state(app, overlay, "recording-overlay-mode", framework::Json{{"mode", mode}},
                             overlay_mode_script(mode));
}

Result<void> set_recording_overlay_visible(const framework::ApplicationHandle& app, bool visible,
                                           const std::optional<std::string>& mode) {
    if (auto ensured = small_windows::ensure_recording_overlay_window(app); !ensured) return ensured;
    auto overlay = app.get_window(small_windows::kRecordingOverlay);
    if (!overlay) return make_error("Recording overlay window is unavailable");

    auto visibility = overlay->is_visible();
    // An unreadable visibility counts as not visible here, which is why the hide branch below
    // tests for that case separately.
    const bool currently_visible = visibility && *visibility;
    framework::log::info(kLogTarget, "Recording overlay visibility request: visible={}, mode={}, currently_visible={}",
                         visible, describe(mode), currently_visible);

    // Runs even when the overlay is already visible, so a repeated request places it again on the
    // current target monitor.
    if (visible) {
        if (auto shown = show(app, *overlay); !shown) return shown;
    } else if (currently_visible || !visibility) {
        // When the visibility cannot be read, hide anyway: hiding a hidden window is harmless,
        // leaving a visible one on top is not.
        if (auto hidden = overlay->hide(); !hidden) return hidden;
        framework::log::info(kLogTarget, "Recording overlay hidden");
    }

    // Sent after a hide as well, so the page can learn its new mode while the window is out of
    // sight.
    if (mode) push_overlay_mode(app, *overlay, *mode);
    return {};
}

// Unlike the visibility request, this does not create the window: without an existing overlay it
// returns an error.
Result<void> set_recording_overlay_mode(const framework::ApplicationHandle& app, const std::string& mode) {
    auto overlay = app.get_window(small_windows::kRecordingOverlay);
    if (!overlay) return make_error("Recording overlay window is unavailable");
    framework::log::info(kLogTarget, "Recording overlay mode update: {}", framework::log::supplied_text(mode));
    push_overlay_mode(app, *overlay, mode);
    return {};
}

}  // namespace app_lib::recording_overlay
